// Bypassed, the plug-in hands the host back every MIDI event it was given. Through the SDK's
// process call, every kind of event the VST3 client converts goes in (notes with odd velocities,
// tuning and note ids, poly pressure, legacy controller events, system exclusive, and the MIDI
// controller parameters a host sends for controllers, channel pressure and pitch bend), and what
// comes out is checked against the events a host must receive, worked out here from the bytes
// the MIDI protocol gives each event.

#include "ExpectedIdentity.h"
#include "Vst3HostProcessObjects.h"
#include "Vst3SdkHost.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    // Samples per block: the fixture's buffers and the process setup use it, and every event and
    // point offset in the tests lies in 0 to blockSize - 1.
    constexpr int blockSize = 512;

    // One automation point for one parameter; process turns each into a queue of its own that
    // holds only this point.
    struct ParameterPoint
    {
        Vst::ParamID id;
        int32 sampleOffset;
        double value;
    };

    // What the host sent in one block.
    struct Block
    {
        std::vector<Vst::Event> events;
        std::vector<ParameterPoint> points;
        };

    // Bounds come first and the value last: clampTo (0, 15, 20) is 15 and clampTo (0, 15, -3) is
    // 0.
    int clampTo (int low, int high, int value) { return std::max (low, std::min (high, value)); }

    // A normalised value as a 7-bit MIDI value: scaled, clamped, rounded to nearest (ties to even).
    int toSevenBits (float value)
    {
        const auto scaled = value * 127.0f;
        // In range, std::nearbyint rounds under the default rounding mode, so 0.5f (63.5) gives 64
        // and 0.75f (95.25) gives 95; below 0 gives 0, above 127 gives 127, and a NaN fails both
        // comparisons and so also gives 0.
        return scaled >= 0.0f && scaled <= 127.0f ? (int) std::nearbyint (scaled) : (scaled > 127.0f ? 127 : 0);
    }

    // Each byte becomes two lower-case hex digits and a space, so sysex payloads are compared byte
    // by byte inside the described line; the four-character buffer holds the three characters and
    // the terminator.
    std::string hexBytes (const uint8* data, uint32 size)
    {
        std::string text;

        for (uint32 i = 0; i < size; ++i)
        {
            char byte[4];
            std::snprintf (byte, sizeof (byte), "%02x ", data[i]);
            text += byte;
        }

        return text;
    }

    // Prints the float in hexadecimal floating-point form, so two velocities that differ only in
    // the last bit give different text instead of rounding to the same decimal.
    std::string exactly (float value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%a", (double) value);
        return text;
    }

    // Everything a host reads from an event, in one line, so that lists of events compare and print.
    std::string describe (const Vst::Event& e)
    {
        // Offset, bus and flags lead every line, so an output event that still carried the inputs'
        // kIsLive flag would not match an expected event, whose flags are 0.
        auto text = "at " + std::to_string (e.sampleOffset) + " bus " + std::to_string (e.busIndex)
                    + " flags " + std::to_string (e.flags) + ": ";

        switch (e.type)
        {
            case Vst::Event::kNoteOnEvent:
                return text + "note on ch " + std::to_string (e.noteOn.channel) + " pitch " + std::to_string (e.noteOn.pitch)
                       + " velocity " + exactly (e.noteOn.velocity) + " tuning " + exactly (e.noteOn.tuning)
                       + " length " + std::to_string (e.noteOn.length) + " id " + std::to_string (e.noteOn.noteId);

            case Vst::Event::kNoteOffEvent:
                return text + "note off ch " + std::to_string (e.noteOff.channel) + " pitch " + std::to_string (e.noteOff.pitch)
                       + " velocity " + exactly (e.noteOff.velocity) + " tuning " + exactly (e.noteOff.tuning)
                       + " id " + std::to_string (e.noteOff.noteId);

            case Vst::Event::kPolyPressureEvent:
                return text + "poly pressure ch " + std::to_string (e.polyPressure.channel) + " pitch " + std::to_string (e.polyPressure.pitch)
                       + " pressure " + exactly (e.polyPressure.pressure) + " id " + std::to_string (e.polyPressure.noteId);

            case Vst::Event::kDataEvent:
                return text + "data type " + std::to_string (e.data.type) + " size " + std::to_string (e.data.size)
                       + " bytes " + hexBytes (e.data.bytes, e.data.size);

            case Vst::Event::kLegacyMIDICCOutEvent:
                return text + "controller ch " + std::to_string (e.midiCCOut.channel) + " number " + std::to_string (e.midiCCOut.controlNumber)
                       + " value " + std::to_string (e.midiCCOut.value) + " value2 " + std::to_string (e.midiCCOut.value2);

            // Any other type prints only its number, which no expected line contains, so an
            // unexpected kind of output shows up as a mismatch.
            default:
                return text + "type " + std::to_string (e.type);
        }
    }

    // Every input event is stamped kIsLive and left on bus 0; the expected events below are built
    // with flags 0.
    Vst::Event makeEvent (int32 sampleOffset, uint16 type)
    {
        Vst::Event e {};
        e.sampleOffset = sampleOffset;
        e.type = type;
        e.flags = Vst::Event::kIsLive;
        return e;
    }

    Vst::Event noteOn (int32 at, int16 channel, int16 pitch, float velocity, float tuning = 0.0f, int32 noteId = -1)
    {
        auto e = makeEvent (at, Vst::Event::kNoteOnEvent);
        // The braces follow the SDK's field order, which differs between the structs: note-on is
        // channel, pitch, tuning, velocity, length, note id, while note-off in the next helper
        // puts velocity and note id before tuning.
        e.noteOn = { channel, pitch, tuning, velocity, 0, noteId };
        return e;
    }

    Vst::Event noteOff (int32 at, int16 channel, int16 pitch, float velocity, float tuning = 0.0f, int32 noteId = -1)
    {
        auto e = makeEvent (at, Vst::Event::kNoteOffEvent);
        e.noteOff = { channel, pitch, velocity, noteId, tuning };
        return e;
    }

    Vst::Event polyPressure (int32 at, int16 channel, int16 pitch, float pressure)
    {
        auto e = makeEvent (at, Vst::Event::kPolyPressureEvent);
        // The note id is always -1 here, so poly pressure inputs never carry one.
        e.polyPressure = { channel, pitch, pressure, -1 };
        return e;
    }

    Vst::Event legacyController (int32 at, int8 channel, uint8 number, int8 value, int8 value2 = 0)
    {
        auto e = makeEvent (at, Vst::Event::kLegacyMIDICCOutEvent);
        // LegacyMIDICCOutEvent's fields run control number, channel, value, value2, so the
        // helper's arguments are reordered to fit.
        e.midiCCOut = { number, channel, value, value2 };
        return e;
    }

    // The event a host receives for a channel message of two or three bytes on the way out.
    Vst::Event expectedFromMidi (int32 at, int status, int data1, int data2)
    {
        // The low four bits of status are the channel and the high four choose the case below;
        // 0x93 gives channel 3 and a note-on.
        const auto channel = (int16) (status & 0x0f);
        // Builds a legacy controller event at the same offset and channel; poly pressure, program
        // change, channel pressure and pitch bend all come back in this form under the SDK's
        // controller numbers above 127.
        const auto controller = [&] (int number, int value, int value2)
        {
            Vst::Event e {};
            e.type = Vst::Event::kLegacyMIDICCOutEvent;
            e.sampleOffset = at;
            e.midiCCOut = { (uint8) number, (int8) channel, (int8) value, (int8) value2 };
            return e;
        };

        switch (status & 0xf0)
        {
            case 0x90:
                // A note-on with data2 of 0 falls through into the note-off case, with velocity 0
                // / 127 = 0.
                if (data2 != 0)
                {
                    Vst::Event e {};
                    e.type = Vst::Event::kNoteOnEvent;
                    e.sampleOffset = at;
                    // Velocity returns from 7 bits to a float by dividing by 127, so an input of
                    // 0.5f comes back as 64.0f / 127.0f; tuning is 0 and note id -1 because three
                    // MIDI bytes have no room for them.
                    e.noteOn = { channel, (int16) data1, 0.0f, (float) data2 / 127.0f, 0, -1 };
                    return e;
                }
                [[fallthrough]];

            case 0x80:
            {
                Vst::Event e {};
                e.type = Vst::Event::kNoteOffEvent;
                e.sampleOffset = at;
                e.noteOff = { channel, (int16) data1, (float) data2 / 127.0f, -1, 0.0f };
                return e;
            }

            // Poly pressure puts the pitch in value and the pressure in value2.
            case 0xa0: return controller (Vst::kCtrlPolyPressure, data1, data2);
            case 0xb0: return controller (data1, data2, 0);
            case 0xc0: return controller (Vst::kCtrlProgramChange, data1, 0);
            case 0xd0: return controller (Vst::kAfterTouch, data1, 0);
            // Pitch bend keeps both 7-bit halves: the low one in value and the high one in value2.
            case 0xe0: return controller (Vst::kPitchBend, data1, data2);
            // Any other high nibble yields an empty event.
            default:   return {};
        }
    }

    // What each input event is as MIDI, and so what comes back out of the bypassed plug-in.
    Vst::Event expectedFromEvent (const Vst::Event& in)
    {
        // Channels and pitches out of range are clamped, not dropped: channel -3 and pitch -5
        // become 0 and 0, and channel 20 and pitch 200 become 15 and 127.
        const auto channelOf = [] (int channel) { return clampTo (0, 15, channel); };
        const auto noteOf = [] (int note) { return clampTo (0, 127, note); };

        switch (in.type)
        {
            case Vst::Event::kNoteOnEvent:
                return expectedFromMidi (in.sampleOffset, 0x90 | channelOf (in.noteOn.channel), noteOf (in.noteOn.pitch), toSevenBits (in.noteOn.velocity));

            case Vst::Event::kNoteOffEvent:
                return expectedFromMidi (in.sampleOffset, 0x80 | channelOf (in.noteOff.channel), noteOf (in.noteOff.pitch), toSevenBits (in.noteOff.velocity));

            case Vst::Event::kPolyPressureEvent:
                return expectedFromMidi (in.sampleOffset, 0xa0 | channelOf (in.polyPressure.channel), noteOf (in.polyPressure.pitch), toSevenBits (in.polyPressure.pressure));

            // System exclusive comes back with the same size, type and byte pointer, and only its
            // flags are cleared; describe prints the bytes, so their contents are compared too.
            case Vst::Event::kDataEvent:
            {
                auto e = in;
                e.flags = 0;
                return e;
            }

            case Vst::Event::kLegacyMIDICCOutEvent:
            {
                const auto status = [&] (int type) { return type | channelOf (in.midiCCOut.channel); };
                const auto& c = in.midiCCOut;

                // Numbers 0 to 127 are ordinary controllers: channel 5, number 64, value 127
                // becomes status 0xb5 with data 64 and 127, and comes back the same apart from the
                // flags.
                if (c.controlNumber <= 127)
                    return expectedFromMidi (in.sampleOffset, status (0xb0), c.controlNumber, noteOf (c.value));

                switch (c.controlNumber)
                {
                    case Vst::kAfterTouch:         return expectedFromMidi (in.sampleOffset, status (0xd0), noteOf (c.value), 0);
                    // Only the low seven bits of each value are kept; the test's value 0x11 and
                    // value2 0x40 give data bytes 0x11 and 0x40.
                    case Vst::kPitchBend:          return expectedFromMidi (in.sampleOffset, status (0xe0), c.value & 0x7f, c.value2 & 0x7f);
                    case Vst::kCtrlProgramChange:  return expectedFromMidi (in.sampleOffset, status (0xc0), noteOf (c.value), 0);
                    case Vst::kCtrlPolyPressure:   return expectedFromMidi (in.sampleOffset, status (0xa0), noteOf (c.value), noteOf (c.value2));
                    default:                       break;
                }

                break;
            }

            default:
                break;
        }

        // An input this function cannot map fails the test here and yields an empty event, so the
        // gap is reported apart from the list comparison.
        ADD_FAILURE() << "no expectation for " << describe (in);
        return {};
    }

    // A MIDI controller parameter's point as the controller, channel pressure or pitch bend it stands for.
    Vst::Event expectedFromPoint (const ParameterPoint& p)
    {
        // The id is read as midiCcParamIdBase plus channel times numMidiCcParametersPerChannel
        // plus controller, so the quotient is the channel and the remainder the controller number.
        const auto index = (int) (p.id - ExpectedIdentity::midiCcParamIdBase);
        const auto channel = index / ExpectedIdentity::numMidiCcParametersPerChannel;
        const auto controller = index % ExpectedIdentity::numMidiCcParametersPerChannel;
        // Multiplies by 128 and truncates, unlike toSevenBits: 0.5 gives 64, 0.3 gives 38, 0.999
        // gives 127, and 1.0 gives 128, which is clamped to 127.
        const auto sevenBits = clampTo (0, 127, (int) (p.value * 128.0));

        if (controller == Vst::kAfterTouch)
            return expectedFromMidi (p.sampleOffset, 0xd0 | channel, sevenBits, 0);

        if (controller == Vst::kPitchBend)
        {
            // Pitch bend uses 14 bits: 0.5 gives 0x2000, sent as 0x00 and 0x40; 1.0 gives 0x4000,
            // clamped to 0x3fff and sent as 0x7f and 0x7f; 0.0 gives 0 and 0.
            const auto position = clampTo (0, 0x3fff, (int) (p.value * 0x4000));
            return expectedFromMidi (p.sampleOffset, 0xe0 | channel, position & 0x7f, position >> 7);
        }

        // Any other remainder is sent as a control change with that number on that channel.
        return expectedFromMidi (p.sampleOffset, 0xb0 | channel, controller, sevenBits);
    }

    // The block's MIDI in time order; at the same time, the parameter points first, as the client
    // reads them before the events.
    std::vector<std::string> expectedOutput (const Block& block)
    {
        std::vector<Vst::Event> expected;

        for (const auto& p : block.points)
            expected.push_back (expectedFromPoint (p));

        for (const auto& e : block.events)
            expected.push_back (expectedFromEvent (e));

        // The stable sort keeps insertion order among equal offsets, so points stay ahead of
        // events at the same offset: at 11 the cc (0, 1) point comes before both note-offs, and at
        // 511 the cc (9, 0) point comes before the note-on and note-off.
        std::stable_sort (expected.begin(), expected.end(), [] (const auto& a, const auto& b) { return a.sampleOffset < b.sampleOffset; });

        std::vector<std::string> lines;

        for (const auto& e : expected)
            lines.push_back (describe (e));

        return lines;
    }

    // The event points into the caller's vector without copying it, so the vector must outlive the
    // event and the process call that reads it.
    Vst::Event sysexEvent (int32 at, const Bytes& bytes)
    {
        auto e = makeEvent (at, Vst::Event::kDataEvent);
        e.data = { (uint32) bytes.size(), Vst::DataEvent::kMidiSysEx, bytes.data() };
        return e;
    }
}

