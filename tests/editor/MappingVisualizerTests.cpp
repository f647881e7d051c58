// The keyboard picture: its fixed geometry, which keys are highlighted and how they are labelled,
// the held-note markers, and what short, missing or out-of-range mappings do.

#include "ComponentSnapshot.h"
#include "HeadlessWindow.h"
#include "MappingVisualizer.h"
#include "ScaleDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Colours as packed ARGB, as argbAt returns them: the fill of kept keys before any
// setHighlightColour call, the fill of moved keys, the backdrop around keys and markers, and the
// fill of the markers above played keys.
const juce::uint32 defaultHighlight = 0xffc0e8e8;
const juce::uint32 white = 0xffffffff;
const juce::uint32 background = 0xff1a1a24;
const juce::uint32 inputMarkerGrey = 0xffaaaaaa;

// In left-to-right order, so a white key's index here is its step on the keyboard.
const std::vector<int> whiteKeys{ 0, 2, 4, 5, 7, 9, 11 };

// The test strings contain ♭ and ♯, so they are read explicitly as UTF-8.
juce::String text (const char* utf8)
{
    return juce::String (juce::CharPointer_UTF8 (utf8));
}

// Index i of the array holds the target of pitch class i, the form setMapping takes.
juce::var arrayOf (const std::vector<int>& values)
{
    juce::Array<juce::var> array;
    for (auto value : values)
        array.add (value);
    return array;
}

juce::var pitchMapOf (int root, int scaleClass)
{
    // The plain int is cast to the enum, so the numbers follow its order: 1 is diatonic, 3
    // harmonic minor and 4 octatonic, as the cases name them.
    return findScalePitchMap (root, static_cast<ScaleUtils::ScaleClass> (scaleClass), loadScaleDatabase());
}

bool isWhiteKey (int pitchClass)
{
    return std::find (whiteKeys.begin(), whiteKeys.end(), pitchClass) != whiteKeys.end();
}

// A point of the key's fill that neither its label, its outline nor a black key reaches.
juce::Point<int> fillProbe (int pitchClass, float width, float height)
{
    const auto key = MappingVisualizer::getKeyArea (pitchClass, width, height);
    // At 150 high the white keys are 90 high, so e is 90: a white key is probed at y 30 + 55.8 =
    // 85, below the black keys' bottom at 79.5 and above the label's top at 93; a black key is
    // probed at y 39, near its top.
    const auto e = height - 60.0f;
    const auto y = isWhiteKey (pitchClass) ? 30.0f + 0.62f * e : 30.0f + 0.1f * e;
    return { (int) key.getCentreX(), (int) y };
}

class MappingVisualizerTest : public testing::Test
{
protected:
    // 442 wide leaves 422 between the two 10-pixel margins, seven steps of 422 / 7 each; the
    // geometry tests work from this size.
    void SetUp() override { keyboard.setBounds (0, 0, 442, 150); }

    juce::Image render (const juce::String& name)
    {
        auto image = renderComponent (keyboard);
        saveForReview (image, name);
        return image;
    }

    // The probe pixel of each of the 12 keys must be exactly the highlight colour if the key is
    // listed and pure white if not; where names the case in failure messages.
    void expectFills (const juce::Image& image, juce::uint32 highlight, const std::vector<int>& highlighted, const std::string& where)
    {
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            const auto probe = fillProbe (pitchClass, 442.0f, 150.0f);
            const auto isHighlighted = std::find (highlighted.begin(), highlighted.end(), pitchClass) != highlighted.end();
            EXPECT_EQ (argbAt (image, probe.x, probe.y), isHighlighted ? highlight : white)
                << where << ": key " << pitchClass << " at " << probe.x << ", " << probe.y;
        }
    }

    MappingVisualizer keyboard;
};

