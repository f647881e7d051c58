#pragma once

#include <juce_core/juce_core.h>

namespace ScaleUtils
{
    // The twelve pitch classes; also the order of the ROOT choices.
    enum class NoteName : int
    {
        C = 0,
        CSharp,
        D,
        DSharp,
        E,
        F,
        FSharp,
        G,
        GSharp,
        A,
        ASharp,
        B
    };

    // The seven scale classes; also the order of the SCALE_CLASS choices.
    // Other values can occur (casts from host or published data) and are handled as "unknown".
    enum class ScaleClass : int
    {
        Acoustic = 0,
        Diatonic,
        HarmonicMajor,
        HarmonicMinor,
        Octatonic,
        Hexatonic,
        WholeTone
    };

    inline constexpr int numScaleClasses = 7;
    inline constexpr int numPitchClasses = 12;
}

// The text form of a class as the scale database writes it; "Unknown" for any other value.
juce::String scaleClassText (ScaleUtils::ScaleClass scaleClass);

// A symmetric scale repeats under transposition, so its root is reduced (truncating remainder,
// sign of the root): mod 3 octatonic, mod 4 hexatonic, mod 2 whole tone. Other classes keep the root.
int normaliseScaleRoot (int root, ScaleUtils::ScaleClass scaleClass);
