// What a careless host can hand the built bundle through the SDK's interfaces: NaN, infinities and
// values far outside 0..1 for every kind of parameter, text asked for such values, blocks longer
// than the prepared maximum or of negative length, an absurd maximum block. The host survives,
// values stay in range, and a clean save afterwards loads into a new instance to the same values.

#include "ExpectedIdentity.h"
#include "Vst3HostProcessObjects.h"
#include "Vst3SdkHost.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Steinberg;

#if defined (__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator reports running out of memory and stops; these tests need the
// failed allocation handed back, as the system's allocator does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace
{
    using Vst3HostProcessObjects::EventList;
    using Vst3HostProcessObjects::ParameterChanges;

    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr int maxBlockSize = 512;

    enum ParameterIndex { mode, interrupt, root, scaleClass, bypass, numParameters };

    Vst::ParamID idOf (int parameterIndex) { return ExpectedIdentity::parameters[(size_t) parameterIndex].id; }

    const Vst::ParamID volume = ExpectedIdentity::midiCcParamId (0, 7);
    const Vst::ParamID modulation = ExpectedIdentity::midiCcParamId (0, 1);
    const Vst::ParamID pan = ExpectedIdentity::midiCcParamId (0, 10);
    const Vst::ParamID pressure = ExpectedIdentity::midiCcParamId (0, 128);
    const Vst::ParamID pitchBend = ExpectedIdentity::midiCcParamId (0, 129);

    // One point of a parameter's queue in a block, or one value the host sets on the controller.
    struct Change
    {
        Vst::ParamID id;
        double value;
        int position = 0;
    };

    // A controller, channel pressure or pitch bend leaving the plug-in, as the client sends it on.
    struct ControllerOut
    {
        int position, controller, value, value2;

        bool operator== (const ControllerOut& other) const
        {
            return position == other.position && controller == other.controller && value == other.value && value2 == other.value2;
        }
    };

    void PrintTo (const ControllerOut& e, std::ostream* os)
    {
        *os << "controller " << e.controller << " = " << e.value << "/" << e.value2 << " @" << e.position;
    }

    using Values = std::array<double, numParameters>;

    // Every row starts here: away from the defaults, with bypass on.
    const Values startValues { 1.0, 0.0, 5.0 / 11.0, 3.0 / 6.0, 1.0 };

    Bytes stateWith (const Values& values)
    {
        const auto number = [] (double normalised, int steps) { return std::to_string ((int) (normalised * steps + 0.5)) + ".0"; };
        const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonariumParams>"
                         "<PARAM id=\"INTERRUPT\" value=\"" + number (values[interrupt], 1) + "\"/>"
                         "<PARAM id=\"MODE\" value=\"" + number (values[mode], 1) + "\"/>"
                         "<PARAM id=\"ROOT\" value=\"" + number (values[root], 11) + "\"/>"
                         "<PARAM id=\"SCALE_CLASS\" value=\"" + number (values[scaleClass], 6) + "\"/>"
                         "</TonariumParams>";

        Bytes state { 'V', 'C', '2', '!' };
        for (int i = 0; i < 4; ++i)
            state.push_back ((std::uint8_t) (xml.size() >> (8 * i)));
        state.insert (state.end(), xml.begin(), xml.end());
        state.push_back (0);

        // The client's suffix around its private tree, which holds the bypass.
        const std::string tree ("JUCEPrivateData\0\1\1Bypass\0\1\1", 27);
        const Bytes suffixStart (8, 0);
        state.insert (state.end(), suffixStart.begin(), suffixStart.end());
        state.insert (state.end(), tree.begin(), tree.end());
        state.push_back (values[bypass] >= 0.5 ? 2 : 3);
        state.push_back (0);
        state.insert (state.end(), { 29, 0, 0, 0, 0, 0, 0, 0 });
        const std::string marker ("JUCEPrivateData");
        state.insert (state.end(), marker.begin(), marker.end());
        return state;
    }

    Values valuesOf (Vst3Instance& instance)
    {
        Values values {};
        for (int i = 0; i < numParameters; ++i)
            values[(size_t) i] = instance.controller->getParamNormalized (idOf (i));
        return values;
    }

    // Parameters hold single precision; hosts see their values widened to double.
    void expectValues (const Values& values, const Values& expected)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (values[i], expected[i], 1.0e-6) << ExpectedIdentity::parameters[i].title;
    }

    std::string savedText (const Bytes& state)
    {
        return std::string (state.begin(), state.end());
    }
}

