// The chord status line and the keyboard picture of the published chord.
#include "EditorTests.h"

#include "ChordRecognizer.h"

namespace
{
class ChordStatusWindow : public EditorHarness
{
};

std::array<int, 12> cDiatonicMap() { return pitchMapOf (0, ScaleUtils::ScaleClass::Diatonic); }
} // namespace

//==============================================================================
namespace
{
struct StatusCase
{
    const char* name;
    int root;
    int scaleClass;
    juce::uint16 mask;
    int chordRoot;
    const char* chordType;
    std::string expected;
};

class ChordStatus : public ChordStatusWindow, public testing::WithParamInterface<StatusCase>
{
};
} // namespace

TEST_P (ChordStatus, NamesThePublishedChord)
{
    const auto& c = GetParam();
    setRoot (c.root);
    setScaleClass (c.scaleClass);
    setChordMode (true);
    auto view = open();

    publisher.publish (c.root, c.scaleClass, c.mask, c.chordRoot, c.chordType);

    EXPECT_EQ (editor->buildChordStatusText().toStdString(), c.expected);

    // The tick sees the new mask and shows the same text.
    editor->timerCallback();
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), c.expected);
}

const std::vector<StatusCase> statusCases{
    { "MaskZero", 0, 1, 0, 4, "7", emDash },
    { "PublishedType", 0, 1, maskOf ({ 9, 0, 1, 4, 7 }), 9, "_13#9-110", "A 13" + sharpSign + "9" },
    { "PublishedTypeForASetTheTableLacks", 0, 1, threeSemitones, 2, "m7b5", "D m7" + flatSign + "5" },
    { "PublishedTypeWithTheRootSpelledByTheScale", 2, 1, dFlatSeventh, 1, "7", "C" + sharpSign + " 7" },
    { "KnownSetRootSpelledByTheScale", 2, 1, dFlatSeventh, 1, "", "C" + sharpSign + " 7" },
    { "KnownSetInAScaleWithoutThatTone", 0, 1, dFlatSeventh, 1, "", "D" + flatSign + " 7" },
    { "UnknownSet", 0, 1, threeSemitones, 0, "", "C (unknown)" },
    { "UnknownSetRootOutsideTheOctave", 0, 1, threeSemitones, 12, "", " (unknown)" },
    { "KnownSetRootOutsideTheOctave", 0, 1, dFlatSeventh, -1, "", " 7" },
    { "OnlyBits12To15", 0, 1, 0xf000, 0, "", "C (unknown)" },
};

INSTANTIATE_TEST_SUITE_P (Cases, ChordStatus, testing::ValuesIn (statusCases), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });

TEST_F (ChordStatusWindow, TheTableNamesTheKnownSetWithItsOwnRootSpelling)
{
    // The status above rewrites this name's root; make sure the table really spells it D-flat.
    EXPECT_EQ (getChordRecognizer().getChordName (1, dFlatSeventh).toStdString(), "D" + flatSign + " 7");
}

TEST_F (ChordStatusWindow, ChordRootOrTypeAloneIsShownOnlyAtTheNextChange)
{
    setChordMode (true);
    auto view = open();
    publisher.publish (0, 1, dFlatSeventh, 1, "7");
    editor->timerCallback();
    ASSERT_EQ (view.chordStatusLabel.getText().toStdString(), "D" + flatSign + " 7");

    publisher.publish (0, 1, dFlatSeventh, 1, "9");
    editor->timerCallback();
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "D" + flatSign + " 7");

    setRoot (2); // the selector's handler refreshes the status
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "C" + sharpSign + " 9");
}

//==============================================================================
namespace
{
struct MappingCase
{
    const char* name;
    bool chordMode;
    juce::uint16 mask;
    std::array<int, 12> mapping;
};

class KeyboardMapping : public ChordStatusWindow, public testing::WithParamInterface<MappingCase>
{
};

constexpr std::array<int, 12> identity{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

} // namespace

TEST_P (KeyboardMapping, ShowsTheChordInChordModeAndTheScaleOtherwise)
{
    const auto& c = GetParam();
    setChordMode (c.chordMode);
    auto view = open();
    publisher.publish (0, 1, c.mask, 0, "");
    editor->timerCallback();

    const auto expected = c.mapping == std::array<int, 12>{} ? cDiatonicMap() : c.mapping;
    EXPECT_EQ (view.keyLabels(), labelsFor (expected, "c_diatonic"));

    std::vector<int> unchanged;
    for (int pc = 0; pc < 12; ++pc)
        if (expected[(size_t) pc] == pc)
            unchanged.push_back (pc);
    EXPECT_EQ (view.highlightedKeys(), unchanged);
}

// An all-zero mapping stands for "C diatonic's pitch map".
const std::vector<MappingCase> mappingCases{
    { "ChordModeCEG", true, cMajorTriad, { 0, 0, 0, 4, 4, 4, 7, 7, 7, 7, 0, 0 } },
    { "ChordModeOnlyBits12To15", true, 0xf000, identity },
    { "ChordModeFSharpOnly", true, maskOf ({ 6 }), { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6 } },
    { "ChordModeMaskZero", true, 0, {} },
    { "ScaleModeWithAChord", false, cMajorTriad, {} },
};

INSTANTIATE_TEST_SUITE_P (Cases, KeyboardMapping, testing::ValuesIn (mappingCases), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });

TEST_F (ChordStatusWindow, KeyboardFollowsTheModeSelector)
{
    auto view = open();
    publisher.publish (0, 1, cMajorTriad, 0, "");
    editor->timerCallback();
    EXPECT_EQ (view.keyLabels(), labelsFor (cDiatonicMap(), "c_diatonic"));

    setChordMode (true);
    EXPECT_EQ (view.highlightedKeys(), (std::vector<int>{ 0, 4, 7 }));
    EXPECT_TRUE (view.chordStatusLabel.isVisible());

    setChordMode (false);
    EXPECT_EQ (view.keyLabels(), labelsFor (cDiatonicMap(), "c_diatonic"));
    EXPECT_FALSE (view.chordStatusLabel.isVisible());
}