//==============================================================================
TEST (MappingVisualizerGeometry, KeysAndLabelsAtTheWindowsSize)
{
    // d is one white-key step, 422 / 7, about 60.29; a key is 408 / 7 wide, which is d minus 2, so
    // neighbours leave a gap. The label runs from 93 to the key's bottom at 120, the lowest 27
    // pixels, 0.3 of the key's height of 90.
    const auto d = 422.0f / 7.0f;

    for (size_t i = 0; i < whiteKeys.size(); ++i)
    {
        const auto key = MappingVisualizer::getKeyArea (whiteKeys[i], 442.0f, 150.0f);
        EXPECT_FLOAT_EQ (key.getX(), 10.0f + (float) i * d) << "white key " << i;
        EXPECT_FLOAT_EQ (key.getY(), 30.0f);
        EXPECT_FLOAT_EQ (key.getWidth(), 408.0f / 7.0f);
        EXPECT_FLOAT_EQ (key.getHeight(), 90.0f);

        const auto label = MappingVisualizer::getLabelArea (whiteKeys[i], 442.0f, 150.0f);
        EXPECT_FLOAT_EQ (label.getX(), key.getX());
        EXPECT_NEAR (label.getY(), 93.0f, 1.0e-4f);
        EXPECT_NEAR (label.getBottom(), 120.0f, 1.0e-4f);
        EXPECT_FLOAT_EQ (label.getWidth(), 408.0f / 7.0f);
    }

    // Each black key is paired with the step boundary it straddles, such as C sharp with boundary
    // 1, between C and D. It is 0.7 d, or 42.2, wide and 0.55 of 90, or 49.5, high. Its label is
    // inset 2 on each side, making it 38.2 wide, and ends 2 above the key's bottom.
    const std::vector<std::pair<int, int>> blackKeys{ { 1, 1 }, { 3, 2 }, { 6, 4 }, { 8, 5 }, { 10, 6 } };

    for (const auto& [pitchClass, offset] : blackKeys)
    {
        const auto key = MappingVisualizer::getKeyArea (pitchClass, 442.0f, 150.0f);
        EXPECT_NEAR (key.getX(), 10.0f + (float) offset * d - 0.35f * d, 1.0e-4f) << "black key " << pitchClass;
        EXPECT_FLOAT_EQ (key.getY(), 30.0f);
        EXPECT_NEAR (key.getWidth(), 42.2f, 1.0e-4f);
        EXPECT_NEAR (key.getHeight(), 49.5f, 1.0e-4f);
        EXPECT_NEAR (key.getCentreX(), 10.0f + (float) offset * d, 1.0e-4f) << "centred on the boundary of two steps";

        const auto label = MappingVisualizer::getLabelArea (pitchClass, 442.0f, 150.0f);
        EXPECT_NEAR (label.getX(), key.getX() + 2.0f, 1.0e-4f);
        EXPECT_NEAR (label.getWidth(), 38.2f, 1.0e-4f);
        EXPECT_NEAR (label.getHeight(), 0.55f * 49.5f, 1.0e-4f);
        EXPECT_NEAR (label.getBottom(), 77.5f, 1.0e-4f) << "2 above the key's bottom at 79.5";
    }

    // Pitch classes outside 0 to 11 give empty areas, so nothing is drawn for them.
    EXPECT_TRUE (MappingVisualizer::getKeyArea (12, 442.0f, 150.0f).isEmpty());
    EXPECT_TRUE (MappingVisualizer::getKeyArea (-1, 442.0f, 150.0f).isEmpty());
    EXPECT_TRUE (MappingVisualizer::getLabelArea (12, 442.0f, 150.0f).isEmpty());
}

