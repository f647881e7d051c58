#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// MODE, INTERRUPT, ROOT and SCALE_CLASS, in the order the host lists them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& parameterID,
                                                                 const juce::String& name,
                                                                 const juce::StringArray& choices,
                                                                 int defaultIndex);
std::unique_ptr<juce::AudioParameterBool> makeInterruptParameter (bool defaultValue);
std::unique_ptr<juce::AudioParameterChoice> makeScaleClassParameter (const juce::StringArray& choices,
                                                                     int defaultIndex);

// How every reader and writer turns the normalised values into indices and back:
// ROOT spans 0..11 and SCALE_CLASS 0..6, read with JUCE's rounding (halves to even).
namespace ParameterScaling
{
    inline constexpr int maxRootIndex = 11;
    inline constexpr int maxScaleClassIndex = 6;

    inline int rootIndexFromValue (float normalised) { return juce::roundToInt (normalised * (float) maxRootIndex); }
    inline int scaleClassIndexFromValue (float normalised) { return juce::roundToInt (normalised * (float) maxScaleClassIndex); }
    inline float valueFromRootIndex (int index) { return (float) index / (float) maxRootIndex; }
    inline float valueFromScaleClassIndex (int index) { return (float) index / (float) maxScaleClassIndex; }
    inline bool isInterruptOn (float normalised) { return normalised > 0.5f; }
}
