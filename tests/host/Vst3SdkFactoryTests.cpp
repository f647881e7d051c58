// The module's entry points and factory as a host sees them through the VST3 SDK's interfaces.

#include "ExpectedIdentity.h"
#include "Vst3SdkHost.h"

#include <pluginterfaces/base/iplugincompatibility.h>

#include <cstring>
#include <ostream>
#include <string>

using namespace Steinberg;

namespace
{
    // One class the factory should list: its position in the factory, its id both as four words
    // and as the bytes the factory hands out, and the category strings it should report.
    struct ExpectedClass
    {
        int index;
        std::array<std::uint32_t, 4> words;
        std::array<std::uint8_t, 16> bytes; // as the factory hands them out on Linux: each word big-endian
        const char* category;
        const char* subCategories;
    };

    // The three rows are the audio module, its controller and the compatibility class, in the
    // order getClassInfo numbers them.
    const ExpectedClass expectedClasses[] {
        { 0, ExpectedIdentity::componentClassWords,
          { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4D, 0x61, 0x6E, 0x75, 0x58, 0x70, 0x35, 0x69 },
          "Audio Module Class", "Fx" },
        { 1, ExpectedIdentity::controllerClassWords,
          { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x4D, 0x61, 0x6E, 0x75, 0x58, 0x70, 0x35, 0x69 },
          "Component Controller Class", "Fx" },
        { 2, ExpectedIdentity::compatibilityClassWords,
          { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 0x4D, 0x61, 0x6E, 0x75, 0x58, 0x70, 0x35, 0x69 },
          "Plugin Compatibility Class", "" },
    };

    // gtest calls this to print a test parameter, so failure messages name the class only by its
    // category.
    void PrintTo (const ExpectedClass& expected, std::ostream* stream)
    {
        *stream << expected.category;
    }

    // Turns the expected id into the same Bytes type that toBytes yields, so the two compare and
    // print alike.
    Bytes asBytes (const std::array<std::uint8_t, 16>& id)
    {
        return { id.begin(), id.end() };
    }

    // The fields every form of class information has; names are compared as UTF-16, since
    // the Unicode form carries them so.
    template <typename Info>
    void expectBasicClassInfo (const Info& info, const ExpectedClass& expected)
    {
        EXPECT_EQ (toBytes (info.cid), asBytes (expected.bytes));
        // 0x7FFFFFFF is the SDK's kManyInstances cardinality, expected of every class.
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_EQ (toUtf16 (info.name), toUtf16 (ExpectedIdentity::pluginName));
    }

    // Only PClassInfo2 and PClassInfoW have these fields, so the plain PClassInfo is checked
    // without this function.
    template <typename Info>
    void expectFullClassInfo (const Info& info, const ExpectedClass& expected)
    {
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, expected.subCategories);
        EXPECT_EQ (toUtf16 (info.vendor), toUtf16 (ExpectedIdentity::vendor));
        EXPECT_EQ (toUtf16 (info.version), toUtf16 (ExpectedIdentity::version));
        EXPECT_EQ (toUtf16 (info.sdkVersion), toUtf16 (ExpectedIdentity::sdkVersion));
    }

    // A class id in the form the factory takes it.
    struct ClassId
    {
        // TUID is a plain 16-byte char array that the factory takes by pointer, so the bytes are
        // copied into one this struct owns.
        explicit ClassId (const std::array<std::uint8_t, 16>& bytes) { std::memcpy (id, bytes.data(), sizeof (TUID)); }
        TUID id {};
    };

    template <typename Interface>
    bool factoryOffers (IPluginFactory& factory)
    {
        // FUnknownPtr queries the factory for the interface and is null when the query is refused.
        return FUnknownPtr<Interface> (&factory) != nullptr;
    }
}

TEST_F (Vst3SdkHostTest, ModuleEntryAndExitAreCountedInPairs)
{
    // The environment already entered once; a second pair must leave the module usable.
    EXPECT_TRUE (getModule().enter());
    EXPECT_TRUE (getModule().exit());
    // A factory call after the extra pair shows that the module still answers.
    EXPECT_EQ (getModule().getFactory().countClasses(), 3);
}

TEST_F (Vst3SdkHostTest, EveryCallForTheFactoryMakesANewOneHeldOnce)
{
    // Each call to GetPluginFactory must return a new object, apart from the one the module keeps.
    auto* factory = getModule().callGetPluginFactory();
    ASSERT_NE (factory, nullptr);
    EXPECT_NE (factory, &getModule().getFactory());

    // addRef returning 2 shows that the new factory came with exactly one reference; the two
    // releases give both back and end at 0.
    EXPECT_EQ (factory->addRef(), 2u);
    EXPECT_EQ (factory->release(), 1u);
    EXPECT_EQ (factory->release(), 0u);
}

