// Playing the built bundle through the SDK's processing interfaces, as a host plays it: notes as
// note events, all-notes-off as the client's MIDI-controller parameter, the host's bypass as the
// client's bypass parameter, ROOT as a parameter change in the same call. An instrument plays the
// output (a note-off ends its channel and pitch, all-notes-off its channel): nothing may be left
// sounding, and no block may send more than the client passes on to the host.

#include "../processor/AudioThreadCalls.h"
#include "ExpectedIdentity.h"
#include "Vst3HostProcessObjects.h"
#include "Vst3SdkHost.h"

#include <sys/mman.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

using namespace Steinberg;

namespace
{
    using Vst3HostProcessObjects::EventList;
    using Vst3HostProcessObjects::ParameterChanges;

    // A note or controller event as the host sends and receives it; channels count from 1.
    struct HostEvent
    {
        enum Kind { on, off, controller } kind;
        int position, channel, number, value;

        bool operator== (const HostEvent& other) const
        {
            return kind == other.kind && position == other.position && channel == other.channel
                && number == other.number && value == other.value;
        }
    };

    void PrintTo (const HostEvent& e, std::ostream* os)
    {
        static const char* const names[] { "on", "off", "cc" };
        *os << names[e.kind] << " ch" << e.channel << " " << e.number << " v" << e.value << " @" << e.position;
    }

    HostEvent on (int position, int channel, int note, int velocity) { return { HostEvent::on, position, channel, note, velocity }; }
    HostEvent off (int position, int channel, int note) { return { HostEvent::off, position, channel, note, 0 }; }
    HostEvent cc (int position, int channel, int number) { return { HostEvent::controller, position, channel, number, 0 }; }

    Vst::Event toVst (const HostEvent& e)
    {
        Vst::Event v {};
        v.sampleOffset = e.position;

        if (e.kind == HostEvent::on)
        {
            v.type = Vst::Event::kNoteOnEvent;
            v.noteOn = { (int16) (e.channel - 1), (int16) e.number, 0.0f, (float) e.value / 127.0f, 0, -1 };
        }
        else
        {
            v.type = Vst::Event::kNoteOffEvent;
            v.noteOff = { (int16) (e.channel - 1), (int16) e.number, (float) e.value / 127.0f, -1, 0.0f };
        }

        return v;
    }

    HostEvent fromVst (const Vst::Event& v)
    {
        const auto midiValue = [] (float normalised) { return (int) std::lround (normalised * 127.0f); };

        switch (v.type)
        {
            case Vst::Event::kNoteOnEvent:
                return on (v.sampleOffset, v.noteOn.channel + 1, v.noteOn.pitch, midiValue (v.noteOn.velocity));
            case Vst::Event::kNoteOffEvent:
                return off (v.sampleOffset, v.noteOff.channel + 1, v.noteOff.pitch);
            case Vst::Event::kLegacyMIDICCOutEvent:
                return { HostEvent::controller, v.sampleOffset, v.midiCCOut.channel + 1, v.midiCCOut.controlNumber, v.midiCCOut.value };
            default:
                return { HostEvent::controller, v.sampleOffset, 0, -1, -1 };
        }
    }

    enum ParameterIndex { root = 2, bypass = 4 };

    // One parameter change at the start of a block, or a MIDI controller at its own position.
    struct Change
    {
        Vst::ParamID id;
        double value;
        int position = 0;
    };

    Change setRoot (int index) { return { ExpectedIdentity::parameters[root].id, index / 11.0 }; }
    Change setBypass (bool on) { return { ExpectedIdentity::parameters[bypass].id, on ? 1.0 : 0.0 }; }
    Change allNotesOff (int position, int channel, int number)
    {
        return { ExpectedIdentity::midiCcParamId (channel - 1, number), 0.0, position };
    }

    struct Block
    {
        std::vector<Change> changes;
        std::vector<HostEvent> input, expected;
    };

    struct PlayingCase
    {
        const char* name;
        std::vector<Block> blocks;
    };

    void PrintTo (const PlayingCase& c, std::ostream* os) { *os << c.name; }

