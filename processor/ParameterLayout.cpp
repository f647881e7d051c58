#include "ParameterLayout.h"

#include "ParamIDs.h"

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& parameterID,
                                                                 const juce::String& name,
                                                                 const juce::StringArray& choices,
                                                                 int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { parameterID, 0 }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeInterruptParameter (bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::interrupt, 0 }, "Interrupt", defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeScaleClassParameter (const juce::StringArray& choices, int defaultIndex)
{
    return makeChoiceParameter (ParamIDs::scaleClass, "Scale Class", choices, defaultIndex);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeChoiceParameter (ParamIDs::mode, "Mode", { "Scale", "Chord" }, 0));
    layout.add (makeInterruptParameter (true));
    layout.add (makeChoiceParameter (ParamIDs::root,
                                     "Root",
                                     { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" },
                                     0));
    layout.add (makeScaleClassParameter ({ "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor",
                                           "Octatonic", "Hexatonic", "Whole Tone" },
                                         1));
    return layout;
}
