/*
 * Converts scale classes to the database's text form and reduces the roots of symmetric classes.
 * Both work by a switch over the enum, with a fallback for values outside it.
 */
#include "ScaleUtils.h"

juce::String scaleClassText (ScaleUtils::ScaleClass scaleClass)
{
    using ScaleUtils::ScaleClass;

    switch (scaleClass)
    {
        case ScaleClass::Acoustic: return "acoustic";
        case ScaleClass::Diatonic: return "diatonic";
        case ScaleClass::HarmonicMajor: return "harmonic_major";
        case ScaleClass::HarmonicMinor: return "harmonic_minor";
        case ScaleClass::Octatonic: return "octatonic";
        case ScaleClass::Hexatonic: return "hexatonic";
        case ScaleClass::WholeTone: return "whole_tone";
    }

    // Reached only by values outside the seven enumerators.
    return "Unknown";
}

int normaliseScaleRoot (int root, ScaleUtils::ScaleClass scaleClass)
{
    using ScaleUtils::ScaleClass;

    switch (scaleClass)
    {
        // Example: root 10 gives 1 for octatonic, 2 for hexatonic and 0 for whole tone.
        case ScaleClass::Octatonic: return root % 3;
        case ScaleClass::Hexatonic: return root % 4;
        case ScaleClass::WholeTone: return root % 2;
        case ScaleClass::Acoustic:
        case ScaleClass::Diatonic:
        case ScaleClass::HarmonicMajor:
        case ScaleClass::HarmonicMinor:
            break;
    }

    // Seven-note classes, and values outside the enum, keep the root unchanged.
    return root;
}
