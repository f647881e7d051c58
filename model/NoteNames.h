#pragma once

#include "ScaleUtils.h"

#include <array>

// Root ids used in scale names, indexed by pitch class (0 = C).
inline constexpr std::array<const char*, ScaleUtils::numPitchClasses> scaleRootIds {
    "c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b"
};

// The musical signs, each made once per process and valid until the module unloads.
const juce::String& getFlatSign();
const juce::String& getSharpSign();
const juce::String& getDoubleFlatSign();
const juce::String& getDoubleSharpSign();

// Letter name with flats for the black keys except F#; "?" for any other value.
juce::String getNoteNameText (ScaleUtils::NoteName pitchClass);

// Same names as getNoteNameText; the empty text outside 0 to 11.
juce::String getDefaultNoteName (int pitchClass);

// A flat for every black key (Gb for 6); "C" outside 0 to 11. Used in front of chord types.
juce::String getFlatNoteName (int pitchClass);