class Vst3SdkHostValues : public Vst3SdkHostTest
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
        createInstance();
    }

    // A new instance with every bus on, processing blocks of up to maxBlockSize.
    void createInstance()
    {
        instance = std::make_unique<Vst3Instance> (getModule());
        ASSERT_TRUE (instance->isComplete());

        for (const auto media : { Vst::kAudio, Vst::kEvent })
            for (const auto direction : { Vst::kInput, Vst::kOutput })
                ASSERT_EQ (instance->component->activateBus (media, direction, 0, true), kResultOk);

        ASSERT_TRUE (start (maxBlockSize));
    }

    void TearDown() override
    {
        if (instance != nullptr && instance->isComplete())
            stop();

        instance.reset();
    }

    bool start (int32 maximumBlock)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlock, 48000.0 };
        const auto accepted = instance->processor->setupProcessing (setup) == kResultOk;
        instance->component->setActive (true);
        instance->processor->setProcessing (true);
        return accepted;
    }

    void stop()
    {
        instance->processor->setProcessing (false);
        instance->component->setActive (false);
    }

    // One block of numSamples on host buffers of exactly the prepared maximum, which a block
    // longer than that would overrun. The output starts at 0.25: a processed block silences it.
    struct Block
    {
        tresult result;
        std::vector<ControllerOut> controllers;
        std::vector<Vst::Event> events;
        bool outputUntouched;
    };

    Block play (int32 numSamples, const std::vector<Change>& changes, const std::vector<Vst::Event>& input = {})
    {
        auto left = std::make_unique<float[]> (maxBlockSize), right = std::make_unique<float[]> (maxBlockSize);
        std::fill (left.get(), left.get() + maxBlockSize, 0.25f);
        std::fill (right.get(), right.get() + maxBlockSize, 0.25f);
        float* channels[] { left.get(), right.get() };
        Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = outputBus.channelBuffers32 = channels;

        EventList inputEvents, outputEvents;
        inputEvents.events = input;

        ParameterChanges parameterChanges;
        for (const auto& change : changes)
        {
            int32 index = 0, pointIndex = 0;
            parameterChanges.addParameterData (change.id, index)->addPoint (change.position, change.value, pointIndex);
        }

        auto data = Vst3HostProcessObjects::realtimeBlock (numSamples, inputBus, outputBus, parameterChanges, inputEvents, outputEvents);

        Block block {};
        block.result = instance->processor->process (data);
        block.outputUntouched = std::all_of (left.get(), left.get() + maxBlockSize, [] (float x) { return x == 0.25f; });

        for (const auto& e : outputEvents.events)
        {
            if (e.type == Vst::Event::kLegacyMIDICCOutEvent)
                block.controllers.push_back ({ e.sampleOffset, e.midiCCOut.controlNumber, e.midiCCOut.value, e.midiCCOut.value2 });
            else
                block.events.push_back (e);
        }

        return block;
    }

    // The instance saves a clean state that a new instance loads to the same values.
    void expectCleanSaveWith (const Values& expected)
    {
        const auto saved = instance->saveState();
        const auto text = savedText (saved);
        EXPECT_EQ (text.find ("nan"), std::string::npos) << text;
        EXPECT_EQ (text.find ("inf"), std::string::npos) << text;

        Vst3Instance reloaded (getModule());
        ASSERT_TRUE (reloaded.isComplete());
        ASSERT_EQ (reloaded.loadState (saved), kResultOk);

        expectValues (valuesOf (reloaded), expected);

        EXPECT_EQ (reloaded.saveState(), saved);
    }

    std::unique_ptr<Vst3Instance> instance;
};

//==============================================================================
// Values from the host, through the controller or in a block's parameter changes.
struct HostValueCase
{
    const char* name;
    bool inABlock;
    std::vector<Change> changes;
    Values expected;
    // Through the controller: the MIDI-controller parameters' values afterwards, in the order set.
    // In a block: the controllers the plug-in sends on.
    std::vector<double> controllerValues;
    std::vector<ControllerOut> controllersOut;
};

void PrintTo (const HostValueCase& c, std::ostream* os) { *os << c.name; }

class Vst3SdkHostValue : public Vst3SdkHostValues, public testing::WithParamInterface<HostValueCase>
{
};

