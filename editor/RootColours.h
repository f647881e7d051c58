#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// One colour per root, indexed by the root after normaliseScaleRoot: the captions, the toggle's
// tick, the keyboard's highlight and the ring's seven-note shapes all take the current scale's
// colour from here, so one scale looks the same everywhere in the window.
// clang-format off
inline const std::array<juce::Colour, 12> rootColourTable {
    juce::Colour (0xffff496du), juce::Colour (0xff01cb91u), juce::Colour (0xffda8effu), juce::Colour (0xfffbe906u),
    juce::Colour (0xff017ae6u), juce::Colour (0xffee7a3cu), juce::Colour (0xff08d2d1u), juce::Colour (0xffff73cbu),
    juce::Colour (0xff8eff04u), juce::Colour (0xff877df9u), juce::Colour (0xffffab00u), juce::Colour (0xff03a6d0u)
};
// clang-format on

// The table's colour for a root; a root outside 0 to 11 (only damaged data gives one) wraps round
// the octave instead of reading past the table.
inline juce::Colour getRootColour (int root)
{
    const auto size = (int) rootColourTable.size();
    return rootColourTable[(size_t) (((root % size) + size) % size)];
}
