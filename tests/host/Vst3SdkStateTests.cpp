// Saved states as a damaged or crafted project, or a careless host, hands them to the built bundle
// through the SDK's interfaces: damaged client suffixes, hostile XML, private trees and blobs at
// and past the limits the README gives, streams that deliver a state in pieces or fail part-way.
// Loads and saves run on a thread with a 256 KiB stack, as hosts load and save on worker threads.

#include "StateBytes.h"
#include "Vst3SdkInstanceTest.h"

#include <ostream>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace StateBytes;

namespace
{
    constexpr size_t workerStackBytes = 256 * 1024;

    // The limits the README gives: a blob as given and as the plug-in writes it back, elements
    // nested, the client's private tree.
    constexpr int maxBlobBytes = 16 * 1024, maxNestingDepth = 32, maxPrivateDataBytes = 4096, maxPrivateDataDepth = 32;

    // Before each load: every parameter away from what the states carry, bypass on.
    std::string xmlBefore() { return xmlWithValues ({ { "INTERRUPT", "0.0" }, { "MODE", "1.0" }, { "ROOT", "9.0" }, { "SCALE_CLASS", "4.0" } }); }
    std::string xmlInFront() { return xmlWithValues ({ { "ROOT", "5.0" }, { "SCALE_CLASS", "2.0" } }); }

    // xmlInFront with content a later version may add after the four elements.
    std::string xmlInFrontWith (const std::string& laterContent)
    {
        auto xml = xmlInFront();
        return xml.insert (xml.rfind ("</TonariumParams>"), laterContent);
    }

    std::string repeated (const std::string& text, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += text;

        return result;
    }

    // A chain of elements, as the plug-in writes it back.
    std::string nestedElements (int levels)
    {
        return repeated ("<a>", levels - 1) + "<a/>" + repeated ("</a>", levels - 1);
    }

    // A private tree whose root carries "Bypass" (off) and a chain of children, levels deep in all.
    Bytes privateTreeNested (int levels)
    {
        auto tree = privateTreeStart (false, 1);

        for (int level = 2; level <= levels; ++level)
            tree.insert (tree.end(), { 1, 1, 'c', 0, 0 }); // one child: type "c", no properties

        tree.push_back (0); // the deepest has no children
        return tree;
    }

    // The same root with a second property: arrays inside arrays, levels deep with the root.
    Bytes privateArraysNested (int levels)
    {
        auto tree = privateTreeStart (false, 2);
        appendText (tree, std::string ("A") + '\0');

        for (int level = 2; level < levels; ++level)
            tree.insert (tree.end(), { 1, 1, 7, 1, 1 }); // an array of one
        tree.insert (tree.end(), { 1, 1, 7, 0 });        // an empty array

        tree.push_back (0);
        return tree;
    }

    // The root with "Bypass" (off) and a text property making the tree the given size.
    Bytes privateTreeOfSize (int size)
    {
        const auto padding = size - 38;
        auto tree = privateTreeStart (false, 2);
        appendText (tree, std::string ("Pad") + '\0');
        tree.insert (tree.end(), { 2, (std::uint8_t) (padding + 2), (std::uint8_t) ((padding + 2) >> 8), 5 });
        appendText (tree, std::string ((size_t) padding, 'x') + '\0');
        tree.push_back (0);
        return tree;
    }

    Bytes withPrivateTree (const Bytes& tree)
    {
        return concatenate (stateBlob (xmlInFront()), suffixAround (tree, tree.size()));
    }
}

// One instance, loaded and saved on a worker thread with a small stack.
class Vst3SdkHostStateTest : public Vst3SdkHostInstance
{
protected:
    tresult loadOnWorker (const Bytes& state)
    {
        tresult result = kInternalError;
        runWithStackSize (workerStackBytes, [&] { result = instance->loadState (state); });
        return result;
    }

    Bytes saveOnWorker()
    {
        Bytes saved;
        runWithStackSize (workerStackBytes, [&] { saved = instance->saveState(); });
        return saved;
    }

