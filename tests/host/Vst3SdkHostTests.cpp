// One plug-in instance (component and controller) as a host drives it through the VST3 SDK's
// interfaces: buses, arrangements, parameters, MIDI mapping, units and saved state.

#include "ExpectedIdentity.h"
#include "StateBytes.h"
#include "Vst3SdkInstanceTest.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace StateBytes;
namespace SpeakerArr = Vst::SpeakerArr;

TEST_F (Vst3SdkHostInstance, ComponentNamesTheControllerClass)
{
    // Zero-filled so that any of the 16 bytes the component leaves unwritten shows up as a
    // mismatch, not as stack garbage.
    TUID controllerId {};
    ASSERT_EQ (instance->component->getControllerClassId (controllerId), kResultOk);

    // Compared as byte vectors so that a failure prints the bytes that differ; classIdBytes lays
    // out the four words the way the SDK does on this platform.
    const auto expected = classIdBytes (ExpectedIdentity::controllerClassWords);
    EXPECT_EQ (toBytes (controllerId), Bytes (expected.begin(), expected.end()));
}

TEST_F (Vst3SdkHostInstance, DeclaresOneBusOfEachKind)
{
    // One row of the expected bus table: the bus is looked up by media and direction at index 0,
    // and the remaining fields are checked against it.
    struct ExpectedBus
    {
        Vst::MediaType media;
        Vst::BusDirection direction;
        const char* name;
        int channels;
    };

    // Two stereo audio buses and two event buses of 16 channels each, one bus per media and
    // direction.
    const ExpectedBus buses[] {
        { Vst::kAudio, Vst::kInput, "Input", 2 },
        { Vst::kAudio, Vst::kOutput, "Output", 2 },
        { Vst::kEvent, Vst::kInput, "MIDI Input", 16 },
        { Vst::kEvent, Vst::kOutput, "MIDI Output", 16 },
    };

    // Each row checks that its media and direction has exactly one bus, and then the fields of
    // that bus at index 0.
    for (const auto& expected : buses)
    {
        // Adds the row's name to every failure inside this iteration, since the four rows run the
        // same assertions.
        SCOPED_TRACE (expected.name);
        EXPECT_EQ (instance->component->getBusCount (expected.media, expected.direction), 1);

        Vst::BusInfo info {};
        ASSERT_EQ (instance->component->getBusInfo (expected.media, expected.direction, 0, info), kResultTrue);
        EXPECT_EQ (info.mediaType, expected.media);
        EXPECT_EQ (info.direction, expected.direction);
        // Both sides are converted to UTF-16 strings, because info.name is a char16 array and the
        // expected name is ASCII.
        EXPECT_EQ (toUtf16 (info.name), toUtf16 (expected.name));
        EXPECT_EQ (info.channelCount, expected.channels);
        EXPECT_EQ (info.busType, Vst::kMain);
        // An exact match: any flag bit beyond kDefaultActive fails the test.
        EXPECT_EQ (info.flags, (uint32) Vst::BusInfo::kDefaultActive);
    }
}

// Index 0 is the only bus of each kind, so 1 (one past it) and -1 probe both sides of the valid
// range.
TEST_F (Vst3SdkHostInstance, BusBeyondTheTableIsRefusedAndEmptied)
{
    struct Request
    {
        Vst::MediaType media;
        Vst::BusDirection direction;
        int32 index;
    };

    const Request requests[] {
        { Vst::kEvent, Vst::kInput, 1 },
        { Vst::kEvent, Vst::kOutput, -1 },
        { Vst::kAudio, Vst::kOutput, 1 },
        { Vst::kAudio, Vst::kInput, -1 },
    };

    for (const auto& request : requests)
    {
        SCOPED_TRACE ("media " + std::to_string (request.media) + ", direction " + std::to_string (request.direction)
                      + ", index " + std::to_string (request.index));

        // The fields are filled with non-zero values first, so the checks below can tell a refusal
        // that clears BusInfo from one that leaves the caller's values in place.
        Vst::BusInfo info {};
        info.channelCount = 99;
        info.name[0] = u'?';
        info.flags = 7;

        EXPECT_EQ (instance->component->getBusInfo (request.media, request.direction, request.index, info), kResultFalse);
        EXPECT_EQ (info.channelCount, 0);
        EXPECT_EQ (info.name[0], 0);
        EXPECT_EQ (info.flags, 0u);
    }
}

