#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look-and-feel of the window's selectors: their texts, pop-up menus and inner labels are
// drawn in the compiled-in Inter regular face at height 14, whatever size the box has or font
// a label was given. Each object holds a typeface of its own, made from the compiled-in bytes.
class InterLookAndFeel : public juce::LookAndFeel_V4
{
public:
    InterLookAndFeel();
    ~InterLookAndFeel() override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    juce::Font makeFont() const;

    juce::Typeface::Ptr interTypeface;

    JUCE_DECLARE_NON_COPYABLE (InterLookAndFeel)
};
