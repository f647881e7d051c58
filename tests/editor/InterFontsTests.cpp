// Fonts of the compiled-in Inter faces, the fallback when a face can't be made, and the
// selectors' look-and-feel, which draws every text in its own regular face at height 14.

#include "ComponentSnapshot.h"
#include "InterFonts.h"
#include "InterLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Compares two images on their ARGB values as argbAt reads them, one pixel at a time; bounds that
// differ return false at once, so images of different sizes never count as equal.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (argbAt (a, x, y) != argbAt (b, x, y))
                return false;

    return true;
}

// Counts every pixel whose alpha is above zero, that is, anything drawn at all; callers use it to
// rule out a blank render, since two blank images would also pass sameImage.
int paintedPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

// Every label is rendered at the same 200 by 40 size, so images of different labels can be
// compared with sameImage; a copy is saved under the name for review.
juce::Image renderLabel (juce::Label& label, const juce::String& name)
{
    label.setSize (200, 40);
    auto image = renderComponent (label);
    saveForReview (image, name);
    return image;
}

// The width comes from JUCE's glyph layout of the whole string, so the font's extra kerning factor
// is part of the result.
float widthOf (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}

//==============================================================================
TEST (InterFont, GivesTheCompiledInFaceAtTheHeightWithTighterSpacing)
{
    // Four heights times two weights: each of the eight fonts must carry the Inter face of the
    // matching style, the exact height, a kerning factor of -0.005 and legacy metrics.
    for (const auto height : { 11.0f, 14.0f, 16.0f, 20.0f })
    {
        for (const auto bold : { false, true })
        {
            const auto font = getInterFont (height, bold);
            const auto face = font.getTypefacePtr();

            ASSERT_NE (face, nullptr);
            EXPECT_TRUE (face->getName().startsWith ("Inter")) << face->getName();
            EXPECT_EQ (face->getStyle(), bold ? "Bold" : "Regular");
            EXPECT_FLOAT_EQ (font.getHeight(), height);
            EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), -0.005f);
            EXPECT_EQ (font.getMetricsKind(), juce::TypefaceMetricsKind::legacy);
        }
    }
}

TEST (InterFont, BoldAndRegularDifferOnlyInTheFace)
{
    const auto regular = getInterFont (16.0f, false);
    const auto bold = getInterFont (16.0f, true);

    // Regular and bold are two distinct Typeface objects of one family, and the bold one lays out
    // the same word wider.
    EXPECT_NE (regular.getTypefacePtr(), bold.getTypefacePtr());
    EXPECT_EQ (regular.getTypefacePtr()->getName(), bold.getTypefacePtr()->getName());
    EXPECT_FLOAT_EQ (regular.getHeight(), bold.getHeight());
    EXPECT_FLOAT_EQ (regular.getExtraKerningFactor(), bold.getExtraKerningFactor());
    EXPECT_GT (widthOf (bold, "Tonelatch"), widthOf (regular, "Tonelatch"));
}

TEST (InterFont, EveryCallSharesTheSameTwoFaces)
{
    // The 14-high faces are the reference: fonts of heights 10 to 14 must point at these very
    // objects, so the faces are made once and reused rather than made per call.
    const auto regular = getInterFont (14.0f, false).getTypefacePtr();
    const auto bold = getInterFont (14.0f, true).getTypefacePtr();

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (getInterFont (10.0f + (float) i, false).getTypefacePtr(), regular);
        EXPECT_EQ (getInterFont (10.0f + (float) i, true).getTypefacePtr(), bold);
    }
}

TEST (InterFont, TightenedSpacingMakesTextSlightlyNarrower)
{
    const auto font = getInterFont (20.0f, false);
    const auto loose = font.withExtraKerningFactor (0.0f);
    const auto text = juce::String ("Scale Root Scale Class");

    // The two bounds require the -0.005 kerning to shorten the string, but by less than five
    // percent of its untightened width.
    EXPECT_LT (widthOf (font, text), widthOf (loose, text));
    EXPECT_GT (widthOf (font, text), 0.95f * widthOf (loose, text));
}

TEST (InterFont, WithoutAFaceFallsBackToTheDefaultSansSerif)
{
    // 4096 copies of a single byte value are not a font file, so createSystemTypefaceFor yields a
    // null face; the loop then tries that and a default-constructed Ptr, both null.
    const std::vector<unsigned char> notAFont (4096, 0x5a);
    const auto unreadable = juce::Typeface::createSystemTypefaceFor (notAFont.data(), notAFont.size());
    ASSERT_EQ (unreadable, nullptr) << "bytes that are no font make no face";

    for (const auto& face : { unreadable, juce::Typeface::Ptr() })
    {
        // A null face must give the default sans-serif in its place, while height 14 and the
        // -0.005 kerning are still applied.
        const auto font = makeInterFont (face, 14.0f);

        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_NE (font.getTypefacePtr(), nullptr) << "a font is never built on a missing typeface";
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), -0.005f);
        EXPECT_GT (widthOf (font, "Chord"), 0.0f);
    }
}