// One case of the parameterised layout test: the input and output arrangements offered and whether
// the pair should be taken.
struct Arrangement
{
    const char* name;
    Vst::SpeakerArrangement input, output;
    bool accepted;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo (const Arrangement& arrangement, std::ostream* stream)
{
    *stream << arrangement.name;
}

class Vst3SdkHostArrangement : public Vst3SdkHostInstance,
                               public testing::WithParamInterface<Arrangement>
{
};

// Copied into locals because setBusArrangements takes non-const pointers to the arrangements.
TEST_P (Vst3SdkHostArrangement, OnlyMatchingMonoOrStereoIsAccepted)
{
    auto input = GetParam().input;
    auto output = GetParam().output;

    EXPECT_EQ (instance->processor->setBusArrangements (&input, 1, &output, 1),
               GetParam().accepted ? kResultTrue : kResultFalse);

    // Read back on both branches, so a refused request is also checked for the layout it leaves
    // behind.
    Vst::SpeakerArrangement currentInput = 0, currentOutput = 0;
    ASSERT_EQ (instance->processor->getBusArrangement (Vst::kInput, 0, currentInput), kResultTrue);
    ASSERT_EQ (instance->processor->getBusArrangement (Vst::kOutput, 0, currentOutput), kResultTrue);

    // Only an accepted request has to be adopted exactly; after a refusal the component may keep
    // any layout it supports.
    if (GetParam().accepted)
    {
        EXPECT_EQ (currentInput, input);
        EXPECT_EQ (currentOutput, output);
    }

    // Whatever the answer, the component is left in a layout it supports.
    EXPECT_EQ (currentInput, currentOutput);
    // Together with the equality above, this allows only mono-to-mono or stereo-to-stereo as the
    // resulting state.
    EXPECT_TRUE (currentOutput == SpeakerArr::kMono || currentOutput == SpeakerArr::kStereo);
}

// The generator turns each case's name into the test name, e.g.
// Layouts/Vst3SdkHostArrangement.OnlyMatchingMonoOrStereoIsAccepted/MonoToMono.
INSTANTIATE_TEST_SUITE_P (Layouts,
                          Vst3SdkHostArrangement,
                          testing::Values (Arrangement { "MonoToMono", SpeakerArr::kMono, SpeakerArr::kMono, true },
                                           Arrangement { "StereoToStereo", SpeakerArr::kStereo, SpeakerArr::kStereo, true },
                                           Arrangement { "MonoToStereo", SpeakerArr::kMono, SpeakerArr::kStereo, false },
                                           Arrangement { "StereoToMono", SpeakerArr::kStereo, SpeakerArr::kMono, false },
                                           Arrangement { "SurroundToSurround", SpeakerArr::k51, SpeakerArr::k51, false }),
                          [] (const testing::TestParamInfo<Arrangement>& paramInfo) { return std::string (paramInfo.param.name); });

TEST_F (Vst3SdkHostInstance, ProcessesSinglePrecisionWithoutTailOrLatency)
{
    EXPECT_EQ (instance->processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (instance->processor->canProcessSampleSize (Vst::kSample64), kResultFalse);
    // kNoTail and a latency of 0 mean a host adds no extra samples after the input ends and no
    // delay compensation.
    EXPECT_EQ (instance->processor->getTailSamples(), Vst::kNoTail);
    EXPECT_EQ (instance->processor->getLatencySamples(), 0u);
}

TEST_F (Vst3SdkHostInstance, ControllerListsTheFourParametersThenBypassThenMidiControllers)
{
    // 2085 is 5 + 16 × 130: the first five entries, then 130 controller parameters for each of 16
    // MIDI channels; index 2084 below is channel 15, controller 129.
    ASSERT_EQ (instance->controller->getParameterCount(), ExpectedIdentity::numParameters);
    EXPECT_EQ (ExpectedIdentity::numParameters, 2085);

    // Only the plug-in's own parameters are checked here; the MIDI controller entries are sampled
    // in the next test.
    for (int index = 0; index < ExpectedIdentity::numPluginParameters; ++index)
    {
        const auto& expected = ExpectedIdentity::parameters[(size_t) index];
        SCOPED_TRACE (expected.title);

        Vst::ParameterInfo info {};
        ASSERT_EQ (instance->controller->getParameterInfo (index, info), kResultTrue);
        EXPECT_EQ (info.id, expected.id);
        EXPECT_EQ (toUtf16 (info.title), toUtf16 (expected.title));
        EXPECT_EQ (toUtf16 (info.shortTitle), toUtf16 (expected.shortTitle));
        EXPECT_EQ (toUtf16 (info.units), u"");
        EXPECT_EQ (info.stepCount, expected.stepCount);
        // Compared exactly, since the default should reach the host unchanged.
        EXPECT_EQ (info.defaultNormalizedValue, (double) expected.defaultValue);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        EXPECT_EQ (info.flags, expected.flags);
        // A fresh instance must hold its defaults, not just advertise them in ParameterInfo.
        EXPECT_EQ (valueOf (*instance, info.id), (double) expected.defaultValue);
    }
}

TEST_F (Vst3SdkHostInstance, MidiControllerParametersAreNamedByChannelAndController)
{
    struct Expected
    {
        int index, channel, controller;
        const char16_t* title;
    };

    // The index is 5 + 130 × channel + controller; for example 5 + 130 + 64 = 199 is channel 1,
    // controller 64, and kAfterTouch (128) and kPitchBend (129) take the last two slots of each
    // channel.
    const Expected samples[] {
        { 5, 0, 0, u"MIDI CC 0|0" },
        { 5 + 130 + 64, 1, 64, u"MIDI CC 1|64" },
        { 5 + 130 * 9 + Vst::kAfterTouch, 9, Vst::kAfterTouch, u"MIDI CC 9|128" },
        { 2084, 15, Vst::kPitchBend, u"MIDI CC 15|129" },
    };

    for (const auto& expected : samples)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (instance->controller->getParameterInfo (expected.index, info), kResultTrue);
        EXPECT_EQ (toUtf16 (info.title), expected.title);
        EXPECT_EQ (info.id, ExpectedIdentity::midiCcParamId (expected.channel, expected.controller));
        EXPECT_EQ (toUtf16 (info.shortTitle), u"");
        EXPECT_EQ (toUtf16 (info.units), u"");
        EXPECT_EQ (info.stepCount, 0);
        EXPECT_EQ (info.defaultNormalizedValue, 0.0);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        EXPECT_EQ (info.flags, 0);
    }
}

TEST_F (Vst3SdkHostInstance, MidiMappingAssignsEveryControllerItsParameter)
{
    FUnknownPtr<Vst::IMidiMapping> mapping (instance->controller);
    ASSERT_NE (mapping.get(), nullptr);

    // Walks all 16 × 130 pairs; ASSERT stops at the first wrong id instead of reporting thousands
    // of failures.
    for (int channel = 0; channel < ExpectedIdentity::numMidiChannels; ++channel)
    {
        for (int controller = 0; controller < Vst::kCountCtrlNumber; ++controller)
        {
            Vst::ParamID id = Vst::kNoParamId;
            // Bus index 0, the only event input bus.
            ASSERT_EQ (mapping->getMidiControllerAssignment (0, (int16) channel, (Vst::CtrlNumber) controller, id), kResultTrue);
            ASSERT_EQ (id, ExpectedIdentity::midiCcParamId (channel, controller)) << "channel " << channel << ", controller " << controller;
        }
    }
}

// A host asking for a channel or controller outside MIDI's gets no parameter, not a read past the
// mapping's table.
TEST_F (Vst3SdkHostInstance, MidiMappingHasNoParameterOutsideTheMidiRange)
{
    FUnknownPtr<Vst::IMidiMapping> mapping (instance->controller);
    ASSERT_NE (mapping.get(), nullptr);

    // Each end of both valid ranges plus the int16 extremes, so a signed or unchecked index would
    // fall into one of these rows.
    const struct { int16 channel; Vst::CtrlNumber controller; } outside[] {
        { -1, 0 }, { ExpectedIdentity::numMidiChannels, 0 }, { INT16_MAX, 0 }, { INT16_MIN, 0 },
        { 0, -1 }, { 0, Vst::kCountCtrlNumber }, { 15, INT16_MAX }, { 0, INT16_MIN },
    };

    for (const auto& asked : outside)
    {
        // A sentinel value: the refusal must leave the caller's id untouched.
        Vst::ParamID id = 12345;
        EXPECT_EQ (mapping->getMidiControllerAssignment (0, asked.channel, asked.controller, id), kResultFalse)
            << "channel " << asked.channel << ", controller " << asked.controller;
        EXPECT_EQ (id, 12345u);
    }
}

TEST_F (Vst3SdkHostInstance, OneRootUnitWithOneUnnamedFactoryProgram)
{
    FUnknownPtr<Vst::IUnitInfo> units (instance->controller);
    ASSERT_NE (units.get(), nullptr);

    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultTrue);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (toUtf16 (unit.name), u"Root Unit");
    EXPECT_EQ ((std::uint32_t) unit.programListId, ExpectedIdentity::programListId);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ ((std::uint32_t) list.id, ExpectedIdentity::programListId);
    EXPECT_EQ (toUtf16 (list.name), u"Factory Presets");
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 programName {};
    // '?' ensures an empty result proves the plug-in wrote the terminator itself.
    programName[0] = u'?';
    ASSERT_EQ (units->getProgramName (list.id, 0, programName), kResultTrue);
    EXPECT_EQ (toUtf16 (programName), u"");
}

