#include "TonariumAudioProcessor.h"
#include "TonariumAudioProcessorEditor.h"

#include "NoteMoves.h"
#include "ParamIDs.h"
#include "ParameterLayout.h"
#include "SavedState.h"
#include "ScaleDatabase.h"
#include "SharedStateBlock.h"

namespace
{
    template <typename ParameterType>
    ParameterType& getTypedParameter (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        // The four parameters exist from construction on, so these casts cannot fail.
        return *dynamic_cast<ParameterType*> (state.getParameter (id));
    }

    // The typed parameters hide getValue; the normalised value is what the scaling reads.
    float normalisedValue (const juce::AudioProcessorParameter& parameter) noexcept
    {
        return parameter.getValue();
    }
}

TonariumAudioProcessor::TonariumAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "TonariumParams", createParameterLayout())
    , scaleDatabase (loadScaleDatabase())
    , pitchMaps (scaleDatabase)
    , modeParameter (getTypedParameter<juce::AudioParameterChoice> (parameters, ParamIDs::mode))
    , interruptParameter (getTypedParameter<juce::AudioParameterBool> (parameters, ParamIDs::interrupt))
    , rootParameter (getTypedParameter<juce::AudioParameterChoice> (parameters, ParamIDs::root))
    , scaleClassParameter (getTypedParameter<juce::AudioParameterChoice> (parameters, ParamIDs::scaleClass))
{
    chordTargets.fill (-1);
    activeNotes.reserve ((size_t) maxHeldNotes);
    retriggerQueue.reserve ((size_t) maxHeldNotes);
    // Three bytes of data and a small header per event: room for a few thousand events a block.
    outputMidi.ensureSize (64 * 1024);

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
    return new TonariumAudioProcessorEditor (*this);
}

//==============================================================================
void TonariumAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();

    syncFromSharedState();

    bool targetsChanged = false;

    if (chordMask != lastChordMask)
    {
        lastChordMask = chordMask;
        targetsChanged = true;
    }

    outputMidi.clear();

    const auto rootIndex = ParameterScaling::rootIndexFromValue (normalisedValue (rootParameter));
    const auto scaleClassIndex = ParameterScaling::scaleClassIndexFromValue (normalisedValue (scaleClassParameter));

    if (rootIndex != lastRootIndex || scaleClassIndex != lastScaleClassIndex)
    {
        lastRootIndex = rootIndex;
        lastScaleClassIndex = scaleClassIndex;
        pitchMap = pitchMaps.get (rootIndex, scaleClassIndex);
        targetsChanged = true;
    }

    if (targetsChanged && ParameterScaling::isInterruptOn (normalisedValue (interruptParameter)))
        remapActiveNotes();

    // Each re-struck note: off at its old pitch first, on at its new pitch one sample later.
    for (const auto& restrike : retriggerQueue)
    {
        outputMidi.addEvent (juce::MidiMessage::noteOff (restrike.channel, restrike.fromNote, (juce::uint8) 0), 0);
        const auto velocity = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (restrike.velocity * 127.0f));
        outputMidi.addEvent (juce::MidiMessage::noteOn (restrike.channel, restrike.toNote, velocity), 1);
    }

    for (const auto metadata : midi)
    {
        // Read the raw bytes: only note events are touched, and nothing else is even copied.
        const auto* bytes = metadata.data;
        const auto kind = metadata.numBytes >= 3 ? (bytes[0] & 0xf0) : 0;

        if (kind == 0x90 && bytes[2] != 0)
            addNoteOn (bytes, metadata.samplePosition);
        else if (kind == 0x80 || kind == 0x90)
            routeNoteOff (bytes, metadata.samplePosition);
        else
            outputMidi.addEvent (bytes, metadata.numBytes, metadata.samplePosition);
    }

    retriggerQueue.clear();

    midi.clear();
    midi.addEvents (outputMidi, 0, -1, 0);

    heldNotePairs.publish (activeNotes);
}

void TonariumAudioProcessor::addNoteOn (const juce::uint8* bytes, int samplePosition) noexcept
{
    // With every slot held, a further note-on could not be followed to its note-off: it is not sent.
    if ((int) activeNotes.size() >= maxHeldNotes)
        return;

    const auto inputNote = (int) bytes[1];
    const auto outputNote = mapNote (inputNote);

    activeNotes.push_back ({ inputNote, outputNote, (bytes[0] & 0x0f) + 1, (float) bytes[2] / 127.0f });

    const juce::uint8 moved[] { bytes[0], (juce::uint8) outputNote, bytes[2] };
    outputMidi.addEvent (moved, 3, samplePosition);
}