    constexpr int blockSize = 512;
    constexpr size_t mostEventsTheClientPassesOn = 2048;

    std::vector<HostEvent> times (int count, const HostEvent& e) { return std::vector<HostEvent> ((size_t) count, e); }

    std::vector<HostEvent> then (std::vector<HostEvent> first, const std::vector<HostEvent>& second)
    {
        first.insert (first.end(), second.begin(), second.end());
        return first;
    }

    // Plays the plug-in's output as an instrument would.
    class Instrument
    {
    public:
        void play (const std::vector<HostEvent>& events)
        {
            for (const auto& e : events)
            {
                if (e.kind == HostEvent::on)
                    sounding.insert ({ e.channel, e.number });
                else if (e.kind == HostEvent::off)
                    sounding.erase ({ e.channel, e.number });
                else if (e.number == 120 || e.number >= 123)
                    for (auto it = sounding.begin(); it != sounding.end();)
                        it = it->first == e.channel ? sounding.erase (it) : std::next (it);
            }
        }

        std::set<std::pair<int, int>> sounding; // (channel, pitch)
    };
}

class Vst3SdkHostPlaying : public Vst3SdkHostTest, public testing::WithParamInterface<PlayingCase>
{
protected:
    static void SetUpTestSuite()
    {
        // A shared-state block left by an earlier run would be adopted by the plug-in.
        shm_unlink ("/TonariumSharedState");
    }

    void SetUp() override
    {
        Vst3SdkHostTest::SetUp();
        instance = std::make_unique<Vst3Instance> (getModule());
        ASSERT_TRUE (instance->isComplete());

        for (const auto media : { Vst::kAudio, Vst::kEvent })
            for (const auto direction : { Vst::kInput, Vst::kOutput })
                ASSERT_EQ (instance->component->activateBus (media, direction, 0, true), kResultOk);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
        ASSERT_EQ (instance->processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (instance->component->setActive (true), kResultOk);
        instance->processor->setProcessing (true);
    }

    void TearDown() override
    {
        if (instance != nullptr && instance->isComplete())
        {
            instance->processor->setProcessing (false);
            instance->component->setActive (false);
        }
        instance.reset();
    }

    std::vector<HostEvent> play (const Block& block)
    {
        std::vector<float> left (blockSize, 0.25f), right (blockSize, 0.25f);
        float* channels[] { left.data(), right.data() };
        Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = outputBus.channelBuffers32 = channels;

        EventList inputEvents, outputEvents;
        for (const auto& e : block.input)
            inputEvents.events.push_back (toVst (e));

        ParameterChanges changes;
        for (const auto& change : block.changes)
        {
            int32 index = 0, pointIndex = 0;
            changes.addParameterData (change.id, index)->addPoint (change.position, change.value, pointIndex);
        }

        auto data = Vst3HostProcessObjects::realtimeBlock (blockSize, inputBus, outputBus, changes, inputEvents, outputEvents);
        tresult result = kResultFalse;
        heapCalls = AudioThreadCalls::countDuring ([&] { result = instance->processor->process (data); }).heap();
        EXPECT_EQ (result, kResultOk);

        std::vector<HostEvent> output;
        for (const auto& e : outputEvents.events)
            output.push_back (fromVst (e));
        return output;
    }

    std::unique_ptr<Vst3Instance> instance;
    long heapCalls = 0; // in the last process call
};

TEST_P (Vst3SdkHostPlaying, EndsEveryNoteWhereItSounds)
{
    const auto& blocks = GetParam().blocks;
    Instrument instrument;

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto output = play (blocks[i]);
        EXPECT_EQ (output, blocks[i].expected) << "block " << i;
        EXPECT_LE (output.size(), mostEventsTheClientPassesOn) << "block " << i;
        instrument.play (output);

        // The client's MIDI buffer, and ours, have room for every block the client passes on.
        if (AudioThreadCalls::isCounting())
        {
            EXPECT_EQ (heapCalls, 0) << "block " << i << ": the audio thread allocated";
        }
    }

    EXPECT_TRUE (instrument.sounding.empty()) << instrument.sounding.size() << " notes hang";
}