TEST_F (Vst3SdkHostInstance, FreshStateIsTheBlobFollowedByTheClientSuffix)
{
    // The client suffix is the trailing 60 bytes and carries bypass off, as a fresh instance has
    // it.
    EXPECT_EQ (instance->saveState(), concatenate (stateBlob (freshXml), clientSuffix (false)));
    EXPECT_EQ (clientSuffix (false).size(), 60u);
}

TEST_F (Vst3SdkHostInstance, SavedStateLoadsBack)
{
    // Kept so the instance can be returned to its defaults after the changed state.
    const auto fresh = instance->saveState();
    // ROOT 5 and SCALE_CLASS 3 are step values: on 11 and 6 steps they normalise to 5/11 ≈ 0.4545
    // and 3/6 = 0.5, as checked below.
    const auto changed = concatenate (stateBlob (xmlWithValues ({ { "INTERRUPT", "0.0" }, { "MODE", "1.0" }, { "ROOT", "5.0" }, { "SCALE_CLASS", "3.0" } })),
                                      clientSuffix (false));

    ASSERT_EQ (instance->loadState (changed), kResultTrue);
    EXPECT_DOUBLE_EQ (valueOf (*instance, idOf (mode)), 1.0);
    EXPECT_DOUBLE_EQ (valueOf (*instance, idOf (interrupt)), 0.0);
    EXPECT_NEAR (valueOf (*instance, idOf (root)), 5.0 / 11.0, 1.0e-6);
    EXPECT_NEAR (valueOf (*instance, idOf (scaleClass)), 3.0 / 6.0, 1.0e-6);
    // The round trip is byte-exact: saving right after loading returns exactly what was loaded.
    EXPECT_EQ (instance->saveState(), changed);

    // Loading the fresh bytes resets every plug-in parameter, not only those the changed state
    // touched.
    ASSERT_EQ (instance->loadState (fresh), kResultTrue);
    for (int index = 0; index < ExpectedIdentity::numPluginParameters; ++index)
        EXPECT_EQ (valueOf (*instance, idOf (index)), (double) ExpectedIdentity::parameters[(size_t) index].defaultValue);
    EXPECT_EQ (instance->saveState(), fresh);
}

