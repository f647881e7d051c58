// Counts every trip to the heap and every lock that processBlock and processBlockBypassed make on
// the audio thread (AudioThreadCalls replaces the allocator and the lock calls in this binary).
#include "AudioThreadCalls.h"
#include "ProcessorHarness.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

namespace
{
    using AudioThreadCalls::Counts;

    // What each kind of block cost, so a failure says which kind allocates or locks. Blocks that
    // strike held notes again are counted also under the change that caused it.
    struct Tally
    {
        Counts steady, adopting, scaleChanging, modeChanging, retriggering, bypassed, allNotesOff, releasedAtRetrigger;
    };

    // Audio and MIDI buffers kept for the life of the test, as a host keeps them: the MIDI buffer
    // is sized as JUCE's VST3 client sizes it and refilled in place for every block.
    class HostLikeBlocks
    {
    public:
        HostLikeBlocks() { midi.ensureSize ((size_t) BlockRoom::midiBufferBytes); }

        void fill (const std::vector<Event>& events)
        {
            midi.clear();
            for (const auto& e : events)
                midi.addEvent (e.bytes.data(), (int) e.bytes.size(), e.position);
        }

        Counts process (TonariumAudioProcessor& processor, bool bypassed = false)
        {
            return AudioThreadCalls::countDuring ([&]
            {
                if (bypassed)
                    processor.processBlockBypassed (audio, midi);
                else
                    processor.processBlock (audio, midi);
            });
        }

        int numEventsOut() const { return midi.getNumEvents(); }

        juce::AudioBuffer<float> audio { 2, 512 };
        juce::MidiBuffer midi;
    };

    bool isNoteOn (const juce::uint8* bytes) { return (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0; }

    int countNoteOns (const std::vector<Event>& events)
    {
        return (int) std::count_if (events.begin(), events.end(), [] (const Event& e) { return isNoteOn (e.bytes.data()); });
    }

    int countNoteOns (const juce::MidiBuffer& midi)
    {
        int count = 0;
        for (const auto metadata : midi)
            count += isNoteOn (metadata.data) ? 1 : 0;
        return count;
    }

    class AllocationHarness : public ProcessorHarness
    {
    public:
        void SetUp() override
        {
            if (! AudioThreadCalls::isCounting())
                GTEST_SKIP() << "a sanitizer owns the allocator and the locks in this build";
            ProcessorHarness::SetUp();
        }
    };
}

using Allocation = AllocationHarness;

TEST_F (Allocation, CountingSeesTheHeapAndLocks)
{
    // The counter itself must notice what it is meant to catch, by every route it watches.
    HostLikeBlocks host;
    std::vector<Event> many;
    for (int i = 0; i < 12000; ++i)
        many.push_back (noteOn (i, 1, 60, 0)); // velocity-0 note-ons: 108,000 bytes, more than the buffer holds

    std::mutex mutex;
    juce::CriticalSection criticalSection;
    const auto calls = AudioThreadCalls::countDuring ([&]
    {
        auto vector = std::make_unique<std::vector<int>> (10);
        host.fill (many);
        const std::scoped_lock lock (mutex);
        const juce::ScopedLock juceLock (criticalSection);
    });

    EXPECT_GE (calls.operatorNew, 2);
    EXPECT_GE (calls.mallocFamily, 1);
    EXPECT_EQ (calls.locks, 2);
}

TEST_F (Allocation, ProcessBlockNeverAllocatesOrLocks)
{
    constexpr std::uint32_t seed = 0xa110c8edu;
    std::mt19937 random (seed);
    const auto below = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };
    const auto chance = [&] (double p) { return std::bernoulli_distribution (p) (random); };

    HostLikeBlocks host;
    Tally tally;
    std::vector<std::pair<int, int>> held; // (channel, note) the host is holding down
    bool bypassed = false, published = false;
    setInterrupt (true);

    // Adopting a publication tells the host of ROOT and SCALE_CLASS through the framework's
    // setValueNotifyingHost, whose listener lists are guarded by locks of the framework's own:
    // the only locks a block may take are those, in the block that adopts.
    const auto notifying = AudioThreadCalls::countDuring ([this]
    {
        setRoot (0);
        setScaleClass (1);
    });
    long locksBesideAdoption = 0;

