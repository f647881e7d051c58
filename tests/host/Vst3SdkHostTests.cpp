// One plug-in instance (component and controller) as a host drives it through the VST3 SDK's
// interfaces: buses, arrangements, parameters, MIDI mapping, units and saved state.

#include "ExpectedIdentity.h"
#include "Vst3SdkHost.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
namespace SpeakerArr = Vst::SpeakerArr;

namespace
{
    const std::string freshStateXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonariumParams>"
                                      "<PARAM id=\"INTERRUPT\" value=\"1.0\"/><PARAM id=\"MODE\" value=\"0.0\"/>"
                                      "<PARAM id=\"ROOT\" value=\"0.0\"/><PARAM id=\"SCALE_CLASS\" value=\"1.0\"/>"
                                      "</TonariumParams>";

    void appendLittleEndian (Bytes& bytes, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    void appendText (Bytes& bytes, const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
    }

    // The framework's state blob: magic, length, single-line XML, one zero byte.
    Bytes stateBlob (const std::string& xml)
    {
        Bytes blob;
        appendText (blob, "VC2!");
        appendLittleEndian (blob, xml.size(), 4);
        appendText (blob, xml);
        blob.push_back (0);
        return blob;
    }

    // The VST3 client's private value tree: the bypass state.
    Bytes privateTree (bool bypassed)
    {
        Bytes tree;
        appendText (tree, std::string ("JUCEPrivateData") + '\0');
        tree.insert (tree.end(), { 1, 1 }); // one property
        appendText (tree, std::string ("Bypass") + '\0');
        tree.insert (tree.end(), { 1, 1, (std::uint8_t) (bypassed ? 2 : 3) });
        tree.push_back (0); // no children
        return tree;
    }

    // What the client adds after the blob around its private tree, with the size field as given.
    Bytes suffixAround (const Bytes& tree, std::uint64_t sizeField)
    {
        Bytes suffix;
        appendLittleEndian (suffix, 0, 8);
        suffix.insert (suffix.end(), tree.begin(), tree.end());
        appendLittleEndian (suffix, sizeField, 8);
        appendText (suffix, "JUCEPrivateData");
        return suffix;
    }

    Bytes clientSuffix (bool bypassed)
    {
        return suffixAround (privateTree (bypassed), 29);
    }

    Bytes concatenate (Bytes first, const Bytes& second)
    {
        first.insert (first.end(), second.begin(), second.end());
        return first;
    }

    // The fresh XML with some parameters' values replaced by others of the same length.
    std::string xmlWithValues (std::initializer_list<std::pair<std::string, std::string>> values)
    {
        auto xml = freshStateXml;

        for (const auto& [id, value] : values)
        {
            const auto key = "id=\"" + id + "\" value=\"";
            const auto at = xml.find (key);

            if (at != std::string::npos)
                xml.replace (at + key.size(), value.size(), value);
        }

        return xml;
    }

    double valueOf (Vst3Instance& instance, std::uint32_t id)
    {
        return instance.controller->getParamNormalized (id);
    }

    std::uint32_t idOf (int parameterIndex)
    {
        return ExpectedIdentity::parameters[(size_t) parameterIndex].id;
    }

    enum ParameterIndex { mode, interrupt, root, scaleClass, bypass };
}

class Vst3SdkHostInstance : public Vst3SdkHostTest
{
protected:
    void SetUp() override
    {
        Vst3SdkHostTest::SetUp();
        instance = std::make_unique<Vst3Instance> (getModule());
        ASSERT_TRUE (instance->isComplete());
    }

    void TearDown() override { instance.reset(); }