TEST_F (Vst3SdkHostInstance, BypassTravelsInTheClientSuffix)
{
    // Only the suffix differs between the two loads, so any change in bypass comes from the suffix
    // alone.
    const auto blob = stateBlob (freshXml);

    ASSERT_EQ (instance->loadState (concatenate (blob, clientSuffix (true))), kResultTrue);
    EXPECT_DOUBLE_EQ (valueOf (*instance, ExpectedIdentity::bypassParamId), 1.0);
    EXPECT_EQ (instance->saveState(), concatenate (blob, clientSuffix (true)));

    ASSERT_EQ (instance->loadState (concatenate (blob, clientSuffix (false))), kResultTrue);
    EXPECT_DOUBLE_EQ (valueOf (*instance, ExpectedIdentity::bypassParamId), 0.0);
    EXPECT_EQ (instance->saveState(), concatenate (blob, clientSuffix (false)));
}

TEST_F (Vst3SdkHostInstance, BlobWithoutTheSuffixLoadsWhole)
{
    // Bypass is switched on first, so the second load shows what a blob without the suffix does to
    // it.
    ASSERT_EQ (instance->loadState (concatenate (stateBlob (freshXml), clientSuffix (true))), kResultTrue);
    ASSERT_EQ (instance->loadState (stateBlob (xmlWithValues ({ { "ROOT", "7.0" } }))), kResultTrue);

    EXPECT_NEAR (valueOf (*instance, idOf (root)), 7.0 / 11.0, 1.0e-6);
    // Bypass is still 1.0: a state that lacks the suffix leaves bypass as it was, while the blob's
    // ROOT still applies.
    EXPECT_DOUBLE_EQ (valueOf (*instance, ExpectedIdentity::bypassParamId), 1.0);
}