    // A thread of its own plays the audio thread; the parameter changes and publications happen
    // on it between blocks, as the host and the publishing program would make them.
    std::thread audioThread ([&]
    {
        for (int blockIndex = 0; blockIndex < 30000; ++blockIndex)
        {
            auto* kind = &tally.steady;

            if (chance (0.05))
            {
                publisher.publish (below (12), below (7), (juce::uint16) (chance (0.3) ? 0 : below (0x1000)));
                published = true;
                kind = &tally.adopting;
            }
            else if (chance (0.05))
            {
                if (chance (0.5))
                    setRoot (below (12));
                else
                    setScaleClass (below (7));
                kind = &tally.scaleChanging;
            }
            else if (chance (0.02))
            {
                setChordMode (chance (0.5));
                kind = &tally.modeChanging;
            }

            if (chance (0.02))
                bypassed = ! bypassed;

            // A publication is adopted by the next block that is not bypassed.
            const auto adopts = published && ! bypassed;
            if (adopts)
            {
                published = false;
                kind = &tally.adopting;
            }

            // Positions in ascending order, so each note-off comes after its note-on.
            std::vector<int> positions ((size_t) below (12));
            for (auto& position : positions)
                position = chance (0.2) ? 0 : below (512);
            std::sort (positions.begin(), positions.end());

            std::vector<Event> events;
            auto* extraKind = kind;

            // After a change, keys let go and pressed again where the re-strikes land.
            if (kind != &tally.steady && ! held.empty() && chance (0.5))
            {
                const auto which = held.begin() + below ((int) held.size());
                events.push_back (noteOff (below (2), which->first, which->second));
                events.push_back (noteOn (1, which->first, which->second, 1 + below (127)));
                extraKind = &tally.releasedAtRetrigger;
            }
            else if (chance (0.03))
            {
                const auto channel = 1 + below (16);
                events.push_back ({ 0, { (juce::uint8) (0xb0 + channel - 1), (juce::uint8) (chance (0.5) ? 123 : 120), 0 } });
                held.erase (std::remove_if (held.begin(), held.end(), [&] (auto h) { return h.first == channel; }), held.end());
                extraKind = &tally.allNotesOff;
            }

            for (const auto position : positions)
            {
                if (held.size() < 24 && chance (0.5))
                {
                    held.push_back ({ 1 + below (16), below (128) });
                    events.push_back (noteOn (position, held.back().first, held.back().second, 1 + below (127)));
                }
                else if (! held.empty())
                {
                    const auto which = held.begin() + below ((int) held.size());
                    events.push_back (noteOff (position, which->first, which->second));
                    held.erase (which);
                }
                else
                {
                    events.push_back ({ position, { 0xb0, (juce::uint8) below (120), (juce::uint8) below (128) } });
                }
            }

            host.fill (events);
            const auto calls = host.process (*processor, bypassed);
            locksBesideAdoption += std::max (0L, calls.locks - (adopts ? notifying.locks : 0));
            (bypassed ? tally.bypassed : *kind) += calls;
            if (extraKind != kind)
                *extraKind += calls;

            // A block that sends more note-ons than it was given struck held notes again.
            if (countNoteOns (host.midi) > countNoteOns (events))
                tally.retriggering += calls;
        }
    });
    audioThread.join();

    SCOPED_TRACE (testing::Message() << "seed " << seed);
    EXPECT_GT (tally.adopting.blocks, 500);
    EXPECT_GT (tally.scaleChanging.blocks, 500);
    EXPECT_GT (tally.retriggering.blocks, 500);
    EXPECT_GT (tally.bypassed.blocks, 500);
    EXPECT_GT (tally.allNotesOff.blocks, 200);
    EXPECT_GT (tally.releasedAtRetrigger.blocks, 200);
    EXPECT_EQ (tally.steady.heap(), 0) << tally.steady;
    EXPECT_EQ (tally.adopting.heap(), 0) << "adopting a publication: " << tally.adopting;
    EXPECT_EQ (tally.scaleChanging.heap(), 0) << "ROOT or SCALE_CLASS changed: " << tally.scaleChanging;
    EXPECT_EQ (tally.modeChanging.heap(), 0) << "MODE changed: " << tally.modeChanging;
    EXPECT_EQ (tally.retriggering.heap(), 0) << "held notes struck again: " << tally.retriggering;
    EXPECT_EQ (tally.bypassed.heap(), 0) << "the host's bypass on: " << tally.bypassed;
    EXPECT_EQ (tally.allNotesOff.heap(), 0) << "all notes off: " << tally.allNotesOff;
    EXPECT_EQ (tally.releasedAtRetrigger.heap(), 0) << "keys let go where re-triggers land: " << tally.releasedAtRetrigger;
    EXPECT_EQ (locksBesideAdoption, 0) << "steady: " << tally.steady << "; struck again: " << tally.retriggering
                                       << "; bypassed: " << tally.bypassed << "; all notes off: " << tally.allNotesOff;
    EXPECT_EQ (tally.steady.locks + tally.scaleChanging.locks + tally.modeChanging.locks + tally.bypassed.locks, 0);
    std::cout << "adopting a publication: " << tally.adopting << " (the framework's parameter notification: "
              << notifying.locks << " locks for ROOT and SCALE_CLASS)\n";
}