TEST_P (Vst3SdkHostValue, StaysInRangeAndSavesClean)
{
    const auto& row = GetParam();
    ASSERT_EQ (instance->loadState (stateWith (startValues)), kResultOk);
    expectValues (valuesOf (*instance), startValues);

    if (row.inABlock)
    {
        const auto block = play (maxBlockSize, row.changes);
        EXPECT_EQ (block.result, kResultOk);
        EXPECT_EQ (block.controllers, row.controllersOut);
    }
    else
    {
        std::vector<double> controllerValues;

        for (const auto& change : row.changes)
        {
            instance->controller->setParamNormalized (change.id, change.value);

            if (change.id >= ExpectedIdentity::midiCcParamIdBase)
                controllerValues.push_back (instance->controller->getParamNormalized (change.id));
        }

        EXPECT_EQ (controllerValues, row.controllerValues);

        // What the host reads back is what the plug-in holds.
        expectValues (valuesOf (*instance), row.expected);
    }

    // A block after the changes still plays.
    EXPECT_EQ (play (maxBlockSize, {}).result, kResultOk);
    expectCleanSaveWith (row.expected);
}

INSTANTIATE_TEST_SUITE_P (Vst3, Vst3SdkHostValue, testing::Values (
    HostValueCase { "nan_through_the_controller_is_ignored", false,
        { { idOf (mode), nan }, { idOf (interrupt), nan }, { idOf (root), nan }, { idOf (scaleClass), nan },
          { idOf (bypass), nan }, { volume, 0.5 }, { volume, nan } },
        startValues, { 0.5, 0.5 }, {} },
    // The last point that is a number counts; a queue of NaN alone changes nothing.
    HostValueCase { "nan_in_a_block_is_ignored", true,
        { { idOf (mode), nan }, { idOf (interrupt), nan }, { idOf (root), 2.0 / 11.0, 0 }, { idOf (root), nan, 9 },
          { idOf (scaleClass), nan }, { idOf (bypass), 0.0, 0 }, { idOf (bypass), nan, 3 },
          { volume, nan, 4 }, { modulation, 0.5, 6 }, { modulation, nan, 7 } },
        { 1.0, 0.0, 2.0 / 11.0, 3.0 / 6.0, 0.0 }, {}, { { 6, 1, 64, 0 } } },
    HostValueCase { "out_of_range_through_the_controller_is_clamped", false,
        { { idOf (mode), -inf }, { idOf (interrupt), 1.0e300 }, { idOf (root), inf }, { idOf (scaleClass), -1.0e300 },
          { idOf (bypass), -5.0 }, { volume, inf }, { pressure, -1.0e300 } },
        { 0.0, 1.0, 1.0, 0.0, 0.0 }, { 1.0, 0.0 }, {} },
    // MIDI-controller parameters become MIDI: full scale at the top, nothing below the bottom.
    HostValueCase { "out_of_range_in_a_block_is_clamped", true,
        { { idOf (mode), -1.0e300 }, { idOf (interrupt), inf }, { idOf (root), 7.5 }, { idOf (scaleClass), -inf },
          { idOf (bypass), -inf }, { volume, inf, 3 }, { pressure, -1.0e300, 5 }, { pitchBend, 1.0e300, 7 },
          { pan, -inf, 11 }, { modulation, 1.0e10, 13 } },
        { 0.0, 1.0, 1.0, 0.0, 0.0 }, {},
        { { 3, 7, 127, 0 }, { 5, Vst::kAfterTouch, 0, 0 }, { 7, Vst::kPitchBend, 127, 127 }, { 11, 10, 0, 0 }, { 13, 1, 127, 0 } } }),
    [] (const testing::TestParamInfo<HostValueCase>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// INTERRUPT at exactly 0.5 is off: a held note is not struck again when ROOT changes, and the
// project plays the same way after it is saved and loaded again.
class Vst3SdkHostInterruptAtHalf : public Vst3SdkHostValues, public testing::WithParamInterface<bool>
{
protected:
    static Vst::Event noteOn (int16 pitch)
    {
        Vst::Event e {};
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn = { 0, pitch, 0.0f, 0.7f, 0, -1 };
        return e;
    }

    // C sharp held in C diatonic sounds as C; moving ROOT to D strikes it again only when
    // Interrupt is on. The number of note events the ROOT change sends.
    size_t notesSentByRootChange()
    {
        const auto held = play (maxBlockSize, {}, { noteOn (61) });
        EXPECT_EQ (held.events.size(), 1u);
        EXPECT_TRUE (! held.events.empty() && held.events[0].noteOn.pitch == 60);

        return play (maxBlockSize, { { idOf (root), 2.0 / 11.0 } }).events.size();
    }
};

TEST_P (Vst3SdkHostInterruptAtHalf, PlaysAndReloadsAlike)
{
    const auto inABlock = GetParam();

    if (inABlock)
        ASSERT_EQ (play (maxBlockSize, { { idOf (interrupt), 0.5 } }).result, kResultOk);
    else
        ASSERT_EQ (instance->controller->setParamNormalized (idOf (interrupt), 0.5), kResultOk);

    const auto saved = instance->saveState();
    EXPECT_NE (savedText (saved).find ("<PARAM id=\"INTERRUPT\" value=\"0.0\"/>"), std::string::npos) << savedText (saved);

    EXPECT_EQ (notesSentByRootChange(), 0u);

    stop();
    createInstance();
    ASSERT_EQ (instance->loadState (saved), kResultOk);

    EXPECT_EQ (notesSentByRootChange(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Vst3, Vst3SdkHostInterruptAtHalf, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& caseInfo) { return caseInfo.param ? "in_a_block" : "through_the_controller"; });

//==============================================================================
// A block whose sample count lies outside 0..the prepared maximum is refused whole: nothing of
// the host's buffers is read or written and none of the block's changes is applied.
class Vst3SdkHostBlockLength : public Vst3SdkHostValues, public testing::WithParamInterface<int32>
{
};

TEST_P (Vst3SdkHostBlockLength, OutsideThePreparedMaximumIsRefused)
{
    Vst::Event note {};
    note.type = Vst::Event::kNoteOnEvent;
    note.noteOn = { 0, 61, 0.0f, 0.7f, 0, -1 };

    const auto refused = play (GetParam(), { { idOf (root), 9.0 / 11.0 }, { volume, 1.0 } }, { note });
    EXPECT_EQ (refused.result, kResultFalse);
    EXPECT_TRUE (refused.outputUntouched);
    EXPECT_TRUE (refused.events.empty());
    EXPECT_TRUE (refused.controllers.empty());

    const auto next = play (maxBlockSize, {});
    EXPECT_EQ (next.result, kResultOk);
    EXPECT_FALSE (next.outputUntouched);
    expectCleanSaveWith ({ 0.0, 1.0, 0.0, 1.0 / 6.0, 0.0 });
}

INSTANTIATE_TEST_SUITE_P (Vst3, Vst3SdkHostBlockLength, testing::Values (maxBlockSize + 1, INT_MAX, -1, INT_MIN),
                          [] (const testing::TestParamInfo<int32>& caseInfo)
                          {
                              const auto count = caseInfo.param;
                              return count == maxBlockSize + 1 ? std::string ("one_past_the_maximum")
                                   : count == INT_MAX          ? std::string ("largest")
                                   : count == -1               ? std::string ("minus_one")
                                                               : std::string ("most_negative");
                          });

// A maximum block that no buffer could hold, or a negative one, is refused without an exception
// and the setup stays as it was.
TEST_F (Vst3SdkHostValues, AbsurdMaximumBlockIsRefusedAndTheSetupStays)
{
    stop();

    for (const int32 maximum : { INT_MAX, INT_MIN, -1 })
    {
        SCOPED_TRACE (maximum);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximum, 48000.0 };
        tresult result = kResultOk;
        EXPECT_NO_THROW (result = instance->processor->setupProcessing (setup));
        EXPECT_EQ (result, kResultFalse);
    }

    instance->component->setActive (true);
    instance->processor->setProcessing (true);
    EXPECT_EQ (play (maxBlockSize, {}).result, kResultOk);
    EXPECT_EQ (play (maxBlockSize + 1, {}).result, kResultFalse);

    // Large blocks that hosts do use, such as for rendering offline, are still accepted.
    stop();
    EXPECT_TRUE (start (65536));
}

// Out of memory while preparing a maximum it accepts, setupProcessing answers kResultFalse rather
// than throwing, and blocks of the maximum prepared before still play. A child process limits its
// data (heap, anonymous mappings, the growth of malloc's arenas) so that the scratch buffers of the
// largest maximum can't be had: with 4 MB more the float ones (8 MB) fail, with 12 MB more the
// float ones fit and the double ones (16 MB) fail.
TEST_F (Vst3SdkHostValues, OutOfMemoryWhilePreparingIsRefusedAndTheSetupStays)
{
    stop();

    for (const rlim_t headroom : { 4u << 20, 12u << 20 })
    {
        SCOPED_TRACE (std::to_string (headroom >> 20) + " MB more");
        const auto child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            long dataKiB = -1;
            if (auto* status = std::fopen ("/proc/self/status", "r"))
            {
                char line[256];
                while (dataKiB < 0 && std::fgets (line, sizeof (line), status) != nullptr)
                    if (std::sscanf (line, "VmData: %ld kB", &dataKiB) != 1)
                        dataKiB = -1;
                std::fclose (status);
            }

            const rlimit dataSize { (rlim_t) dataKiB * 1024 + headroom, (rlim_t) dataKiB * 1024 + headroom };

            if (dataKiB <= 0 || setrlimit (RLIMIT_DATA, &dataSize) != 0)
                _exit (10);

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 1 << 20, 48000.0 };

            try
            {
                if (instance->processor->setupProcessing (setup) != kResultFalse)
                    _exit (1);
            }
            catch (...)
            {
                _exit (2);
            }

            instance->component->setActive (true);
            instance->processor->setProcessing (true);
            _exit (play (maxBlockSize, {}).result != kResultOk ? 3 : play (maxBlockSize + 1, {}).result != kResultFalse ? 4 : 0);
        }

        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status)) << "the host process died";
        EXPECT_EQ (WEXITSTATUS (status), 0) << "1: accepted, 2: threw, 3: a block of the old maximum refused, "
                                               "4: a longer block processed, 10: no limit set";
    }
}

