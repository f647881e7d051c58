// libFuzzer target: the built module loaded through the VST3 SDK's interfaces and driven as a
// careless host drives it. Each input is a short run of host calls:
// - setParamNormalized with any value (NaN, infinities, huge, negative, denormal, exact steps, any
//   bit pattern) on the four parameters, the bypass, the MIDI-controller parameters or unknown ids;
// - process with a sample count inside or outside the prepared maximum, parameter changes with
//   such values at any offset (MIDI-controller parameters included), and note, pressure and
//   controller events at any offset, channel, pitch and velocity;
// - text asked for any value, a value asked for any text, plain and normalised conversions;
// - setupProcessing with odd maxima.
// Any crash, access outside memory or undefined behaviour (float-to-int conversions included) is
// a finding (AddressSanitizer, UndefinedBehaviorSanitizer); so is any of these going wrong:
// a block is processed exactly when its count lies within 0..the prepared maximum, a maximum is
// accepted exactly within 0..2^20, every parameter reads back within 0..1, text ends inside the
// host's 128 characters and nothing behind them is written, every note sent lies on a MIDI channel
// and pitch, and the instance saves a state without "nan" or "inf" whose values lie on their steps.
//
// Every input starts from the same instance state: a fixed saved state, bypass off, no held notes,
// the usual maximum block.