TEST_F (Allocation, NoteOnsAtTheLimitOfHeldNotesNeverTouchTheHeap)
{
    HostLikeBlocks host;
    setInterrupt (true);
    host.fill ({});
    host.process (*processor); // the first block looks the scale up

    // Fill every slot, then keep pressing: each note-on ends the oldest held note first.
    for (int block = 0; block < 24; ++block)
    {
        std::vector<Event> ons;
        for (int i = 0; i < 200; ++i)
            ons.push_back (noteOn (i, 1 + (block + i) % 16, (block * 200 + i) % 128, 100));

        host.fill (ons);
        if (block == 23)
            setRoot (3); // and strike them all again in the same block

        const auto calls = host.process (*processor);
        EXPECT_EQ (calls.heap() + calls.locks, 0) << "block " << block << ": " << calls;
        if (block < 23)
        {
            EXPECT_EQ (countNoteOns (host.midi), 200);
        }
    }
}

namespace
{
    // One block of a run that goes through the largest blocks there are, in order.
    struct LargeBlock
    {
        const char* what;
        int root = -1; // ROOT set before the block; -1 leaves it
        bool bypassed = false;
        std::vector<Event> input;
    };

    std::vector<Event> manyNoteOns (int count, int first)
    {
        std::vector<Event> ons;
        for (int i = first; i < first + count; ++i)
            ons.push_back (noteOn (i * 512 / (first + count), 1 + i % 16, (i / 16) % 128, 1 + i % 127));
        return ons;
    }

    std::vector<Event> manyNoteOffs (int count, int first)
    {
        std::vector<Event> offs;
        for (int i = first; i < first + count; ++i)
            offs.push_back (noteOff (i * 512 / (first + count), 1 + i % 16, (i / 16) % 128));
        return offs;
    }

    std::vector<Event> beyondTheLimit()
    {
        auto events = manyNoteOffs (1500, 0);
        for (int i = 0; i < 1500; ++i)
            events.push_back (controller (1 + i / 3, 1 + i % 16, 1 + i % 100, i % 128));
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.position < b.position; });
        return events;
    }

    std::vector<Event> longSysex (int count)
    {
        std::vector<Event> events;
        for (int i = 0; i < count; ++i)
        {
            Event e { 2 + i, { 0xf0 } };
            e.bytes.resize (2000, (juce::uint8) (i % 128));
            e.bytes.push_back (0xf7);
            events.push_back (e);
        }
        return events;
    }

    std::vector<Event> allNotesOffEverywhere()
    {
        std::vector<Event> events;
        for (int channel = 1; channel <= 16; ++channel)
            events.push_back (controller (0, channel, 123));
        return events;
    }
}

TEST_F (Allocation, TheLargestBlocksNeverAllocateOrLock)
{
    const std::vector<LargeBlock> blocks {
        { "2,048 note-ons in the first block", -1, false, manyNoteOns (2048, 0) },
        { "2,048 more: every slot held", -1, false, manyNoteOns (2048, 2048) },
        { "ROOT changes: 4,096 held notes to strike again", 3, false, {} },
        { "the held notes still waiting are struck again", -1, false, {} },
        { "and the next ones", -1, false, {} },
        { "and the last ones", -1, false, {} },
        { "1,024 note-ons at the limit: each ends the oldest note first", -1, false, manyNoteOns (1024, 4096) },
        { "2,048 note-ons at the limit: room for only some of the note-offs", -1, false, manyNoteOns (2048, 5120) },
        { "ROOT changes with 1,000 note-ons at the limit", 5, false, manyNoteOns (1000, 7168) },
        { "3,000 events, more than the client passes on", -1, false, beyondTheLimit() },
        { "ROOT changes with 40,000 bytes of system-exclusive messages", 7, false, longSysex (20) },
        { "bypassed: 3,000 events, more than the client passes on", -1, true, beyondTheLimit() },
        { "bypassed: 2,048 note-offs of held keys", -1, true, manyNoteOffs (2048, 0) },
        { "all notes off on every channel", -1, false, allNotesOffEverywhere() },
    };

    HostLikeBlocks host;
    setInterrupt (true);

    for (const auto& block : blocks)
    {
        if (block.root >= 0)
            setRoot (block.root);

        host.fill (block.input);
        const auto calls = host.process (*processor, block.bypassed);
        EXPECT_EQ (calls.heap() + calls.locks, 0) << block.what << ": " << calls;
        EXPECT_LE (host.numEventsOut(), BlockRoom::maxEventsPerBlock) << block.what;
    }

    EXPECT_TRUE (processor->getActiveNotePairs().empty());
}