    std::unique_ptr<Vst3Instance> instance;
};

TEST_F (Vst3SdkHostInstance, ComponentNamesTheControllerClass)
{
    TUID controllerId {};
    ASSERT_EQ (instance->component->getControllerClassId (controllerId), kResultOk);

    const auto expected = classIdBytes (ExpectedIdentity::controllerClassWords);
    EXPECT_EQ (toBytes (controllerId), Bytes (expected.begin(), expected.end()));
}

TEST_F (Vst3SdkHostInstance, DeclaresOneBusOfEachKind)
{
    struct ExpectedBus
    {
        Vst::MediaType media;
        Vst::BusDirection direction;
        const char* name;
        int channels;
    };

    const ExpectedBus buses[] {
        { Vst::kAudio, Vst::kInput, "Input", 2 },
        { Vst::kAudio, Vst::kOutput, "Output", 2 },
        { Vst::kEvent, Vst::kInput, "MIDI Input", 16 },
        { Vst::kEvent, Vst::kOutput, "MIDI Output", 16 },
    };

    for (const auto& expected : buses)
    {
        SCOPED_TRACE (expected.name);
        EXPECT_EQ (instance->component->getBusCount (expected.media, expected.direction), 1);

        Vst::BusInfo info {};
        ASSERT_EQ (instance->component->getBusInfo (expected.media, expected.direction, 0, info), kResultTrue);
        EXPECT_EQ (info.mediaType, expected.media);
        EXPECT_EQ (info.direction, expected.direction);
        EXPECT_EQ (toUtf16 (info.name), toUtf16 (expected.name));
        EXPECT_EQ (info.channelCount, expected.channels);
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_EQ (info.flags, (uint32) Vst::BusInfo::kDefaultActive);
    }
}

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

struct Arrangement
{
    const char* name;
    Vst::SpeakerArrangement input, output;
    bool accepted;
};

void PrintTo (const Arrangement& arrangement, std::ostream* stream)
{
    *stream << arrangement.name;
}

class Vst3SdkHostArrangement : public Vst3SdkHostInstance,
                               public testing::WithParamInterface<Arrangement>
{
};

TEST_P (Vst3SdkHostArrangement, OnlyMatchingMonoOrStereoIsAccepted)
{
    auto input = GetParam().input;
    auto output = GetParam().output;

    EXPECT_EQ (instance->processor->setBusArrangements (&input, 1, &output, 1),
               GetParam().accepted ? kResultTrue : kResultFalse);

    Vst::SpeakerArrangement currentInput = 0, currentOutput = 0;
    ASSERT_EQ (instance->processor->getBusArrangement (Vst::kInput, 0, currentInput), kResultTrue);
    ASSERT_EQ (instance->processor->getBusArrangement (Vst::kOutput, 0, currentOutput), kResultTrue);

    if (GetParam().accepted)
    {
        EXPECT_EQ (currentInput, input);
        EXPECT_EQ (currentOutput, output);
    }

    // Whatever the answer, the component is left in a layout it supports.
    EXPECT_EQ (currentInput, currentOutput);
    EXPECT_TRUE (currentOutput == SpeakerArr::kMono || currentOutput == SpeakerArr::kStereo);
}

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
    EXPECT_EQ (instance->processor->getTailSamples(), Vst::kNoTail);
    EXPECT_EQ (instance->processor->getLatencySamples(), 0u);
}