TEST (MappingVisualizerGeometry, BlackKeyLabelsNeverOutgrowTheirKey)
{
    // At a height of 66 the white keys are 6 high and the black ones 3.3: less than the 4 pixels of inset.
    const auto label = MappingVisualizer::getLabelArea (1, 442.0f, 66.0f);
    // The black key's label height stops at zero rather than going negative, and its top stays 2
    // below the key's top at 30.
    EXPECT_FLOAT_EQ (label.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (label.getY(), 32.0f);

    // At 80 the black key is 11 high: its label takes 0.55 of that, 6.05, and ends 2 above the key's bottom.
    const auto taller = MappingVisualizer::getLabelArea (1, 442.0f, 80.0f);
    EXPECT_NEAR (taller.getHeight(), 0.55f * 11.0f, 1.0e-4f);
    EXPECT_NEAR (taller.getBottom(), 32.0f + 7.0f, 1.0e-4f);
}

TEST (MappingVisualizerGeometry, MarkersStandAtStepCentresAndBlackKeyCentres)
{
    const auto d = 422.0f / 7.0f;
    // White keys sit at the middle of their step, black keys on the boundary between two steps;
    // for example, C is at 0.5 d, C sharp at 1.0 d and E flat at 2.0 d.
    const std::vector<float> expected{ 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f, 6.5f };

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        EXPECT_NEAR (MappingVisualizer::getKeyCentreX (pitchClass, 10.0f, d), 10.0f + expected[(size_t) pitchClass] * d, 1.0e-4f) << pitchClass;

    // Any pitch class outside 0 to 11 gets x minus half a step, here about -20, left of the
    // picture, so a marker for it is never seen.
    EXPECT_FLOAT_EQ (MappingVisualizer::getKeyCentreX (12, 10.0f, d), 10.0f - d / 2.0f);
    EXPECT_FLOAT_EQ (MappingVisualizer::getKeyCentreX (-3, 10.0f, d), 10.0f - d / 2.0f);
}

//==============================================================================
struct LabelCase
{
    const char* scaleName;
    juce::var mapping;
    std::vector<int> highlighted;
    const char* labels;
};

TEST_F (MappingVisualizerTest, LabelsNameTheSpelledTargets)
{
    // Labels of the keys C to B, "-" where there is none.
    // clang-format off
    const std::vector<LabelCase> cases {
        { "", juce::var(), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },    "C D♭ D E♭ E F F♯ G A♭ A B♭ B" },
        { "c_diatonic", pitchMapOf (0, 1), { 0, 2, 4, 5, 7, 9, 11 },    "C C D D E F F G G A A B" },
        { "d_diatonic", pitchMapOf (2, 1), { 1, 2, 4, 6, 7, 9, 11 },    "B C♯ D D E E F♯ G G A A B" },
        { "fs_diatonic", pitchMapOf (6, 1), { 1, 3, 5, 6, 8, 10, 11 },  "B C♯ C♯ D♯ D♯ E♯ F♯ F♯ G♯ G♯ A♯ B" },
        { "c_harmonic_minor", pitchMapOf (0, 3), { 0, 2, 3, 5, 7, 8, 11 }, "C C D E♭ E♭ F F G A♭ A♭ B B" },
        // Chord mode hands over its nearest-tone mapping: C, E and G.
        { "", arrayOf ({ 0, 0, 0, 4, 4, 4, 7, 7, 7, 7, 0, 0 }), { 0, 4, 7 }, "C C C E E E G G G G C C" },
        // A scale name without spellings (a symmetric scale) gives the default names.
        { "octatonic_1", pitchMapOf (0, 4), { 0, 1, 3, 4, 6, 7, 9, 10 }, "C D♭ E♭ E♭ E F♯ F♯ G A A B♭ C" },
        // A short mapping leaves the keys it does not cover to themselves; one that is no array leaves all.
        { "", arrayOf ({ 5, 5 }), { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },   "F F D E♭ E F F♯ G A♭ A B♭ B" },
        { "", juce::var ("not a mapping"), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, "C D♭ D E♭ E F F♯ G A♭ A B♭ B" },
        // Targets outside 0 to 11 get no label.
        { "c_diatonic", arrayOf ({ 12, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99 }), { 2, 3, 4, 5, 6, 7, 8, 9, 10 }, "- - D E♭ E F F♯ G A♭ A B♭ -" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // scaleName is set before setMapping; the cases show it picks the spellings, such as C♯
        // for d_diatonic and E♭ for c_harmonic_minor.
        keyboard.scaleName = c.scaleName;
        keyboard.setMapping (c.mapping);

        // The labels split on single spaces into exactly twelve tokens; a "-" token stands for an
        // empty label.
        const auto labels = juce::StringArray::fromTokens (text (c.labels), " ", "");
        ASSERT_EQ (labels.size(), 12);

        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            const auto isHighlighted = std::find (c.highlighted.begin(), c.highlighted.end(), pitchClass) != c.highlighted.end();
            // Across the cases, a key is highlighted only when its target is itself: in c_diatonic
            // C sharp goes to C and loses the highlight, while C keeps it.
            EXPECT_EQ (keyboard.isKeyHighlighted (pitchClass), isHighlighted) << c.scaleName << ", key " << pitchClass;
            EXPECT_EQ (keyboard.getKeyLabel (pitchClass), labels[pitchClass] == "-" ? juce::String() : labels[pitchClass]) << c.scaleName << ", key " << pitchClass;
        }

        // The file name joins the scale name, or "plain" when there is none, with the count of
        // highlighted keys.
        const auto image = render ("keyboard-" + (juce::String (c.scaleName).isEmpty() ? juce::String ("plain") : juce::String (c.scaleName)) + "-" + juce::String (c.highlighted.size()));
        expectFills (image, defaultHighlight, c.highlighted, c.scaleName);
    }
}