// The default scale is C diatonic with Interrupt on: C sharp sounds as C until ROOT moves to D.
INSTANTIATE_TEST_SUITE_P (Vst3, Vst3SdkHostPlaying, testing::Values (
    PlayingCase { "all_notes_off_controller_forgets_the_held_note", {
        { {}, { on (0, 1, 61, 90) }, { on (0, 1, 60, 90) } },
        { { allNotesOff (4, 1, 123) }, {}, { cc (4, 1, 123) } },
        { { setRoot (2) }, {}, {} },
        { {}, { off (2, 1, 61) }, { off (2, 1, 61) } } } },
    PlayingCase { "channel_mode_message_forgets_only_its_channel", {
        { {}, { on (0, 1, 61, 90), on (0, 2, 61, 80) }, { on (0, 1, 60, 90), on (0, 2, 60, 80) } },
        { { allNotesOff (0, 2, 127) }, {}, { cc (0, 2, 127) } },
        { { setRoot (2) }, {}, { off (0, 1, 60), on (1, 1, 61, 90) } },
        { {}, { off (3, 1, 61) }, { off (3, 1, 61) } } } },
    PlayingCase { "bypass_ends_a_moved_note_where_it_sounds", {
        { {}, { on (0, 1, 61, 90) }, { on (0, 1, 60, 90) } },
        { { setBypass (true) }, { on (1, 1, 63, 70), off (3, 1, 61) }, { on (1, 1, 63, 70), off (3, 1, 60) } },
        { { setBypass (false), setRoot (2) }, { off (5, 1, 63) }, { off (5, 1, 63) } } } },
    PlayingCase { "key_released_and_pressed_again_at_sample_0_sounds_the_new_press", {
        { {}, { on (0, 1, 61, 90) }, { on (0, 1, 60, 90) } },
        { { setRoot (2) }, { off (0, 1, 61), on (0, 1, 61, 100) }, { off (0, 1, 60), on (0, 1, 61, 100) } },
        { {}, { off (5, 1, 61) }, { off (5, 1, 61) } } } },
    PlayingCase { "other_keys_release_at_sample_0_keeps_its_place", {
        { { setRoot (1) }, { on (0, 1, 60, 70), on (0, 1, 61, 90) }, { on (0, 1, 60, 70), on (0, 1, 61, 90) } },
        { { setRoot (0) }, { off (0, 1, 60) }, { off (0, 1, 61), off (0, 1, 60), on (1, 1, 60, 90) } },
        { {}, { off (5, 1, 61) }, { off (5, 1, 60) } } } },
    // 1,024 notes struck again would take 2,048 events beside the key let go: the last held note
    // waits for the next block, and the note-off of 64 is not lost.
    PlayingCase { "a_full_block_strikes_the_last_held_note_again_in_the_next", {
        { {}, then (times (1024, on (0, 1, 61, 90)), { on (0, 1, 64, 80) }), then (times (1024, on (0, 1, 60, 90)), { on (0, 1, 64, 80) }) },
        { { setRoot (2) }, { off (10, 1, 64) }, then (then (times (1023, off (0, 1, 60)), times (1023, on (1, 1, 61, 90))), { off (10, 1, 64) }) },
        { {}, {}, { off (0, 1, 60), on (1, 1, 61, 90) } },
        { {}, times (1024, off (3, 1, 61)), times (1024, off (3, 1, 61)) } } },
    // More output than the client's buffer held before it was reserved for the limit, in two
    // blocks in a row, so both buffers that trade places carry it.
    PlayingCase { "many_notes_struck_again_twice_in_a_row", {
        { {}, times (172, on (0, 1, 61, 90)), times (172, on (0, 1, 60, 90)) },
        { { setRoot (2) }, {}, then (times (172, off (0, 1, 60)), times (172, on (1, 1, 61, 90))) },
        { { setRoot (0) }, {}, then (times (172, off (0, 1, 61)), times (172, on (1, 1, 60, 90))) },
        { {}, times (172, off (5, 1, 61)), times (172, off (5, 1, 60)) } } }),
    [] (const testing::TestParamInfo<PlayingCase>& caseInfo) { return std::string (caseInfo.param.name); });