TEST_F (Vst3SdkHostInstance, ControllerKeepsNoStateOfItsOwn)
{
    auto stream = makeStream ({});
    // The state lives in the component; the controller neither writes to the stream nor takes a
    // state of its own.
    EXPECT_EQ (instance->controller->getState (stream), kNotImplemented);
    EXPECT_TRUE (readStream (*stream).empty());

    EXPECT_EQ (instance->controller->setState (makeStream (stateBlob (freshXml))), kNotImplemented);
}

TEST_F (Vst3SdkHostTest, InstancesCanBeCreatedReleasedAndCreatedAgain)
{
    // Each round builds an instance on the shared module and destroys it at the end of the loop
    // body, so the next round starts from a module that has already released one.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        Vst3Instance instance (getModule());
        ASSERT_TRUE (instance.isComplete());
        EXPECT_EQ (instance.controller->getParameterCount(), ExpectedIdentity::numParameters);
        // Every round saves the fresh state, so nothing from an earlier instance carries over.
        EXPECT_EQ (instance.saveState(), concatenate (stateBlob (freshXml), clientSuffix (false)));
    }
}

TEST_F (Vst3SdkHostTest, InstancesKeepTheirOwnParameters)
{
    // Both instances come from the same module and exist at the same time.
    Vst3Instance first (getModule());
    Vst3Instance second (getModule());
    ASSERT_TRUE (first.isComplete());
    ASSERT_TRUE (second.isComplete());

    ASSERT_EQ (first.loadState (stateBlob (xmlWithValues ({ { "ROOT", "9.0" } }))), kResultTrue);

    EXPECT_NEAR (valueOf (first, idOf (root)), 9.0 / 11.0, 1.0e-6);
    // The second instance keeps its fresh value of 0.0 and saves the fresh state, so ROOT is not
    // shared between instances.
    EXPECT_DOUBLE_EQ (valueOf (second, idOf (root)), 0.0);
    EXPECT_EQ (second.saveState(), concatenate (stateBlob (freshXml), clientSuffix (false)));
}
