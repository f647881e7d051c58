#include "ParameterLayout.h"

#include "ParamIDs.h"

namespace
{
    // An on/off parameter that is on when its normalised value is greater than 0.5, for every
    // reader. JUCE's own on/off range snaps 0.5 up to 1, so a host's 0.5, which plays as off,
    // would be saved as on and play as on after reloading. Only the snapping of plain values
    // differs: 0 and 1, all the plug-in ever saves, load exactly as before.
    class InterruptParameter final : public juce::AudioParameterBool
    {
    public:
        using juce::AudioParameterBool::AudioParameterBool;

        const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    private:
        static juce::NormalisableRange<float> makeRange()
        {
            const auto fromProportion = [] (float start, float end, float proportion) { return start + (end - start) * proportion; };
            const auto toProportion = [] (float start, float end, float value) { return (value - start) / (end - start); };
            const auto snapByTheRule = [] (float start, float end, float value) { return ParameterScaling::isInterruptOn ((value - start) / (end - start)) ? end : start; };

            juce::NormalisableRange<float> onOff { 0.0f, 1.0f, fromProportion, toProportion, snapByTheRule };
            onOff.interval = 1.0f;
            return onOff;
        }

        const juce::NormalisableRange<float> range = makeRange();
    };
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& parameterID,
                                                                 const juce::String& name,
                                                                 const juce::StringArray& choices,
                                                                 int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { parameterID, 0 }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeInterruptParameter (bool defaultValue)
{
    return std::make_unique<InterruptParameter> (juce::ParameterID { ParamIDs::interrupt, 0 }, "Interrupt", defaultValue);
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
    layout.add (makeScaleClassParameter ({ "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor", "Octatonic", "Hexatonic", "Whole Tone" },
                                         1));
    return layout;
}