//==============================================================================
// Text for any value stays inside the host's 128 characters, however long the number would be.
struct TextCase
{
    const char* name;
    Vst::ParamID id;
    double value;
};

void PrintTo (const TextCase& c, std::ostream* os) { *os << c.name; }

class Vst3SdkHostValueText : public Vst3SdkHostValues, public testing::WithParamInterface<TextCase>
{
};

TEST_P (Vst3SdkHostValueText, StaysInsideTheHostsBuffer)
{
    GuardedString128 buffer;
    EXPECT_EQ (instance->controller->getParamStringByValue (GetParam().id, GetParam().value, buffer.text), kResultOk);
    EXPECT_TRUE (buffer.isGuardIntact());
    EXPECT_TRUE (buffer.isTerminated());
}

INSTANTIATE_TEST_SUITE_P (Vst3, Vst3SdkHostValueText, testing::Values (
    TextCase { "controller_at_1e122", volume, 1.0e122 },
    TextCase { "controller_at_1e300", volume, 1.0e300 },
    TextCase { "controller_at_minus_1e300", pitchBend, -1.0e300 },
    TextCase { "controller_at_nan", pressure, nan },
    TextCase { "root_at_1e300", idOf (root), 1.0e300 },
    TextCase { "interrupt_at_nan", idOf (interrupt), nan },
    TextCase { "bypass_at_minus_inf", idOf (bypass), -inf }),
    [] (const testing::TestParamInfo<TextCase>& caseInfo) { return std::string (caseInfo.param.name); });

// Text a host types that is not whole UTF-16 (a lone surrogate) holds no value; the call answers.
TEST_F (Vst3SdkHostValues, TextThatIsNotUtf16ReadsAsNoValue)
{
    Vst::String128 text {};
    const char16 loneSurrogate[] { 0xd800, u'1', 0 };
    std::copy (std::begin (loneSurrogate), std::end (loneSurrogate), text);

    for (const auto id : { volume, pitchBend, idOf (root), idOf (interrupt) })
    {
        SCOPED_TRACE (id);
        Vst::ParamValue value = 0.25;
        tresult result = kResultOk;
        EXPECT_NO_THROW (result = instance->controller->getParamValueByString (id, text, value));

        if (id >= ExpectedIdentity::midiCcParamIdBase)
            EXPECT_EQ (result, kResultFalse);
        else
            EXPECT_TRUE (value >= 0.0 && value <= 1.0) << value;
    }
}
