#include "InterFonts.h"

#include "TonelatchResources.h"

namespace
{
    const juce::Typeface::Ptr& getInterRegularFace()
    {
        static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (TonelatchResources::InterRegular_ttf,
                                                                                         TonelatchResources::InterRegular_ttfSize);
        return face;
    }

    const juce::Typeface::Ptr& getInterBoldFace()
    {
        static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (TonelatchResources::InterBold_ttf,
                                                                                         TonelatchResources::InterBold_ttfSize);
        return face;
    }
} // namespace

juce::Font makeInterFont (const juce::Typeface::Ptr& face, float height)
{
    const auto options = face != nullptr ? juce::FontOptions (face)
                                         : juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);

    return juce::Font (options.withHeight (height)
                           .withMetricsKind (juce::TypefaceMetricsKind::legacy)
                           .withKerningFactor (interKerningFactor));
}

juce::Font getInterFont (float height, bool bold)
{
    // Both faces are made on the first call, whichever is asked for, so the cost of parsing
    // them falls on one call (the first window's construction) and not on a later paint.
    const auto& regularFace = getInterRegularFace();
    const auto& boldFace = getInterBoldFace();

    return makeInterFont (bold ? boldFace : regularFace, height);
}