    // Every parameter as the blob in front or the state before the load left it, and bypass.
    void expectValues (bool blobLoaded, bool bypassed)
    {
        struct Expected
        {
            double mode, interrupt, root, scaleClass;
        };

        const auto expected = blobLoaded ? Expected { 0.0, 1.0, 5.0 / 11.0, 2.0 / 6.0 }
                                         : Expected { 1.0, 0.0, 9.0 / 11.0, 4.0 / 6.0 };

        EXPECT_DOUBLE_EQ (valueOf (*instance, idOf (mode)), expected.mode);
        EXPECT_DOUBLE_EQ (valueOf (*instance, idOf (interrupt)), expected.interrupt);
        EXPECT_NEAR (valueOf (*instance, idOf (root)), expected.root, 1.0e-6);
        EXPECT_NEAR (valueOf (*instance, idOf (scaleClass)), expected.scaleClass, 1.0e-6);
        EXPECT_DOUBLE_EQ (valueOf (*instance, ExpectedIdentity::bypassParamId), bypassed ? 1.0 : 0.0);
    }
};

// A state as a project file damaged on disk or crafted can hold. Nothing outside the data is read;
// private data that doesn't fit or breaks a limit is ignored and the blob in front of it loads by
// its own rules; a blob the framework can't read safely is refused like any unreadable one.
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

class Vst3SdkHostDamagedState : public Vst3SdkHostStateTest,
                                public testing::WithParamInterface<DamagedState>
{
public:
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

    static std::vector<DamagedState> hostileCases()
    {
        const auto refused = [] (std::string name, const std::string& xml) { return DamagedState { std::move (name), stateBlob (xml), false, true }; };
        const auto pastTheLimit = [] (int padding) { return xmlInFrontWith ("<Later pad=\"" + std::string ((size_t) padding, 'x') + "\"/>"); };
        const auto unknownAttributes = [] (int count)
        {
            std::string attributes;

            for (int i = 0; i < count; ++i)
                attributes += " a" + std::to_string (i) + "=\"\"";

            return xmlInFrontWith ("<Later" + attributes + "/>");
        };

        return {
            refused ("SelfReferencingEntity", "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><a v=\"&a;\"/>"),
            refused ("DoublingEntity", "<!DOCTYPE x [<!ENTITY a \"ab;c&d\">]><a v=\"&a;\"/>"),
            refused ("DocumentTypeBeforeAReadableState", "<!DOCTYPE TonariumParams>" + xmlInFront().substr (xmlInFront().find ('<', 1))),
            refused ("CharacterReferenceCutOff", "<a>&#x"),
            refused ("CharacterReferenceBeyondUnicode", xmlInFrontWith ("<Later v=\"&#x110000;\"/>")),
            refused ("NestingOneTooDeep", xmlInFrontWith (nestedElements (maxNestingDepth))),
            refused ("Unclosed1600Levels", "<TonariumParams>" + repeated ("<a>", 1600)),
            refused ("OneByteOverTheSize", pastTheLimit (maxBlobBytes + 1 - (int) stateBlob (pastTheLimit (0)).size())),
            refused ("FortyThousandUnknownAttributes", unknownAttributes (40000)),
            refused ("WrittenBackPastTheSize", xmlInFrontWith ("<Later v=\"" + std::string (4500, '>') + "\"/>")),
            refused ("BinaryDataOfNegativeSize", "<TonariumParams base64:x=\"-1.A\"/>"),
            refused ("BinaryDataOfAGigabyte", "<TonariumParams base64:x=\"1000000000.A\"/>"),
            { "PrivateTree2300Levels", withPrivateTree (privateTreeNested (2300)), true, true },
            { "PrivateTreeOneLevelTooDeep", withPrivateTree (privateTreeNested (maxPrivateDataDepth + 1)), true, true },
            { "PrivateTreeAtTheDepth", withPrivateTree (privateTreeNested (maxPrivateDataDepth)), true, false },
            { "PrivateArraysOneLevelTooDeep", withPrivateTree (privateArraysNested (maxPrivateDataDepth + 1)), true, true },
            { "PrivateArraysAtTheDepth", withPrivateTree (privateArraysNested (maxPrivateDataDepth)), true, false },
            { "PrivateTreeOneByteOverTheSize", withPrivateTree (privateTreeOfSize (maxPrivateDataBytes + 1)), true, true },
            { "PrivateTreeAtTheSize", withPrivateTree (privateTreeOfSize (maxPrivateDataBytes)), true, false },
        };
    }
};