// Each test gets a fresh instance of the module's first class, processing in realtime with stereo
// audio and one event bus each way, with bypass already switched on when the test body starts.
class Vst3SdkBypassedMidi : public Vst3SdkHostTest
{
protected:
    void SetUp() override
    {
        Vst3SdkHostTest::SetUp();
        instance = std::make_unique<Vst3Instance> (getModule());
        ASSERT_TRUE (instance->isComplete());

        auto& component = *instance->component;

        // Audio and event buses, input and output, index 0, are all turned on before setup; a
        // refusal ends SetUp with a fatal failure, and gtest then skips the test body.
        for (const auto type : { Vst::kAudio, Vst::kEvent })
            for (const auto direction : { Vst::kInput, Vst::kOutput })
                ASSERT_EQ (component.activateBus (type, direction, 0, true), kResultTrue);

        // Two input channels, then two output channels.
        for (size_t i = 0; i < 4; ++i)
        {
            audio[i].assign (blockSize, 0.0f);
            pointers[i] = audio[i].data();
        }

        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = pointers;
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = pointers + 2;

        // Realtime mode, 32-bit float samples, the block size above and 48000 Hz; setupProcessing
        // comes before setActive, and setProcessing comes after it.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
        ASSERT_EQ (instance->processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (component.setActive (true), kResultOk);
        instance->processor->setProcessing (true);
        // Set only once the plug-in is active, so TearDown undoes activation only if SetUp got
        // this far.
        active = true;

        // Built once here and reused by every process call; the event lists and parameter changes
        // given to it are fixture members refilled before each call.
        data = Vst3HostProcessObjects::realtimeBlock (blockSize, inputBus, outputBus, parameterChanges, inputEvents, outputEvents);

        // The bypass is switched on as a host automates it, in a block of its own. (Not bypassed,
        // the plug-in would move notes off the scale, such as 61, and the tests would see it.)
        ASSERT_TRUE (process ({ {}, { { ExpectedIdentity::bypassParamId, 0, 1.0 } } }).empty());
    }

    void TearDown() override
    {
        // SetUp may have stopped at an assertion before activating anything.
        if (active)
        {
            instance->processor->setProcessing (false);
            instance->component->setActive (false);
        }

        // Destroying the instance terminates controller and component before the next test creates
        // new ones.
        instance.reset();
    }

    // One block; what the plug-in sent back, described while its sysex data is still there.
    std::vector<std::string> process (const Block& block)
    {
        // The input list is replaced, not appended to, and the queues are rebuilt with one
        // single-point queue per point, so nothing from an earlier block is sent again.
        inputEvents.events = block.events;
        parameterChanges.queues.clear();

        for (const auto& p : block.points)
            parameterChanges.queues.push_back ({ p.id, { { p.sampleOffset, p.value } } });

        // Cleared first so that only this block's output is read back.
        outputEvents.events.clear();
        // EXPECT rather than ASSERT, so a refused call still returns whatever output there is for
        // the comparison.
        EXPECT_EQ (instance->processor->process (data), kResultTrue);

        std::vector<std::string> lines;

        for (const auto& e : outputEvents.events)
            lines.push_back (describe (e));

        return lines;
    }

    std::unique_ptr<Vst3Instance> instance;
    bool active = false;

    // Four buffers of blockSize zeros whose data the pointers hold, so the vectors must not be
    // resized while the buses point into them.
    std::vector<float> audio[4];
    float* pointers[4] {};
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    Vst3HostProcessObjects::EventList inputEvents, outputEvents;
    Vst3HostProcessObjects::ParameterChanges parameterChanges;
    Vst::ProcessData data {};
};

TEST_F (Vst3SdkBypassedMidi, EveryKindOfEventComesBackAsTheHostExpects)
{
    // Two sysex messages of different lengths, at offsets 26 and 27, so that one of them shares
    // its offset with a note-on.
    const Bytes shortSysex { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    const Bytes longSysex { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0x11, 0x22, 0x33, 0xf7 };
    // Maps a channel and controller number to the id of its MIDI controller parameter.
    const auto cc = [] (int channel, int controller) { return ExpectedIdentity::midiCcParamId (channel, controller); };

    Block block;
    // Events are listed in time order and several share an offset; those without a comment trace
    // plainly through expectedFromEvent, e.g. velocity 0.3f scales to 38.1 and comes back as 38 /
    // 127.
    block.events = {
        noteOn (0, 0, 60, 100.0f / 127.0f),
        noteOn (0, 15, 127, 1.0f),
        noteOn (1, 3, 0, 0.0f),                             // a note-on at velocity 0 is a note-off
        noteOn (2, 5, 64, 1.0e-9f),                         // rounds to velocity 0, so a note-off too
        noteOn (3, 7, 61, 0.5f),                            // 63.5: a tie, to the even 64
        noteOn (4, 8, 62, 0.3f),
        noteOn (5, 9, 63, 1.0f / 127.0f),
        noteOn (6, 2, 65, -0.5f),                           // below range: velocity 0, a note-off
        noteOn (7, 2, 66, 1.7f),                            // above range: velocity 127
        noteOn (8, 4, 67, 0.999f, 0.25f, 42),               // tuning and note id stay behind
        noteOn (9, -3, -5, 0.75f),                          // channel and pitch out of range are clamped
        noteOn (10, 20, 200, 0.75f),
        noteOff (11, 0, 60, 0.0f),
        noteOff (11, 15, 127, 1.0f, -0.5f, 7),
        noteOff (12, 3, 10, 0.5f / 127.0f),
        noteOff (13, 6, 20, 64.5f / 127.0f),
        noteOff (14, 1, 30, 2.0f),
        noteOff (15, 17, -1, -1.0f),
        polyPressure (16, 0, 60, 0.5f),
        polyPressure (17, 15, 127, 1.0f),
        polyPressure (18, 4, 70, 0.0f),
        polyPressure (19, -2, 300, 1.5f),
        legacyController (20, 0, 7, 100),
        legacyController (20, 15, 127, 0),
        legacyController (21, 5, 64, 127),
        legacyController (22, 3, Vst::kAfterTouch, 90),
        legacyController (23, 3, Vst::kPitchBend, 0x11, 0x40),
        legacyController (24, 9, Vst::kCtrlProgramChange, 12),
        legacyController (25, 12, Vst::kCtrlPolyPressure, 64, 33),
        sysexEvent (26, shortSysex),
        noteOn (26, 1, 50, 0.5f),
        sysexEvent (27, longSysex),
        noteOff (100, 1, 50, 0.5f),
        noteOn (511, 0, 60, 0.25f),
        noteOff (511, 0, 60, 0.25f),
    };

    // The point offsets fall among the events' offsets, so expectedOutput has to interleave the
    // two; cc (0, 7) at 0.5 comes out as controller 7, value 64, channel 0, ahead of both note-ons
    // at offset 0.
    block.points = {
        { cc (0, 7), 0, 0.5 },
        { cc (0, 1), 11, 1.0 },                             // the top of the range
        { cc (4, 64), 20, 0.0 },
        { cc (15, 120), 30, 0.999 },
        { cc (2, Vst::kAfterTouch), 40, 0.3 },
        { cc (2, Vst::kPitchBend), 50, 0.5 },               // centre
        { cc (6, Vst::kPitchBend), 60, 1.0 },
        { cc (7, Vst::kPitchBend), 70, 0.0 },
        { cc (9, 0), 511, 0.2 },
    };

    // Both sides are lists of describe lines, so a failure prints each differing event in full.
    EXPECT_EQ (process (block), expectedOutput (block));
}

TEST_F (Vst3SdkBypassedMidi, RandomStreamsComeBackAsTheHostExpects)
{
    // A fixed seed makes every run draw the same 200 blocks, so a failing round comes back the
    // same when the test is run again.
    std::mt19937 random (20261212);
    const auto pick = [&] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    // One value in four comes from a list of edge cases: zero, one, values below and above the
    // range, a tiny positive, one just under 1, and values near the ties 63.5 and 0.5 after
    // scaling; the rest are uniform in [0, 1).
    const auto anyValue = [&]
    {
        const float odd[] { 0.0f, 1.0f, -0.25f, 1.25f, 0.5f, 1.0e-7f, 0.99999f, 63.5f / 127.0f, 0.5f / 127.0f };
        return pick (0, 3) == 0 ? odd[pick (0, 8)] : std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
    };

    const Bytes sysex { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x10, 0x0e, 0x00, 0xf7 };

    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        Block block;
        // Up to 300 events per block; their offsets are drawn independently and then sorted, since
        // a host hands events over in time order, and events at equal offsets keep the order they
        // were generated in.
        const auto numEvents = pick (0, 300);
        std::vector<int32> positions;

        for (int i = 0; i < numEvents; ++i)
            positions.push_back (pick (0, blockSize - 1));

        std::sort (positions.begin(), positions.end());

        for (const auto at : positions)
        {
            // Channels -1 to 16 and pitches -2 to 129 reach just past each end of the MIDI ranges,
            // so clamping is tested on both sides.
            const auto channel = (int16) pick (-1, 16);
            const auto pitch = (int16) pick (-2, 129);

            // Ten equal draws weight the kinds: three in ten are note-ons, three note-offs, and
            // one each poly pressure, an ordinary controller, a controller above 127 and sysex.
            switch (pick (0, 9))
            {
                case 0: case 1: case 2: block.events.push_back (noteOn (at, channel, pitch, anyValue(), anyValue(), pick (-1, 100))); break;
                case 3: case 4: case 5: block.events.push_back (noteOff (at, channel, pitch, anyValue(), anyValue(), pick (-1, 100))); break;
                case 6:                 block.events.push_back (polyPressure (at, channel, pitch, anyValue())); break;
                case 7:                 block.events.push_back (legacyController (at, (int8) pick (0, 15), (uint8) pick (0, 127), (int8) pick (0, 127))); break;
                // Three consecutive controller numbers starting at kAfterTouch; expectedFromEvent
                // reports a failure for any of them it cannot map.
                case 8:                 block.events.push_back (legacyController (at, (int8) pick (0, 15),
                                                                                  (uint8) (Vst::kAfterTouch + pick (0, 2)),
                                                                                  (int8) pick (0, 127), (int8) pick (0, 127))); break;
                // Every sysex event points at the one vector declared before the loop, which
                // outlives every block.
                default:                block.events.push_back (sysexEvent (at, sysex)); break;
            }
        }

        // Zero to eight points at random offsets, not sorted against one another, on any channel
        // and any controller index.
        for (int i = pick (0, 8); --i >= 0;)
            block.points.push_back ({ ExpectedIdentity::midiCcParamId (pick (0, 15), pick (0, ExpectedIdentity::numMidiCcParametersPerChannel - 1)),
                                      pick (0, blockSize - 1),
                                      std::uniform_real_distribution<double> (0.0, 1.0) (random) });

        // ASSERT stops at the first round that differs, and SCOPED_TRACE names that round.
        ASSERT_EQ (process (block), expectedOutput (block));
    }
}
