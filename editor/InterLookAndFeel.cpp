/*
 * Gives the selectors' combo boxes, pop-up menus and labels one shared font. Each of the three
 * font overrides goes through makeFont, which builds a 14-high font from the Inter typeface that
 * this object parses in its constructor.
 */
#include "InterLookAndFeel.h"

#include "InterFonts.h"
#include "TonelatchResources.h"

namespace
{
    constexpr float selectorTextHeight = 14.0f;
}

InterLookAndFeel::InterLookAndFeel()
{
    // If the bytes can't be parsed, the pointer stays null and makeInterFont falls back to
    // sans-serif.
    interTypeface = juce::Typeface::createSystemTypefaceFor (TonelatchResources::InterRegular_ttf,
                                                             TonelatchResources::InterRegular_ttfSize);
}

InterLookAndFeel::~InterLookAndFeel()
{
    interTypeface = nullptr;
}

juce::Font InterLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont();
}

juce::Font InterLookAndFeel::getPopupMenuFont()
{
    return makeFont();
}

juce::Font InterLookAndFeel::getLabelFont (juce::Label&)
{
    return makeFont();
}

juce::Font InterLookAndFeel::makeFont() const
{
    return makeInterFont (interTypeface, selectorTextHeight);
}