TEST_P (Vst3SdkHostDamagedState, LoadsTheIntactBlobAndNothingElse)
{
    ASSERT_EQ (loadOnWorker (concatenate (stateBlob (xmlBefore()), clientSuffix (true))), kResultOk);

    EXPECT_EQ (loadOnWorker (GetParam().state), kResultOk);
    expectValues (GetParam().blobLoads, GetParam().bypassedAfter);

    // The instance goes on saving a whole state.
    EXPECT_EQ (saveOnWorker(),
               concatenate (stateBlob (GetParam().blobLoads ? xmlInFront() : xmlBefore()), clientSuffix (GetParam().bypassedAfter)));
}

INSTANTIATE_TEST_SUITE_P (Suffixes,
                          Vst3SdkHostDamagedState,
                          testing::ValuesIn (Vst3SdkHostDamagedState::cases()),
                          [] (const testing::TestParamInfo<DamagedState>& paramInfo) { return paramInfo.param.name; });

INSTANTIATE_TEST_SUITE_P (Hostile,
                          Vst3SdkHostDamagedState,
                          testing::ValuesIn (Vst3SdkHostDamagedState::hostileCases()),
                          [] (const testing::TestParamInfo<DamagedState>& paramInfo) { return paramInfo.param.name; });


// The largest states within the limits, with content a later version may add, and every kind of
// character the plug-in writes: they load and are written again as they came.
struct AcceptedState
{
    std::string name;
    std::string xml;
};

void PrintTo (const AcceptedState& accepted, std::ostream* stream)
{
    *stream << accepted.name;
}

class Vst3SdkHostAcceptedState : public Vst3SdkHostStateTest,
                                 public testing::WithParamInterface<AcceptedState>
{
};

TEST_P (Vst3SdkHostAcceptedState, LoadsAndIsWrittenAgainAsItCame)
{
    ASSERT_EQ (loadOnWorker (concatenate (stateBlob (xmlBefore()), clientSuffix (true))), kResultOk);

    const auto state = concatenate (stateBlob (GetParam().xml), clientSuffix (false));
    EXPECT_EQ (loadOnWorker (state), kResultOk);
    expectValues (true, false);
    EXPECT_EQ (saveOnWorker(), state);
}

INSTANTIATE_TEST_SUITE_P (Limits,
                          Vst3SdkHostAcceptedState,
                          testing::Values (AcceptedState { "NestedToTheDepth", xmlInFrontWith (nestedElements (maxNestingDepth - 1)) },
                                           AcceptedState { "NearTheSize", xmlInFrontWith ("<Later pad=\"" + std::string ((size_t) maxBlobBytes - 300, 'x') + "\"/>") },
                                           AcceptedState { "EveryKindOfCharacter",
                                                           xmlInFrontWith ("<Later text=\"&#1;&#9;&#10;&#13;&amp;&lt;&gt;&quot;' &#127;&#233;&#8364;&#119070;\" "
                                                                           "base64:data=\"5.1gTIAz.\"/>") }),
                          [] (const testing::TestParamInfo<AcceptedState>& paramInfo) { return paramInfo.param.name; });

// A host's stream that hands a state over in pieces, with or without telling its size, or fails
// part-way: the state arrives whole, or nothing changes and the host hears so.
struct StreamCase
{
    std::string name;
    HostStream::Habits habits;
    tresult expected;
};

void PrintTo (const StreamCase& streamCase, std::ostream* stream)
{
    *stream << streamCase.name;
}

