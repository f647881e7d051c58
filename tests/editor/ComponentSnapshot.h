#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Paints a component and its children with the software renderer into a transparent ARGB image of its size.
juce::Image renderComponent (juce::Component& component);

// Writes the image as <test output dir>/editor/<name>.png, for a reviewer to look at.
void saveForReview (const juce::Image& image, const juce::String& name);

// The pixel's colour as 0xAARRGGBB.
juce::uint32 argbAt (const juce::Image& image, int x, int y);