TEST_F (Vst3SdkHostTest, FactoryInformationNamesTheVendor)
{
    auto& factory = getModule().getFactory();

    EXPECT_TRUE (factoryOffers<IPluginFactory2> (factory));
    EXPECT_TRUE (factoryOffers<IPluginFactory3> (factory));

    PFactoryInfo info {};
    ASSERT_EQ (factory.getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, ExpectedIdentity::vendor);
    EXPECT_STREQ (info.url, ExpectedIdentity::vendorUrl);
    EXPECT_STREQ (info.email, "");
    // Together the two checks require kUnicode to be the only flag set and to equal 16.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

TEST_F (Vst3SdkHostTest, FactoryListsExactlyThreeClasses)
{
    EXPECT_EQ (getModule().getFactory().countClasses(), 3);
}

class Vst3SdkHostClass : public Vst3SdkHostTest,
                         public testing::WithParamInterface<ExpectedClass>
{
};

TEST_P (Vst3SdkHostClass, ClassIdBytesFollowTheSdkLayout)
{
    // On Linux the SDK is not COM-compatible: FUID writes each of the four words big-endian.
    EXPECT_EQ (classIdBytes (GetParam().words), GetParam().bytes);
}

// One index read through all three forms must give the same id, cardinality, category and name,
// and the two fuller forms must also agree on flags, sub-categories, vendor, version and SDK
// version.
TEST_P (Vst3SdkHostClass, EveryFormOfClassInformationAgrees)
{
    const auto& expected = GetParam();
    auto& factory = getModule().getFactory();
    FUnknownPtr<IPluginFactory2> factory2 (&factory);
    FUnknownPtr<IPluginFactory3> factory3 (&factory);
    ASSERT_NE (factory2.get(), nullptr);
    ASSERT_NE (factory3.get(), nullptr);

    PClassInfo info {};
    ASSERT_EQ (factory.getClassInfo (expected.index, &info), kResultOk);
    expectBasicClassInfo (info, expected);

    PClassInfo2 info2 {};
    ASSERT_EQ (factory2->getClassInfo2 (expected.index, &info2), kResultOk);
    expectBasicClassInfo (info2, expected);
    expectFullClassInfo (info2, expected);

    PClassInfoW infoW {};
    ASSERT_EQ (factory3->getClassInfoUnicode (expected.index, &infoW), kResultOk);
    expectBasicClassInfo (infoW, expected);
    expectFullClassInfo (infoW, expected);
}

// Each instance is named after its index, from Class0 to Class2.
INSTANTIATE_TEST_SUITE_P (InFactoryOrder,
                          Vst3SdkHostClass,
                          testing::ValuesIn (expectedClasses),
                          [] (const testing::TestParamInfo<ExpectedClass>& paramInfo)
                          { return "Class" + std::to_string (paramInfo.param.index); });

TEST_F (Vst3SdkHostTest, UnknownClassIdIsRefused)
{
    auto classId = expectedClasses[0].bytes;
    // Flipping every bit of the last byte makes an id that differs from the component's only
    // there; the test expects kNoInterface and no object back.
    classId[15] ^= 0xFF;

    IPtr<FUnknown> object;
    EXPECT_EQ (createFromFactory (getModule().getFactory(), ClassId (classId).id, object), kNoInterface);
    EXPECT_EQ (object.get(), nullptr);
}

TEST_F (Vst3SdkHostTest, KnownClassAskedForAnInterfaceItLacksIsRefused)
{
    IPtr<Vst::IEditController> controller;
    // The audio module class is asked for IEditController, which it is expected not to implement.
    EXPECT_EQ (createFromFactory (getModule().getFactory(), ClassId (expectedClasses[0].bytes).id, controller), kNoInterface);
    EXPECT_EQ (controller.get(), nullptr);
}

TEST_F (Vst3SdkHostTest, CompatibilityClassDeclaresNoOlderClasses)
{
    IPtr<IPluginCompatibility> compatibility;
    ASSERT_EQ (createFromFactory (getModule().getFactory(), ClassId (expectedClasses[2].bytes).id, compatibility), kResultOk);
    ASSERT_NE (compatibility.get(), nullptr);

    // The stream starts empty, and the compatibility class is expected to write an empty JSON
    // array into it.
    auto stream = makeStream ({});
    ASSERT_EQ (compatibility->getCompatibilityJSON (stream), kResultOk);

    const auto json = readStream (*stream);
    EXPECT_EQ (std::string (json.begin(), json.end()), "[]");
}