class Vst3SdkHostStream : public Vst3SdkHostStateTest,
                          public testing::WithParamInterface<StreamCase>
{
public:
    static Bytes state() { return concatenate (stateBlob (xmlInFront()), clientSuffix (false)); }

    static std::vector<StreamCase> cases()
    {
        const auto inPieces = [] (bool sizeable, Steinberg::int32 size)
        {
            HostStream::Habits habits;
            habits.sizeable = sizeable;
            habits.bytesPerRead = [size] (Steinberg::int32) { return size; };
            return habits;
        };
        const auto failingFrom = [&] (bool sizeable, std::int64_t position)
        {
            auto habits = inPieces (sizeable, 100);
            habits.readsFailFrom = position;
            return habits;
        };
        auto endAnsweredFalse = inPieces (false, 4096);
        endAnsweredFalse.endAnswersFalse = true;
        const auto inTheSuffix = (std::int64_t) stateBlob (xmlInFront()).size() + 20;

        return {
            { "SizeableOneByteAtATime", inPieces (true, 1), kResultOk },
            { "SizeableSevenBytesAtATime", inPieces (true, 7), kResultOk },
            { "PlainFiveBytesAtATime", inPieces (false, 5), kResultOk },
            { "PlainEndAnsweredFalse", endAnsweredFalse, kResultOk },
            { "SizeableReadErrorInTheBlob", failingFrom (true, 150), kResultFalse },
            { "SizeableReadErrorInTheSuffix", failingFrom (true, inTheSuffix), kResultFalse },
            { "PlainReadErrorInTheSuffix", failingFrom (false, inTheSuffix), kResultFalse },
            { "PlainReadErrorAtOnce", failingFrom (false, 0), kResultFalse },
        };
    }
};

TEST_P (Vst3SdkHostStream, DeliversTheStateWholeOrNotAtAll)
{
    ASSERT_EQ (loadOnWorker (concatenate (stateBlob (xmlBefore()), clientSuffix (true))), kResultOk);

    tresult result = kInternalError;
    runWithStackSize (workerStackBytes, [&]
                      {
                          result = instance->component->setState (HostStream::make (state(), GetParam().habits));
                          instance->controller->setComponentState (makeStream (state())); // the controller follows
                      });

    EXPECT_EQ (result, GetParam().expected);
    const auto loaded = GetParam().expected == kResultOk;
    expectValues (loaded, ! loaded);
    EXPECT_EQ (saveOnWorker(), concatenate (stateBlob (loaded ? xmlInFront() : xmlBefore()), clientSuffix (! loaded)));
}

INSTANTIATE_TEST_SUITE_P (Reads,
                          Vst3SdkHostStream,
                          testing::ValuesIn (Vst3SdkHostStream::cases()),
                          [] (const testing::TestParamInfo<StreamCase>& paramInfo) { return paramInfo.param.name; });

// A save into a stream that fails or stops short part-way is reported as failed; the next save
// into a sound stream is whole.
TEST_F (Vst3SdkHostStateTest, FailedOrShortWritesAreReported)
{
    const auto whole = concatenate (stateBlob (freshXml), clientSuffix (false));

    for (const auto& [writesFailFrom, shortWritesAnswerOk] : { std::pair { 100, false }, std::pair { 100, true }, std::pair { 0, false } })
    {
        SCOPED_TRACE ("writes stop at " + std::to_string (writesFailFrom) + (shortWritesAnswerOk ? ", answering ok" : ", failing"));

        HostStream::Habits habits;
        habits.writesFailFrom = writesFailFrom;
        habits.shortWritesAnswerOk = shortWritesAnswerOk;
        const auto stream = HostStream::make ({}, habits);

        tresult result = kInternalError;
        runWithStackSize (workerStackBytes, [&] { result = instance->component->getState (stream); });
        EXPECT_EQ (result, kResultFalse);
        EXPECT_EQ (stream->getContents(), Bytes (whole.begin(), whole.begin() + writesFailFrom));
        EXPECT_EQ (saveOnWorker(), whole);
    }
}
