// The texts of one scale shape: the root or collection above, and the class name below the
// middle, whole in the centre shape and shortened or wrapped in the smaller ring shapes.

#include "ComponentSnapshot.h"
#include "InterFonts.h"
#include "ScaleShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Class numbers passed to ScaleShape::setShape. The cases below also pass 7, one past wholeTone;
// for it the shape writes "unknown" and, as the painting test checks, draws no figure.
constexpr int acoustic = 0, diatonic = 1, harmonicMajor = 2, harmonicMinor = 3, octatonic = 4, hexatonic = 5, wholeTone = 6;

// This fixture only does the suite-wide font setup. Each test builds its own shapes, so no shape
// state passes from one test to the next.
class ScaleShapeTextTest : public testing::Test
{
protected:
    // The window makes the Inter faces before any shape paints, so "Inter" resolves to them.
    static void SetUpTestSuite() { getInterFont (14.0f, false); }
};

using Kind = ScaleShape::TextPlacement::Kind;

// One expected text placement. A box placement is judged by its area and justification, a
// multi-line one by startX, baselineY and maximumLineWidth. The fields of the other kind are left
// zero or empty and are never compared.
struct ExpectedText
{
    Kind kind;
    const char* text;
    juce::Rectangle<float> area;
    int startX, baselineY, maximumLineWidth;
    juce::Justification justification;
};

// Builds a box expectation, centred unless told otherwise. Only the two harmonic ring cases pass
// left or right justification, and only for their second word.
ExpectedText box (const char* text, juce::Rectangle<float> area, juce::Justification justification = juce::Justification::centred)
{
    return { Kind::box, text, area, 0, 0, 0, justification };
}

// Builds a multi-line expectation: the text starts at startX on baselineY and wraps at
// maximumLineWidth. It is always centred and has no area.
ExpectedText lines (const char* text, int startX, int baselineY, int maximumLineWidth)
{
    return { Kind::multiLine, text, {}, startX, baselineY, maximumLineWidth, juce::Justification::centred };
}

// Checks kind, text and justification for every placement, then only the fields of the expected
// kind. So neither a box's unused line fields nor a multi-line placement's area can fail a test.
// The where text tags each failure with the shape and which of its texts it is.
void expectPlacement (const ScaleShape::TextPlacement& actual, const ExpectedText& expected, const std::string& where)
{
    EXPECT_EQ (actual.kind, expected.kind) << where;
    // The expected bytes are read as UTF-8, so the escaped multi-byte sequences in the cases
    // compare as single characters, not as separate bytes.
    EXPECT_EQ (actual.text, juce::String (juce::CharPointer_UTF8 (expected.text))) << where;
    EXPECT_EQ (actual.justification, expected.justification) << where;

    if (expected.kind == Kind::box)
    {
        EXPECT_EQ (actual.area, expected.area) << where;
    }
    else
    {
        EXPECT_EQ (actual.startX, expected.startX) << where;
        EXPECT_EQ (actual.baselineY, expected.baselineY) << where;
        EXPECT_EQ (actual.maximumLineWidth, expected.maximumLineWidth) << where;
    }
}

// One shape's settings and its expected texts. classNames lists placements in the order
// getClassNameTexts returns them: one for a whole name, two for a split harmonic name.
struct TextCase
{
    bool isCentre;
    int size;
    int root;
    int scaleClass;
    ExpectedText upper;
    std::vector<ExpectedText> classNames;
};

