// Saved states as a project file damaged on disk can hand them to the built bundle through the
// SDK's interfaces.

#include "StateBytes.h"
#include "Vst3SdkInstanceTest.h"

#include <ostream>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace StateBytes;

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
