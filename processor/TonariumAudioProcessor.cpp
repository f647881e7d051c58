#include "TonariumAudioProcessor.h"

#include "ParamIDs.h"
#include "ParameterLayout.h"
#include "SavedState.h"
#include "ScaleDatabase.h"

namespace
{
    template <typename ParameterType>
    ParameterType& getTypedParameter (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        // The four parameters exist from construction on, so these casts cannot fail.
        return *dynamic_cast<ParameterType*> (state.getParameter (id));
    }
}

TonariumAudioProcessor::TonariumAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "TonariumParams", createParameterLayout())
    , modeParameter (getTypedParameter<juce::AudioParameterChoice> (parameters, ParamIDs::mode))
    , interruptParameter (getTypedParameter<juce::AudioParameterBool> (parameters, ParamIDs::interrupt))
    , rootParameter (getTypedParameter<juce::AudioParameterChoice> (parameters, ParamIDs::root))
    , scaleClassParameter (getTypedParameter<juce::AudioParameterChoice> (parameters, ParamIDs::scaleClass))
{
    scaleDatabase = loadScaleDatabase();

    rootParameter.addListener (this);
    scaleClassParameter.addListener (this);
    modeParameter.addListener (this);
}

TonariumAudioProcessor::~TonariumAudioProcessor()
{
    rootParameter.removeListener (this);
    scaleClassParameter.removeListener (this);
    modeParameter.removeListener (this);
}

const juce::String TonariumAudioProcessor::getName() const { return "Tonelatch"; }
void TonariumAudioProcessor::prepareToPlay (double, int) {}
void TonariumAudioProcessor::releaseResources() {}
double TonariumAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TonariumAudioProcessor::acceptsMidi() const { return true; }
bool TonariumAudioProcessor::producesMidi() const { return true; }
bool TonariumAudioProcessor::isMidiEffect() const { return false; }
bool TonariumAudioProcessor::hasEditor() const { return true; }
int TonariumAudioProcessor::getNumPrograms() { return 1; }
int TonariumAudioProcessor::getCurrentProgram() { return 0; }
void TonariumAudioProcessor::setCurrentProgram (int) {}
const juce::String TonariumAudioProcessor::getProgramName (int) { return {}; }
void TonariumAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* TonariumAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void TonariumAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

std::vector<std::pair<int, int>> TonariumAudioProcessor::getActiveNotePairs() const
{
    return {};
}

void TonariumAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedState::save (parameters, destData);
}

void TonariumAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SavedState::load (parameters, data, sizeInBytes);
}

int TonariumAudioProcessor::getModeIndex() const
{
    return modeParameter.getIndex();
}

bool TonariumAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.getMainOutputChannelSet();

    if (mainOutput != juce::AudioChannelSet::mono() && mainOutput != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == mainOutput;
}

void TonariumAudioProcessor::parameterValueChanged (int, float) {}

void TonariumAudioProcessor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (! gestureIsStarting)
        return;

    const auto call = [] (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    };

    if (parameterIndex == rootParameter.getParameterIndex())
        call (onRootGesture);
    else if (parameterIndex == scaleClassParameter.getParameterIndex())
        call (onScaleClassGesture);
    else if (parameterIndex == modeParameter.getParameterIndex())
        call (onModeGesture);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TonariumAudioProcessor();
}