TEST_F (ScaleShapeTextTest, TextsOfRingAndCentreShapes)
{
    // In a 51 ring shape the upper box starts at y 4 and is 25 = 51 / 2 high, and the class name's
    // baseline is 25 + 9 = 34. In an 82 centre shape they are 41 and 41 + 9 = 50. The hexatonic
    // cases move the upper box down to y 8. In the ring "hex" starts at x 4 on baseline 38, while
    // the centre keeps "hexatonic" on baseline 51.
    const std::vector<TextCase> cases{
        // Ring shapes, 51 x 51: the upper half is 25 high.
        { false, 51, 5, acoustic, box ("F", { 0, 4, 51, 25 }), { lines ("acoustic", 0, 34, 51) } },
        { false, 51, 1, diatonic, box ("D\xe2\x99\xad", { 0, 4, 51, 25 }), { lines ("diatonic", 0, 34, 51) } },
        { false, 51, 9, harmonicMinor, box ("A", { 0, 4, 51, 25 }), { box ("harmonic", { 0, 23, 51, 10 }), box ("minor", { 4, 32, 43, 10 }, juce::Justification::right) } },
        { false, 51, 0, harmonicMajor, box ("C", { 0, 4, 51, 25 }), { box ("harmonic", { 0, 23, 51, 10 }), box ("major", { 4, 32, 43, 10 }, juce::Justification::left) } },
        { false, 51, 2, octatonic, box ("[0,2]", { 0, 4, 51, 25 }), { lines ("octatonic", 0, 34, 51) } },
        { false, 51, 3, hexatonic, box ("[0,3]", { 0, 8, 51, 25 }), { lines ("hex", 4, 38, 51) } },
        { false, 51, 1, wholeTone, box ("[1,3]", { 0, 4, 51, 25 }), { lines ("whole\ntone", 0, 34, 51) } },
        { false, 51, 6, 7, box ("F\xe2\x99\xaf", { 0, 4, 51, 25 }), { lines ("unknown", 0, 34, 51) } },
        // Centre shapes, 82 x 82: the upper half is 41 high; the class name stays whole.
        { true, 82, 0, acoustic, box ("C", { 0, 4, 82, 41 }), { lines ("acoustic", 0, 50, 82) } },
        { true, 82, 9, harmonicMinor, box ("A", { 0, 4, 82, 41 }), { lines ("harmonic minor", 0, 50, 82) } },
        { true, 82, 5, octatonic, box ("[0,2]", { 0, 4, 82, 41 }), { lines ("octatonic", 0, 50, 82) } },
        { true, 82, 7, hexatonic, box ("[0,3]", { 0, 8, 82, 41 }), { lines ("hexatonic", 0, 51, 82) } },
        { true, 82, 0, wholeTone, box ("[0,2]", { 0, 4, 82, 41 }), { lines ("whole tone", 0, 50, 82) } },
        { true, 82, 11, 7, box ("B", { 0, 4, 82, 41 }), { lines ("unknown", 0, 50, 82) } },
    };

    // A fresh shape for each case, so no root, class or size carries over from the previous case.
    for (const auto& c : cases)
    {
        ScaleShape shape;
        shape.setSize (c.size, c.size);
        shape.setShape (c.root, c.scaleClass, juce::Colours::grey);
        shape.isCentre = c.isCentre;

        const auto where = std::string (c.isCentre ? "centre" : "ring") + " shape of class " + std::to_string (c.scaleClass);
        expectPlacement (shape.getUpperText(), c.upper, where + ", upper text");

        const auto classNames = shape.getClassNameTexts();
        // ASSERT, not EXPECT: if the counts differ, the indexed loop below would read past the end
        // of one vector. The test stops here, skipping the remaining cases.
        ASSERT_EQ (classNames.size(), c.classNames.size()) << where;
        for (size_t i = 0; i < classNames.size(); ++i)
            expectPlacement (classNames[i], c.classNames[i], where + ", class name " + std::to_string (i));
    }
}

// Rows of the image that hold any painted pixel, and whether every painted pixel is black.
struct PaintedRows
{
    // Painted rows in ascending order, as the scan visits them.
    std::vector<int> rows;
    // Stays true on an image with no painted pixel at all.
    bool allBlack = true;
    // With no painted pixel, leftmost stays at the int maximum and rightmost at -1.
    int leftmost = std::numeric_limits<int>::max();
    int rightmost = -1;

    // A half-open range: row y counts when top <= y < bottom.
    bool anyBetween (int top, int bottom) const
    {
        return std::any_of (rows.begin(), rows.end(), [=] (int y)
                            { return y >= top && y < bottom; });
    }
};

// Scans rows from top up to, but not including, bottom, across the full width. A negative bottom,
// the default, means the image height. Any pixel with non-zero alpha counts as painted, so the
// anti-aliased edges of text are included.
PaintedRows paintedRowsOf (const juce::Image& image, int top = 0, int bottom = -1)
{
    PaintedRows result;
    bottom = bottom < 0 ? image.getHeight() : bottom;

    for (int y = top; y < bottom; ++y)
    {
        bool rowPainted = false;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getAlpha() == 0)
                continue;
            rowPainted = true;
            // Masks off the alpha byte, so a half-transparent black edge pixel still counts as
            // black. Any non-zero red, green or blue clears allBlack, and it never turns true
            // again.
            result.allBlack = result.allBlack && (pixel.getARGB() & 0x00ffffffu) == 0;
            result.leftmost = std::min (result.leftmost, x);
            result.rightmost = std::max (result.rightmost, x);
        }
        if (rowPainted)
            result.rows.push_back (y);
    }

    return result;
}