TEST_F (MappingVisualizerTest, StartsWithEveryKeyHighlightedUnderItsOwnNameAndNoMarker)
{
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        EXPECT_TRUE (keyboard.isKeyHighlighted (pitchClass));

    const auto image = render ("keyboard-initial");
    expectFills (image, defaultHighlight, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, "initial");

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        // Markers would sit at y 21, above the keys' top at 30, and at y 131, below their bottom
        // at 120; with no note pairs both rows stay background.
        const auto x = (int) MappingVisualizer::getKeyCentreX (pitchClass, 10.0f, 422.0f / 7.0f);
        EXPECT_EQ (argbAt (image, x, 21), background) << "no input marker over key " << pitchClass;
        EXPECT_EQ (argbAt (image, x, 131), background) << "no output marker under key " << pitchClass;
    }

    // The point (4, 75) lies in the left margin, before the first key starts at 10; the corner
    // pixel is fully transparent because the backdrop's corners are rounded.
    EXPECT_EQ (argbAt (image, 4, 75), background);
    EXPECT_EQ (argbAt (image, 0, 0), 0u) << "the background's corners are rounded";
}

TEST_F (MappingVisualizerTest, MovedKeysAreWhiteAndKeptKeysTakeTheHighlightColour)
{
    const juce::uint32 highlight = 0xff017ae6;
    // A set colour replaces the default highlight for kept keys only; moved keys stay white.
    keyboard.setHighlightColour (juce::Colour (highlight));
    keyboard.scaleName = "d_diatonic";
    keyboard.setMapping (pitchMapOf (2, 1));

    const auto image = render ("keyboard-d-diatonic-blue");
    // C and F move, so their white keys are white; C sharp and F sharp stay and are highlighted;
    // the black keys that move (D sharp, G sharp, A sharp) are drawn white.
    expectFills (image, highlight, { 1, 2, 4, 6, 7, 9, 11 }, "d_diatonic");
}

// The held notes as pairs of played and sounding pitch class, then the keys expected to carry a
// marker above and a marker below.
struct MarkerCase
{
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> inputKeys;
    std::vector<int> outputKeys;
};

