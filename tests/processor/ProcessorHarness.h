#pragma once

#include "NamedSharedMemory.h"
#include "ParamIDs.h"
#include "SharedStateBlock.h"
#include "TonariumAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <sys/mman.h>
#include <vector>

// One MIDI event as the tests write and read them.
struct Event
{
    int position;
    std::vector<juce::uint8> bytes;

    bool operator== (const Event& other) const { return position == other.position && bytes == other.bytes; }
};

inline void PrintTo (const Event& e, std::ostream* os)
{
    *os << "@" << e.position << " [";
    for (auto b : e.bytes)
        *os << " " << std::hex << (int) b << std::dec;
    *os << " ]";
}

inline Event noteOn (int position, int channel, int note, int velocity)
{
    return { position, { (juce::uint8) (0x90 + channel - 1), (juce::uint8) note, (juce::uint8) velocity } };
}

inline Event noteOff (int position, int channel, int note, int velocity = 0)
{
    return { position, { (juce::uint8) (0x80 + channel - 1), (juce::uint8) note, (juce::uint8) velocity } };
}

inline Event controller (int position, int channel, int number, int value = 0)
{
    return { position, { (juce::uint8) (0xb0 + channel - 1), (juce::uint8) number, (juce::uint8) value } };
}

// Controllers 120 and 123 and the channel-mode messages 124..127 end every note of their channel.
inline bool endsAllNotes (const std::vector<juce::uint8>& bytes)
{
    return bytes.size() >= 3 && (bytes[0] & 0xf0) == 0xb0 && (bytes[1] == 120 || bytes[1] >= 123);
}

// Publishes scales and chords into the named block the way the publishing program does,
// through its own mapping of the block, holding it while it publishes: the fields first, then
// the new stamp, each written whole, and the stamp with release order so that a reader that
// sees it sees the fields too.
class TestPublisher
{
public:
    TestPublisher()
    {
        handle = NamedSharedMemory::open (sharedStateName);
        if (handle != NamedSharedMemory::noHandle)
            block = static_cast<SharedStateBlock*> (NamedSharedMemory::map (handle, sizeof (SharedStateBlock)));
    }

    ~TestPublisher()
    {
        if (block != nullptr)
            NamedSharedMemory::unmap (block, sizeof (SharedStateBlock));
        NamedSharedMemory::close (sharedStateName, handle);
    }

    bool isOpen() const { return block != nullptr; }

    void publish (int scaleRoot, int scaleClass, juce::uint16 chordMask, int chordRoot = 0, const char* chordType = "")
    {
        write (block->scaleRoot, scaleRoot);
        write (block->scaleClass, scaleClass);
        write (block->chordRoot, chordRoot);
        write (block->chordMask, chordMask);

        const auto typeLength = std::min (std::strlen (chordType), sizeof (block->chordType));
        for (size_t i = 0; i < sizeof (block->chordType); ++i)
            write (block->chordType[i], i < typeLength ? chordType[i] : '\0');

        restamp();
    }

    void restamp() { __atomic_store_n (&block->changeStamp, ++stamp, __ATOMIC_RELEASE); }
    void reset() { std::memset (block, 0, 56); }

    SharedStateBlock* block = nullptr;

private:
    template <typename Field, typename Value>
    static void write (Field& field, Value value)
    {
        __atomic_store_n (&field, (Field) value, __ATOMIC_RELAXED);
    }

    NamedSharedMemory::Handle handle = NamedSharedMemory::noHandle;
    juce::uint64 stamp = 1000;
};

// A processor driven as a host drives it, with a block of the process's shared state that
// starts empty for every test.
class ProcessorHarness : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // A block left by an earlier run (or a publishing program) must not leak into the tests:
        // start from a fresh one that this process creates, once, since the process keeps its
        // first mapping for good.
        static const bool created = []
        {
            shm_unlink (sharedStateName);
            return getSharedState().view != nullptr;
        }();
        juce::ignoreUnused (created);
    }

    void SetUp() override
    {
        ASSERT_NE (getSharedState().view, nullptr);
        ASSERT_TRUE (publisher.isOpen());
        publisher.reset();
        processor = std::make_unique<TonariumAudioProcessor>();
    }

    // One block as the host hands it over; with bypassed, as it does while its bypass is on.
    std::vector<Event> process (const std::vector<Event>& input, int numSamples = 512, bool bypassed = false)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.25f, numSamples);

        juce::MidiBuffer midi;
        for (const auto& e : input)
            midi.addEvent (e.bytes.data(), (int) e.bytes.size(), e.position);

        if (bypassed)
        {
            processor->processBlockBypassed (audio, midi);
            EXPECT_EQ (audio.getMagnitude (0, numSamples), 0.25f) << "bypassed, the audio passes through";
        }
        else
        {
            processor->processBlock (audio, midi);
            EXPECT_EQ (audio.getMagnitude (0, numSamples), 0.0f) << "the audio output is always silent";
        }

        std::vector<Event> output;
        for (const auto m : midi)
            output.push_back ({ m.samplePosition, std::vector<juce::uint8> (m.data, m.data + m.numBytes) });

        checkBalance (output);
        return output;
    }

    void set (const char* id, float normalised) { processor->parameters.getParameter (id)->setValueNotifyingHost (normalised); }
    void setRoot (int index) { set (ParamIDs::root, (float) index / 11.0f); }
    void setScaleClass (int index) { set (ParamIDs::scaleClass, (float) index / 6.0f); }
    void setChordMode (bool chord) { set (ParamIDs::mode, chord ? 1.0f : 0.0f); }
    void setInterrupt (bool on) { set (ParamIDs::interrupt, on ? 1.0f : 0.0f); }
    int rootIndex() const { return juce::roundToInt (processor->parameters.getParameter (ParamIDs::root)->getValue() * 11.0f); }
    int scaleClassIndex() const { return juce::roundToInt (processor->parameters.getParameter (ParamIDs::scaleClass)->getValue() * 6.0f); }

    // Note-ons sent and not yet ended, by (channel, note): what an instrument would be sounding.
    int soundingCount() const
    {
        int count = 0;
        for (const auto& entry : sounding)
            count += entry.second;
        return count;
    }

    std::unique_ptr<TonariumAudioProcessor> processor;
    TestPublisher publisher;

private:
    // Every output note is a MIDI note, and a note-off never comes for a note that isn't sounding
    // because of us (a note-off that passes unchanged may end nothing, which is harmless).
    void checkBalance (const std::vector<Event>& output)
    {
        for (const auto& e : output)
        {
            if (endsAllNotes (e.bytes))
                for (auto& entry : sounding)
                    if (entry.first.first == (e.bytes[0] & 0x0f))
                        entry.second = 0;

            const auto kind = e.bytes[0] & 0xf0;
            if (kind != 0x80 && kind != 0x90)
                continue;

            ASSERT_LE (e.bytes[1], 127);
            const auto key = std::make_pair (e.bytes[0] & 0x0f, (int) e.bytes[1]);

            if (kind == 0x90 && e.bytes[2] != 0)
                ++sounding[key];
            else if (sounding[key] > 0)
                --sounding[key];
        }
    }

    std::map<std::pair<int, int>, int> sounding;
};