TEST_F (ScaleShapeTextTest, UnknownClassWritesItsNoteAboveAndUnknownBelowWithoutAFigure)
{
    ScaleShape shape;
    shape.setSize (51, 51);
    // The colour is opaque and not black, so any painted figure would clear allBlack. Only the
    // black texts may appear.
    shape.setShape (0, 7, juce::Colour (0xffd03040));
    shape.isCentre = false;

    const auto image = renderComponent (shape);
    saveForReview (image, "shape-unknown-class");
    const auto painted = paintedRowsOf (image);

    EXPECT_TRUE (painted.allBlack) << "only black text, no figure";
    // Rows 4 to 28 are the upper box { 0, 4, 51, 25 } from the text test. The class name's window,
    // rows 26 to 36, runs from eight rows above baseline 34 to two below it. Rows 0 to 3 and 38 to
    // 50 must stay empty.
    EXPECT_TRUE (painted.anyBetween (4, 29)) << "the note name in the upper half";
    EXPECT_TRUE (painted.anyBetween (26, 37)) << "\"unknown\" on the baseline 34";
    EXPECT_FALSE (painted.anyBetween (0, 4));
    EXPECT_FALSE (painted.anyBetween (38, 51));
}

TEST_F (ScaleShapeTextTest, WholeToneNameIsOneLineInTheCentreAndTwoInTheRing)
{
    for (const bool centre : { true, false })
    {
        const auto size = centre ? 82 : 51;
        // The class-name baseline from the text test: 51 / 2 + 9 = 34 in the ring, 82 / 2 + 9 = 50
        // in the centre.
        const auto firstBaseline = size / 2 + 9;

        ScaleShape shape;
        shape.setSize (size, size);
        // A transparent colour paints no figure, so every painted pixel belongs to a text.
        shape.setShape (0, wholeTone, juce::Colours::transparentBlack); // texts only
        shape.isCentre = centre;

        const auto image = renderComponent (shape);
        saveForReview (image, centre ? "shape-whole-tone-centre-text" : "shape-whole-tone-ring-text");

        // From three rows below the first baseline to the bottom of the image. This stays empty
        // when "whole tone" fits on one line and is painted when "tone" wraps onto a second line.
        const auto belowFirstLine = paintedRowsOf (image, firstBaseline + 3);
        // Rows from ten above the first baseline through the baseline itself, where the first
        // line's letters must show.
        const auto firstLine = paintedRowsOf (image, firstBaseline - 10, firstBaseline + 1);
        EXPECT_FALSE (firstLine.rows.empty()) << (centre ? "centre" : "ring");
        // Compares emptiness with centre, so one expectation covers both sizes: the centre must
        // paint nothing below the first line, and the ring must.
        EXPECT_EQ (belowFirstLine.rows.empty(), centre) << (centre ? "centre: one line" : "ring: \"tone\" on a second line");
    }
}

TEST_F (ScaleShapeTextTest, HarmonicRingShapesPlaceTheSecondWordByTheirDirection)
{
    // Rows 34 to 41 hold only the second word ("minor" or "major"); "harmonic" ends above them.
    for (const auto scaleClass : { harmonicMinor, harmonicMajor })
    {
        ScaleShape shape;
        shape.setSize (51, 51);
        shape.setShape (0, scaleClass, juce::Colours::transparentBlack);
        shape.isCentre = false;

        const auto image = renderComponent (shape);
        saveForReview (image, "shape-class" + juce::String (scaleClass) + "-ring-text");
        // Rows 34 to 41 of the 51 x 51 image. In the text test these lie inside the second word's
        // box { 4, 32, 43, 10 }, which covers rows 32 to 41.
        const auto secondWord = paintedRowsOf (image, 34, 42);
        ASSERT_FALSE (secondWord.rows.empty());

        if (scaleClass == harmonicMinor)
        {
            // The box spans x 4 to 46. Right-justified "minor" must start at x 12 or later and
            // reach x 40 or further.
            EXPECT_GE (secondWord.leftmost, 12) << "\"minor\" is set against the right edge";
            EXPECT_GE (secondWord.rightmost, 40);
        }
        else
        {
            // Left-justified "major" must start by x 8 and end by x 38.
            EXPECT_LE (secondWord.leftmost, 8) << "\"major\" is set against the left edge";
            EXPECT_LE (secondWord.rightmost, 38);
        }
    }
}
} // namespace