TEST_F (Vst3SdkHostInstance, ControllerListsTheFourParametersThenBypassThenMidiControllers)
{
    ASSERT_EQ (instance->controller->getParameterCount(), ExpectedIdentity::numParameters);
    EXPECT_EQ (ExpectedIdentity::numParameters, 2085);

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
        EXPECT_EQ (info.defaultNormalizedValue, (double) expected.defaultValue);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        EXPECT_EQ (info.flags, expected.flags);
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

    for (int channel = 0; channel < ExpectedIdentity::numMidiChannels; ++channel)
    {
        for (int controller = 0; controller < Vst::kCountCtrlNumber; ++controller)
        {
            Vst::ParamID id = Vst::kNoParamId;
            ASSERT_EQ (mapping->getMidiControllerAssignment (0, (int16) channel, (Vst::CtrlNumber) controller, id), kResultTrue);
            ASSERT_EQ (id, ExpectedIdentity::midiCcParamId (channel, controller)) << "channel " << channel << ", controller " << controller;
        }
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
    programName[0] = u'?';
    ASSERT_EQ (units->getProgramName (list.id, 0, programName), kResultTrue);
    EXPECT_EQ (toUtf16 (programName), u"");
}

TEST_F (Vst3SdkHostInstance, FreshStateIsTheBlobFollowedByTheClientSuffix)
{
    EXPECT_EQ (instance->saveState(), concatenate (stateBlob (freshStateXml), clientSuffix (false)));
    EXPECT_EQ (clientSuffix (false).size(), 60u);
}

TEST_F (Vst3SdkHostInstance, SavedStateLoadsBack)
{
    const auto fresh = instance->saveState();
    const auto changed = concatenate (stateBlob (xmlWithValues ({ { "INTERRUPT", "0.0" }, { "MODE", "1.0" }, { "ROOT", "5.0" }, { "SCALE_CLASS", "3.0" } })),
                                      clientSuffix (false));

    ASSERT_EQ (instance->loadState (changed), kResultTrue);
    EXPECT_DOUBLE_EQ (valueOf (*instance, idOf (mode)), 1.0);
    EXPECT_DOUBLE_EQ (valueOf (*instance, idOf (interrupt)), 0.0);
    EXPECT_NEAR (valueOf (*instance, idOf (root)), 5.0 / 11.0, 1.0e-6);
    EXPECT_NEAR (valueOf (*instance, idOf (scaleClass)), 3.0 / 6.0, 1.0e-6);
    EXPECT_EQ (instance->saveState(), changed);

    ASSERT_EQ (instance->loadState (fresh), kResultTrue);
    for (int index = 0; index < ExpectedIdentity::numPluginParameters; ++index)
        EXPECT_EQ (valueOf (*instance, idOf (index)), (double) ExpectedIdentity::parameters[(size_t) index].defaultValue);
    EXPECT_EQ (instance->saveState(), fresh);
}

TEST_F (Vst3SdkHostInstance, BypassTravelsInTheClientSuffix)
{
    const auto blob = stateBlob (freshStateXml);

    ASSERT_EQ (instance->loadState (concatenate (blob, clientSuffix (true))), kResultTrue);
    EXPECT_DOUBLE_EQ (valueOf (*instance, ExpectedIdentity::bypassParamId), 1.0);
    EXPECT_EQ (instance->saveState(), concatenate (blob, clientSuffix (true)));

    ASSERT_EQ (instance->loadState (concatenate (blob, clientSuffix (false))), kResultTrue);
    EXPECT_DOUBLE_EQ (valueOf (*instance, ExpectedIdentity::bypassParamId), 0.0);
    EXPECT_EQ (instance->saveState(), concatenate (blob, clientSuffix (false)));
}

TEST_F (Vst3SdkHostInstance, BlobWithoutTheSuffixLoadsWhole)
{
    ASSERT_EQ (instance->loadState (concatenate (stateBlob (freshStateXml), clientSuffix (true))), kResultTrue);
    ASSERT_EQ (instance->loadState (stateBlob (xmlWithValues ({ { "ROOT", "7.0" } }))), kResultTrue);

    EXPECT_NEAR (valueOf (*instance, idOf (root)), 7.0 / 11.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (valueOf (*instance, ExpectedIdentity::bypassParamId), 1.0);
}

TEST_F (Vst3SdkHostInstance, ControllerKeepsNoStateOfItsOwn)
{
    auto stream = makeStream ({});
    EXPECT_EQ (instance->controller->getState (stream), kNotImplemented);
    EXPECT_TRUE (readStream (*stream).empty());

    EXPECT_EQ (instance->controller->setState (makeStream (stateBlob (freshStateXml))), kNotImplemented);
}

TEST_F (Vst3SdkHostTest, InstancesCanBeCreatedReleasedAndCreatedAgain)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        Vst3Instance instance (getModule());
        ASSERT_TRUE (instance.isComplete());
        EXPECT_EQ (instance.controller->getParameterCount(), ExpectedIdentity::numParameters);
        EXPECT_EQ (instance.saveState(), concatenate (stateBlob (freshStateXml), clientSuffix (false)));
    }
}