void TonariumAudioProcessor::routeNoteOff (const juce::uint8* bytes, int samplePosition) noexcept
{
    const auto note = (int) bytes[1];
    const auto channel = (bytes[0] & 0x0f) + 1;
    const auto held = std::find_if (activeNotes.begin(), activeNotes.end(), [&] (const NoteMapping& m)
                                    { return m.fromNote == note && m.channel == channel; });

    if (held == activeNotes.end())
    {
        outputMidi.addEvent (bytes, 3, samplePosition);
        return;
    }

    // A note struck again in this block sounds from sample 1: a note-off at sample 0 would land
    // before that note-on and leave it hanging, so it follows the note-on instead.
    const auto restruckThisBlock = std::any_of (retriggerQueue.begin(), retriggerQueue.end(), [&] (const NoteMapping& restrike)
                                                { return restrike.toNote == held->toNote && restrike.channel == channel; });

    const juce::uint8 routed[] { bytes[0], (juce::uint8) held->toNote, bytes[2] };
    activeNotes.erase (held);
    outputMidi.addEvent (routed, 3, restruckThisBlock ? juce::jmax (1, samplePosition) : samplePosition);
}

//==============================================================================
int TonariumAudioProcessor::mapNote (int note) const noexcept
{
    const auto moved = (getModeIndex() == 1 && chordMask != 0) ? moveToNearestMaskTone (note, chordMask)
                                                                : mapNoteThroughPitchMap (note);
    return NoteMoves::foldIntoMidiRange (moved);
}

int TonariumAudioProcessor::mapNoteThroughPitchMap (int note) const noexcept
{
    return NoteMoves::moveByShorterWay (note, pitchMap[(size_t) NoteMoves::pitchClassOf (note)]);
}

int TonariumAudioProcessor::moveToNearestMaskTone (int note, juce::uint16 mask) const noexcept
{
    const auto pitchClass = NoteMoves::pitchClassOf (note);
    const auto target = mask == chordMask ? chordTargets[(size_t) pitchClass]
                                          : NoteMoves::nearestMaskPitchClass (pitchClass, mask);
    return target < 0 ? note : NoteMoves::moveByShorterWay (note, target);
}

void TonariumAudioProcessor::syncFromSharedState() noexcept
{
    const auto& shared = getSharedState();

    if (shared.view == nullptr || ! shared.hasChangedSince (lastChangeStamp))
        return;

    const auto publishedRoot = shared.getScaleRoot();
    const auto publishedClass = shared.getScaleClass();
    const auto publishedMask = shared.getChordMask();
    // Read the stamp again after the fields: a publication that overlapped them is seen next time.
    lastChangeStamp = shared.getChangeStamp();

    if (publishedMask != chordMask)
    {
        chordMask = publishedMask;
        for (int pc = 0; pc < 12; ++pc)
            chordTargets[(size_t) pc] = NoteMoves::nearestMaskPitchClass (pc, chordMask);
    }

    // The host is told the value it is given, so it must already lie within the parameter's range.
    const auto root = juce::jlimit (0, ParameterScaling::maxRootIndex, (int) publishedRoot);
    const auto scaleClass = juce::jlimit (0, ParameterScaling::maxScaleClassIndex, (int) publishedClass);
    rootParameter.setValueNotifyingHost ((float) root / (float) ParameterScaling::maxRootIndex);
    scaleClassParameter.setValueNotifyingHost ((float) scaleClass / (float) ParameterScaling::maxScaleClassIndex);
}

void TonariumAudioProcessor::remapActiveNotes() noexcept
{
    retriggerQueue.clear();

    for (auto& held : activeNotes)
    {
        const auto target = mapNote (held.fromNote);

        if (target != held.toNote)
        {
            retriggerQueue.push_back ({ held.toNote, target, held.channel, held.velocity });
            held.toNote = target;
        }
    }
}

std::vector<std::pair<int, int>> TonariumAudioProcessor::getActiveNotePairs() const
{
    return heldNotePairs.snapshot();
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