TEST_F (MappingVisualizerTest, HeldNotesAreMarkedAboveThePlayedKeyAndBelowTheSoundingOne)
{
    const juce::uint32 highlight = 0xffee7a3c;
    keyboard.setHighlightColour (juce::Colour (highlight));
    // The F diatonic mapping only sets which keys are highlighted; the markers come from the note
    // pairs alone, so the pair (1, 0) marks C sharp above and C below.
    keyboard.setMapping (pitchMapOf (5, 1));

    const std::vector<MarkerCase> cases{
        { { { 4, 4 } }, { 4 }, { 4 } },
        { { { 1, 0 }, { 6, 5 } }, { 1, 6 }, { 0, 5 } },
        { { { 1, 0 }, { 1, 0 } }, { 1 }, { 0 } },                     // an octave apart: the same two markers
        { { { 11, 10 }, { 12, 12 }, { -1, 3 } }, { 11 }, { 10, 3 } }, // pitch classes off the keyboard draw off the picture
        { {}, {}, {} },
    };

    const auto d = 422.0f / 7.0f;
    int caseIndex = 0;

    for (const auto& c : cases)
    {
        keyboard.setNotePairs (c.pairs);
        // The index is advanced here, so the failure messages below give each case one higher than
        // its place in the list.
        const auto image = render ("keyboard-markers-" + juce::String (caseIndex++));

        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            // 5 above each tip the triangle is 6 wide, enough to cover the pixel under its centre line.
            const auto x = (int) MappingVisualizer::getKeyCentreX (pitchClass, 10.0f, d);
            const auto marksInput = std::find (c.inputKeys.begin(), c.inputKeys.end(), pitchClass) != c.inputKeys.end();
            const auto marksOutput = std::find (c.outputKeys.begin(), c.outputKeys.end(), pitchClass) != c.outputKeys.end();

            EXPECT_EQ (argbAt (image, x, 21), marksInput ? inputMarkerGrey : background) << "case " << caseIndex << ", input key " << pitchClass;
            EXPECT_EQ (argbAt (image, x, 131), marksOutput ? highlight : background) << "case " << caseIndex << ", output key " << pitchClass;
            EXPECT_EQ (argbAt (image, x, 27), background) << "tips at 26 and 136 leave the rows beyond them clear";
            EXPECT_EQ (argbAt (image, x, 137), background);
        }
    }
}

TEST_F (MappingVisualizerTest, ManyNotesOnTheSameKeysDrawThePictureOfOne)
{
    // Thousands of held notes (the most the processor tracks) on two keys share their markers, so
    // the picture, edges included, is exactly that of one note each, and as cheap to paint.
    keyboard.setMapping (pitchMapOf (5, 1));
    keyboard.setNotePairs ({ { 1, 0 }, { 6, 5 } });
    const auto few = render ("keyboard-markers-few");

    std::vector<std::pair<int, int>> many;
    // 4096 pairs alternating between the two of the small case, 2048 of each.
    for (int i = 0; i < 4096; ++i)
        many.push_back (i % 2 == 0 ? std::pair<int, int> { 1, 0 } : std::pair<int, int> { 6, 5 });

    keyboard.setNotePairs (many);
    const auto image = render ("keyboard-markers-many");

    // ASSERT stops at the first pixel that differs, so a mismatch gives one failure instead of
    // thousands.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (argbAt (image, x, y), argbAt (few, x, y)) << "at " << x << ", " << y;
}

TEST_F (MappingVisualizerTest, EverySetterRepaintsTheWholePictureEvenWithTheSameValue)
{
    // The headless window records every area repainted on the keyboard.
    HeadlessWindow window (keyboard);
    const std::vector<std::pair<int, int>> pairs{ { 1, 0 } };
    const auto mapping = pitchMapOf (0, 1);

    // Each setter appears twice with the same value, so the second call checks that an unchanged
    // value still repaints.
    const std::vector<std::function<void()>> setters{
        [&]
        { keyboard.setNotePairs (pairs); },
        [&]
        { keyboard.setNotePairs (pairs); },
        [&]
        { keyboard.setMapping (mapping); },
        [&]
        { keyboard.setMapping (mapping); },
        [&]
        { keyboard.setHighlightColour (juce::Colours::red); },
        [&]
        { keyboard.setHighlightColour (juce::Colours::red); },
    };

    for (size_t i = 0; i < setters.size(); ++i)
    {
        // Clearing before each call means only that call's repaints are seen; the last one must
        // cover the keyboard's whole local bounds.
        window.repaintedAreas.clear();
        setters[i]();
        ASSERT_FALSE (window.repaintedAreas.empty()) << "setter call " << i;
        EXPECT_TRUE (window.repaintedAreas.back().contains (keyboard.getLocalBounds())) << "setter call " << i;
    }
}
} // namespace