//==============================================================================
TEST (InterLookAndFeel, EveryTextOfTheSelectorsIsTheRegularFaceAtFourteen)
{
    // The two combo boxes differ greatly in size and the label asks for 30 bold; if the
    // look-and-feel heeded either, some of the four fonts would not be 14 regular.
    InterLookAndFeel lookAndFeel;
    juce::ComboBox small, large;
    small.setSize (80, 20);
    large.setSize (300, 90);
    juce::Label label;
    label.setFont (juce::FontOptions (30.0f, juce::Font::bold));

    const std::vector<juce::Font> fonts{ lookAndFeel.getComboBoxFont (small), lookAndFeel.getComboBoxFont (large), lookAndFeel.getPopupMenuFont(), lookAndFeel.getLabelFont (label) };

    for (const auto& font : fonts)
    {
        ASSERT_NE (font.getTypefacePtr(), nullptr);
        // Each font is compared with the first, so all four must share one Typeface object.
        EXPECT_EQ (font.getTypefacePtr(), fonts.front().getTypefacePtr()) << "one face per look-and-feel";
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Regular");
        EXPECT_TRUE (font.getTypefacePtr()->getName().startsWith ("Inter"));
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), -0.005f);
        EXPECT_EQ (font.getMetricsKind(), juce::TypefaceMetricsKind::legacy);
    }
}

TEST (InterLookAndFeel, EachHoldsItsOwnFaceBesideTheSharedOnes)
{
    InterLookAndFeel first, second;
    juce::Label label;

    const auto firstFace = first.getLabelFont (label).getTypefacePtr();
    const auto secondFace = second.getLabelFont (label).getTypefacePtr();

    // Two instances hold different face objects, and neither is the face shared by getInterFont,
    // although all have the same family name.
    EXPECT_NE (firstFace, secondFace);
    EXPECT_NE (firstFace, getInterFont (14.0f, false).getTypefacePtr());
    EXPECT_EQ (firstFace->getName(), getInterFont (14.0f, false).getTypefacePtr()->getName());
}

TEST (InterLookAndFeel, ALabelDrawsAtFourteenWhateverFontItWasGiven)
{
    InterLookAndFeel lookAndFeel;

    juce::Label large ({}, "Scale Class"), plain ({}, "Scale Class");
    large.setFont (juce::FontOptions (30.0f, juce::Font::bold));
    large.setLookAndFeel (&lookAndFeel);
    plain.setLookAndFeel (&lookAndFeel);

    // Same text, one label given 30 bold and one left alone: identical images show the
    // look-and-feel never reads the label's font.
    const auto largeImage = renderLabel (large, "look-and-feel-label-given-30-bold");
    const auto plainImage = renderLabel (plain, "look-and-feel-label-default-font");

    // Once detached, the label draws with the default look-and-feel and its own 30 bold font, so
    // its image must differ; this shows the comparison can see a change of font.
    large.setLookAndFeel (nullptr);
    const auto ownFontImage = renderLabel (large, "label-own-font");
    plain.setLookAndFeel (nullptr);

    EXPECT_GT (paintedPixels (largeImage), 0);
    EXPECT_TRUE (sameImage (largeImage, plainImage)) << "the label's own font is not consulted";
    EXPECT_FALSE (sameImage (largeImage, ownFontImage));
}

TEST (InterLookAndFeel, ClosingOneWindowLeavesTheOthersTextUnchanged)
{
    auto closing = std::make_unique<InterLookAndFeel>();
    InterLookAndFeel staying;

    juce::Label label ({}, "Harmonic Minor"), other ({}, "Harmonic Minor");
    label.setLookAndFeel (&staying);
    other.setLookAndFeel (closing.get());

    // Each label uses its own look-and-feel, and the closing one has rendered once, so its face
    // has been used before it goes.
    const auto before = renderLabel (label, "look-and-feel-before-other-closes");
    renderLabel (other, "look-and-feel-of-closing-window");
    // The label is detached before the look-and-feel it uses is destroyed.
    other.setLookAndFeel (nullptr);
    closing.reset();
    const auto after = renderLabel (label, "look-and-feel-after-other-closes");

    EXPECT_GT (paintedPixels (before), 0);
    // The staying label renders the same before and after, so destroying one instance does not
    // touch the face the other holds.
    EXPECT_TRUE (sameImage (before, after));
    label.setLookAndFeel (nullptr);
}
} // namespace