TEST_F (Vst3SdkHostTest, InstancesKeepTheirOwnParameters)
{
    Vst3Instance first (getModule());
    Vst3Instance second (getModule());
    ASSERT_TRUE (first.isComplete());
    ASSERT_TRUE (second.isComplete());

    ASSERT_EQ (first.loadState (stateBlob (xmlWithValues ({ { "ROOT", "9.0" } }))), kResultTrue);

    EXPECT_NEAR (valueOf (first, idOf (root)), 9.0 / 11.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (valueOf (second, idOf (root)), 0.0);
    EXPECT_EQ (second.saveState(), concatenate (stateBlob (freshStateXml), clientSuffix (false)));
}

// A state whose client suffix is damaged, as a project file damaged on disk can hold. Nothing
// outside the data is read; private data that doesn't fit is ignored and the blob in front of it
// loads by its own rules.
struct DamagedState
{
    std::string name;
    Bytes state;
    bool blobLoads, bypassedAfter;
};

void PrintTo (const DamagedState& damaged, std::ostream* stream)
{
    *stream << damaged.name;
}

class Vst3SdkHostDamagedState : public Vst3SdkHostInstance,
                                public testing::WithParamInterface<DamagedState>
{
public:
    // Before the load: every parameter away from what the damaged states carry, bypass on.
    static std::string xmlBefore() { return xmlWithValues ({ { "INTERRUPT", "0.0" }, { "MODE", "1.0" }, { "ROOT", "9.0" }, { "SCALE_CLASS", "4.0" } }); }
    static std::string xmlInFront() { return xmlWithValues ({ { "ROOT", "5.0" }, { "SCALE_CLASS", "2.0" } }); }

    static std::vector<DamagedState> cases()
    {
        const auto blob = stateBlob (xmlInFront());
        auto damagedBlob = blob;
        damagedBlob[0] = 'X';

        const auto tree = privateTree (false);
        const auto withSize = [&] (std::uint64_t sizeField) { return concatenate (blob, suffixAround (tree, sizeField)); };
        const auto withTree = [&] (std::initializer_list<Bytes> parts)
        {
            Bytes garbled;
            appendText (garbled, std::string ("JUCEPrivateData") + '\0');
            for (const auto& part : parts)
                garbled.insert (garbled.end(), part.begin(), part.end());
            return concatenate (blob, suffixAround (garbled, garbled.size()));
        };
        const Bytes largestCount { 4, 0xff, 0xff, 0xff, 0x7f }, mostNegativeCount { 0x84, 0, 0, 0, 0x80 };
        const Bytes oneProperty { 1, 1 }, twoProperties { 1, 2 }, otherName { 'O', 't', 'h', 'e', 'r', 0 }, emptyBinary { 1, 1, 8 };
        Bytes marker;
        appendText (marker, "JUCEPrivateData");

        return {
            { "SizeZero", withSize (0), true, true },
            { "SizeExact", withSize (tree.size()), true, false },
            { "SizeOneTooMany", withSize (tree.size() + 1), true, false },
            { "Size1000", withSize (1000), true, true },
            { "Size1GiB", withSize (1ull << 30), true, true },
            { "Size2To63", withSize (1ull << 63), true, true },
            { "SizeAllOnes", withSize (~0ull), true, true },
            { "MarkerOnly", marker, false, true },
            { "MarkerAfterSevenBytes", concatenate ({ 29, 0, 0, 0, 0, 0, 0 }, marker), false, true },
            { "DamagedBlobSizeExact", concatenate (damagedBlob, suffixAround (tree, tree.size())), false, false },
            { "DamagedBlobSize1GiB", concatenate (damagedBlob, suffixAround (tree, 1ull << 30)), false, true },
            { "TreePropertyCountPastTheData", withTree ({ largestCount }), true, false },
            { "TreeMostNegativePropertyCount", withTree ({ mostNegativeCount }), true, false },
            { "TreeChildCountPastTheData", withTree ({ { 0 }, largestCount }), true, false },
            { "TreeArrayLengthPastTheData", withTree ({ oneProperty, otherName, { 1, 5, 7 }, largestCount }), true, false },
            { "TreeBinaryLengthPastTheData", withTree ({ oneProperty, otherName, largestCount, { 8 } }), true, false },
            { "TreeSamePropertyTwiceEmpty", withTree ({ twoProperties, otherName, emptyBinary, otherName, emptyBinary }), true, false },
        };
    }
};

TEST_P (Vst3SdkHostDamagedState, LoadsTheIntactBlobAndNothingElse)
{
    ASSERT_EQ (instance->loadState (concatenate (stateBlob (xmlBefore()), clientSuffix (true))), kResultOk);

    EXPECT_EQ (instance->loadState (GetParam().state), kResultOk);

    struct Expected
    {
        double mode, interrupt, root, scaleClass;
    };

    const auto expected = GetParam().blobLoads ? Expected { 0.0, 1.0, 5.0 / 11.0, 2.0 / 6.0 }
                                               : Expected { 1.0, 0.0, 9.0 / 11.0, 4.0 / 6.0 };

    EXPECT_DOUBLE_EQ (valueOf (*instance, idOf (mode)), expected.mode);
    EXPECT_DOUBLE_EQ (valueOf (*instance, idOf (interrupt)), expected.interrupt);
    EXPECT_NEAR (valueOf (*instance, idOf (root)), expected.root, 1.0e-6);
    EXPECT_NEAR (valueOf (*instance, idOf (scaleClass)), expected.scaleClass, 1.0e-6);
    EXPECT_DOUBLE_EQ (valueOf (*instance, ExpectedIdentity::bypassParamId), GetParam().bypassedAfter ? 1.0 : 0.0);

    // The instance goes on saving a whole state.
    EXPECT_EQ (instance->saveState(),
               concatenate (stateBlob (GetParam().blobLoads ? xmlInFront() : xmlBefore()), clientSuffix (GetParam().bypassedAfter)));
}

INSTANTIATE_TEST_SUITE_P (Suffixes,
                          Vst3SdkHostDamagedState,
                          testing::ValuesIn (Vst3SdkHostDamagedState::cases()),
                          [] (const testing::TestParamInfo<DamagedState>& paramInfo) { return paramInfo.param.name; });