#include "../host/ExpectedIdentity.h"
#include "../host/StateBytes.h"
#include "../host/Vst3HostProcessObjects.h"
#include "../host/Vst3SdkHost.h"
#include "FuzzedInstance.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    using Vst3HostProcessObjects::EventList;
    using Vst3HostProcessObjects::ParameterChanges;

    constexpr int32 usualMaximumBlock = 256;
    constexpr int32 largestAcceptedMaximum = 1 << 20;

    Vst3Instance* instance = nullptr;
    Bytes startState;
    int32 preparedMaximum = 0;

    // The host's event lists and parameter changes, kept from block to block as a host keeps them.
    EventList inputEvents, outputEvents;
    ParameterChanges changes;

    // The host's audio, exactly as long as the prepared maximum so that running past it is caught.
    std::unique_ptr<float[]> hostLeft, hostRight;

    void clearHostObjects()
    {
        inputEvents.events.clear();
        outputEvents.events.clear();
        changes.queues.clear();
    }

    [[noreturn]] void fail (const std::string& what)
    {
        FuzzedInstance::fail ("HostValuesFuzzer", what);
    }

    //==============================================================================
    double pickValue (FuzzedDataProvider& in)
    {
        constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
        constexpr auto inf = std::numeric_limits<double>::infinity();
        static constexpr double special[] { nan, -nan, inf, -inf, 1.0e300, -1.0e300, 1.0e122, -1.0e122, DBL_MAX, -DBL_MAX,
                                            DBL_MIN, -DBL_MIN, 5.0e-324, 0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 0.49999999,
                                            0.50000001, 1.0000001, 2147483648.0 / 128.0, 2147483648.0 / 16384.0, 1.0e10 };

        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return in.PickValueInArray (special);
            case 1:  return in.ConsumeProbability<double>();
            case 2:  return (double) in.ConsumeIntegralInRange (0, 66) / (double) in.PickValueInArray ({ 1, 6, 11, 66 });
            default:
            {
                const auto bits = in.ConsumeIntegral<std::uint64_t>();
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                return value;
            }
        }
    }

    float pickFloat (FuzzedDataProvider& in)
    {
        constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
        constexpr auto inf = std::numeric_limits<float>::infinity();
        static constexpr float special[] { nan, inf, -inf, FLT_MAX, -FLT_MAX, 0.0f, -1.0f, 1.0f, 2.0f, 1.0e-45f };

        return in.ConsumeBool() ? in.ConsumeProbability<float>() : in.PickValueInArray (special);
    }

    Vst::ParamID pickParameter (FuzzedDataProvider& in)
    {
        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:
            case 1:  return ExpectedIdentity::parameters[in.ConsumeIntegralInRange<size_t> (0, ExpectedIdentity::parameters.size() - 1)].id;
            case 2:  return ExpectedIdentity::midiCcParamId (in.ConsumeIntegralInRange (0, 15), in.ConsumeIntegralInRange (0, 129));
            default: return in.ConsumeIntegral<Vst::ParamID>();
        }
    }

    int32 pickCount (FuzzedDataProvider& in)
    {
        switch (in.ConsumeIntegralInRange (0, 5))
        {
            case 0:  return in.ConsumeIntegralInRange (0, std::min (preparedMaximum, 4096));
            case 1:  return preparedMaximum;
            case 2:  return preparedMaximum + 1;
            case 3:  return in.ConsumeIntegralInRange (-1000, -1);
            case 4:  return in.PickValueInArray ({ INT_MIN, INT_MAX, 0, 1 });
            default: return in.ConsumeIntegral<int32>();
        }
    }

    // Offsets inside the block, at its edges, and far outside it.
    int32 pickOffset (FuzzedDataProvider& in, int32 count)
    {
        const auto last = count > INT_MIN ? count - 1 : count;

        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return in.ConsumeIntegralInRange (0, std::max (0, last));
            case 1:  return in.PickValueInArray ({ 0, 1, last, count, -1 });
            case 2:  return in.PickValueInArray ({ INT_MIN, INT_MAX });
            default: return in.ConsumeIntegral<int32>();
        }
    }

    // The largest accepted maximum only now and then: its blocks take milliseconds.
    int32 pickMaximum (FuzzedDataProvider& in)
    {
        switch (in.ConsumeIntegralInRange (0, 2))
        {
            case 0:  return in.ConsumeIntegralInRange (0, 4096);
            case 1:  return in.ConsumeIntegralInRange (0, 31) == 0 ? largestAcceptedMaximum
                                                                   : in.PickValueInArray ({ 0, 1, 64, 512, largestAcceptedMaximum + 1, -1, INT_MIN, INT_MAX });
            default: return in.ConsumeIntegral<int32>();
        }
    }

    //==============================================================================
    void stop()
    {
        instance->processor->setProcessing (false);
        instance->component->setActive (false);
    }

    void start()
    {
        instance->component->setActive (true);
        instance->processor->setProcessing (true);
    }

    void setUp (int32 maximum)
    {
        stop();

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximum, 48000.0 };
        const auto accepted = instance->processor->setupProcessing (setup) == kResultOk;

        if (accepted != (maximum >= 0 && maximum <= largestAcceptedMaximum))
            fail ("setupProcessing answered " + std::to_string (accepted) + " for a maximum of " + std::to_string (maximum));

        if (accepted)
        {
            preparedMaximum = maximum;
            const auto length = (size_t) std::max (1, maximum);
            hostLeft.reset (new float[length]);
            hostRight.reset (new float[length]);
        }

        start();
    }

    void checkParameter (Vst::ParamID id)
    {
        const auto value = instance->controller->getParamNormalized (id);

        if (! (value >= 0.0 && value <= 1.0))
            fail ("parameter " + std::to_string (id) + " reads " + std::to_string (value));
    }

    // The process call with the host's objects as they stand; only the samples of a block that
    // may be processed are filled.
    tresult process (int32 count, Vst::ProcessContext* context)
    {
        const auto filled = count >= 0 && count <= preparedMaximum ? (size_t) count : 0;
        std::fill (hostLeft.get(), hostLeft.get() + filled, 0.25f);
        std::fill (hostRight.get(), hostRight.get() + filled, 0.25f);
        float* channels[] { hostLeft.get(), hostRight.get() };
        Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = outputBus.channelBuffers32 = channels;

        auto data = Vst3HostProcessObjects::realtimeBlock (count, inputBus, outputBus, changes, inputEvents, outputEvents);
        data.processContext = context;
        return instance->processor->process (data);
    }

    // One block of count samples on host buffers of exactly the prepared maximum.
    void play (FuzzedDataProvider& in, int32 count)
    {
        clearHostObjects();

        for (auto queues = in.ConsumeIntegralInRange (0, 6); queues > 0; --queues)
        {
            const auto id = pickParameter (in);
            int32 index = 0;

            if (auto* queue = changes.addParameterData (id, index))
            {
                for (auto points = in.ConsumeIntegralInRange (0, 4); points > 0; --points)
                {
                    const auto offset = pickOffset (in, count);
                    int32 pointIndex = 0;
                    queue->addPoint (offset, pickValue (in), pointIndex);
                }
            }
        }

        for (auto events = in.ConsumeIntegralInRange (0, 8); events > 0; --events)
        {
            Vst::Event e {};
            e.sampleOffset = pickOffset (in, count);
            const auto channel = in.ConsumeIntegralInRange<int16> (-2, 17);
            const auto pitch = in.ConsumeIntegralInRange<int16> (-2, 130);

            switch (in.ConsumeIntegralInRange (0, 3))
            {
                case 0:
                    e.type = Vst::Event::kNoteOnEvent;
                    e.noteOn = { channel, pitch, pickFloat (in), pickFloat (in), in.ConsumeIntegral<int32>(), -1 };
                    break;
                case 1:
                    e.type = Vst::Event::kNoteOffEvent;
                    e.noteOff = { channel, pitch, pickFloat (in), -1, pickFloat (in) };
                    break;
                case 2:
                    e.type = Vst::Event::kPolyPressureEvent;
                    e.polyPressure = { channel, pitch, pickFloat (in), -1 };
                    break;
                default:
                    e.type = Vst::Event::kLegacyMIDICCOutEvent;
                    e.midiCCOut = { in.ConsumeIntegral<uint8>(), in.ConsumeIntegral<int8>(), in.ConsumeIntegral<int8>(), in.ConsumeIntegral<int8>() };
                    break;
            }

            inputEvents.events.push_back (e);
        }

        // The host may be playing (the controller then leaves values to the blocks) or not.
        Vst::ProcessContext context {};
        context.state = in.ConsumeBool() ? Vst::ProcessContext::kPlaying : 0;
        context.sampleRate = 48000.0;
        const auto withContext = in.ConsumeBool();

        const auto processed = process (count, withContext ? &context : nullptr) == kResultOk;

        if (processed != (count >= 0 && count <= preparedMaximum))
            fail ("a block of " + std::to_string (count) + " samples with a maximum of " + std::to_string (preparedMaximum)
                  + (processed ? " was processed" : " was refused"));

        for (const auto& e : outputEvents.events)
        {
            const auto isNote = e.type == Vst::Event::kNoteOnEvent || e.type == Vst::Event::kNoteOffEvent;
            const auto& note = e.noteOn;
            const auto velocity = e.type == Vst::Event::kNoteOnEvent ? e.noteOn.velocity : e.noteOff.velocity;

            if (isNote && (note.channel < 0 || note.channel > 15 || note.pitch < 0 || note.pitch > 127 || ! (velocity >= 0.0f && velocity <= 1.0f)))
                fail ("a note left on channel " + std::to_string (note.channel) + ", pitch " + std::to_string (note.pitch)
                      + ", velocity " + std::to_string (velocity));
        }
    }

    void setFromController (FuzzedDataProvider& in)
    {
        const auto id = pickParameter (in);
        instance->controller->setParamNormalized (id, pickValue (in));
        checkParameter (id);
    }

    // Text and value conversions a host asks for, with guard characters behind the host's buffer.
    void convert (FuzzedDataProvider& in)
    {
        GuardedString128 buffer;
        const auto id = pickParameter (in);
        const auto value = pickValue (in);

        if (instance->controller->getParamStringByValue (id, value, buffer.text) == kResultOk && ! buffer.isTerminated())
            fail ("the text for " + std::to_string (value) + " fills the host's buffer without an end");

        if (! buffer.isGuardIntact())
            fail ("the text for " + std::to_string (value) + " was written past the host's buffer");

        Vst::String128 typed {};
        const auto typedLength = in.ConsumeIntegralInRange<size_t> (0, 127);
        for (size_t i = 0; i < typedLength; ++i)
            typed[i] = in.ConsumeIntegralInRange<char16> (1, 0xffff);

        Vst::ParamValue fromText = 0.0;
        instance->controller->getParamValueByString (id, typed, fromText);
        instance->controller->normalizedParamToPlain (id, value);
        instance->controller->plainParamToNormalized (id, value);
    }

    //==============================================================================
    // The instance saves a whole state whose four values lie on their steps.
    void checkSavedState()
    {
        const auto saved = instance->saveState();
        const std::string text (saved.begin(), saved.end());

        if (saved.size() < 60 || text.find ("nan") != std::string::npos || text.find ("inf") != std::string::npos)
            fail ("the instance saved " + text);

        for (const auto& [id, largest] : { std::pair<std::string, int> { "MODE", 1 }, { "INTERRUPT", 1 }, { "ROOT", 11 }, { "SCALE_CLASS", 6 } })
        {
            const auto key = "<PARAM id=\"" + id + "\" value=\"";
            const auto at = text.find (key);
            const auto value = at == std::string::npos ? -1.0 : std::strtod (text.c_str() + at + key.size(), nullptr);

            if (! (value >= 0.0 && value <= largest && value == std::floor (value)))
                fail (id + " saved off its steps: " + text);
        }
    }

    void restoreStart()
    {
        if (preparedMaximum != usualMaximumBlock)
            setUp (usualMaximumBlock);

        if (instance->loadState (startState) != kResultOk)
            fail ("the start state no longer loads");

        // All-notes-off on every channel: no note held from an earlier input.
        clearHostObjects();

        for (int channel = 0; channel < 16; ++channel)
        {
            int32 index = 0, pointIndex = 0;
            changes.addParameterData (ExpectedIdentity::midiCcParamId (channel, 123), index)->addPoint (0, 0.0, pointIndex);
        }

        if (process (usualMaximumBlock, nullptr) != kResultOk)
            fail ("the all-notes-off block was refused");
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instance = &FuzzedInstance::open ("HostValuesFuzzer");

    for (const auto media : { Vst::kAudio, Vst::kEvent })
        for (const auto direction : { Vst::kInput, Vst::kOutput })
            instance->component->activateBus (media, direction, 0, true);

    setUp (usualMaximumBlock);

    // Chord mode off, Interrupt on, D harmonic minor: away from the defaults, bypass off.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonariumParams>"
                            "<PARAM id=\"INTERRUPT\" value=\"1.0\"/><PARAM id=\"MODE\" value=\"0.0\"/>"
                            "<PARAM id=\"ROOT\" value=\"2.0\"/><PARAM id=\"SCALE_CLASS\" value=\"3.0\"/></TonariumParams>";
    startState = StateBytes::concatenate (StateBytes::stateBlob (xml), StateBytes::clientSuffix (false));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    restoreStart();

    FuzzedDataProvider in (data, size);

    for (int calls = 0; calls < 24 && in.remaining_bytes() > 0; ++calls)
    {
        switch (in.ConsumeIntegralInRange (0, 7))
        {
            case 0:
            case 1:
            case 2:  play (in, pickCount (in)); break;
            case 3:
            case 4:  setFromController (in); break;
            case 5:
            case 6:  convert (in); break;
            default: setUp (pickMaximum (in)); break;
        }
    }

    // One more block: whatever came before, the instance still plays.
    FuzzedDataProvider nothing (nullptr, 0);
    play (nothing, std::min (preparedMaximum, usualMaximumBlock));

    for (const auto& parameter : ExpectedIdentity::parameters)
        checkParameter (parameter.id);

    checkSavedState();
    return 0;
}
