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
    noteTargets.fill (0);
    activeNotes.reserve ((size_t) maxHeldNotes);
    retriggerQueue.reserve ((size_t) maxHeldNotes);
    // Nine bytes per event: room for every held note struck again and thousands of events more.
    // The output buffer trades places with the host's each block; it then has what the host's had.
    outputMidi.ensureSize (128 * 1024);
    startMidi.ensureSize (128 * 1024);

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
namespace
{
    bool isNoteOff (const juce::uint8* bytes, int numBytes) noexcept
    {
        const auto kind = numBytes >= 3 ? (bytes[0] & 0xf0) : 0;
        return kind == 0x80 || (kind == 0x90 && bytes[2] == 0);
    }

    // Controllers 120 and 123, and the channel-mode messages 124..127, which all end every note
    // of their channel.
    bool isAllNotesOff (const juce::uint8* bytes, int numBytes) noexcept
    {
        return numBytes >= 3 && (bytes[0] & 0xf0) == 0xb0 && (bytes[1] == 120 || bytes[1] >= 123);
    }

    int channelOf (const juce::uint8* bytes) noexcept { return (bytes[0] & 0x0f) + 1; }
}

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

    const auto rootIndex = ParameterScaling::rootIndexFromValue (normalisedValue (rootParameter));
    const auto scaleClassIndex = ParameterScaling::scaleClassIndexFromValue (normalisedValue (scaleClassParameter));

    if (rootIndex != lastRootIndex || scaleClassIndex != lastScaleClassIndex)
    {
        lastRootIndex = rootIndex;
        lastScaleClassIndex = scaleClassIndex;
        pitchMap = pitchMaps.get (rootIndex, scaleClassIndex);
        targetsChanged = true;
    }

    // Every incoming note's target, worked out again only when the scale, chord or mode changed.
    const auto chordMode = getModeIndex() == 1;

    if (targetsChanged || chordMode != noteTargetsInChordMode)
    {
        noteTargetsInChordMode = chordMode;
        for (int note = 0; note < 128; ++note)
            noteTargets[(size_t) note] = (juce::uint8) targetOf (note, chordMode);
    }

    if (targetsChanged && ParameterScaling::isInterruptOn (normalisedValue (interruptParameter)))
        remapActiveNotes();

    // Most blocks strike nothing again and cannot push a held note out: every event then keeps
    // its place, and notes are moved where they stand in the host's buffer.
    if (retriggerQueue.empty() && (int) activeNotes.size() + midi.getNumEvents() <= maxHeldNotes)
    {
        changeNotesInPlace (midi, true);
        heldNotePairs.publish (activeNotes);
        return;
    }

    // Every event is appended in the host's order. Only in a block that strikes notes again do the
    // events at samples 0 and 1 wait, until what is struck again there is known.
    outputMidi.clear();
    restrikesPending = ! retriggerQueue.empty();

    for (const auto metadata : midi)
    {
        if (restrikesPending && metadata.samplePosition > 1)
            addRestrikes();

        // Read the raw bytes: only note events are changed; everything else is appended as it came.
        const auto* bytes = metadata.data;

        if (metadata.numBytes >= 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0)
            addNoteOn (bytes, metadata.samplePosition);
        else if (isNoteOff (bytes, metadata.numBytes))
            routeNoteOff (bytes, metadata.samplePosition);
        else
        {
            if (isAllNotesOff (bytes, metadata.numBytes))
                forgetChannel (channelOf (bytes), metadata.samplePosition);
            addOutput (bytes, metadata.numBytes, metadata.samplePosition);
        }
    }

    if (restrikesPending)
        addRestrikes();

    if (! retriggerQueue.empty())
    {
        for (auto& held : activeNotes)
            held.restrike = -1;
        retriggerQueue.clear();
    }

    // The output becomes the block's buffer; the host's old buffer is ours to fill next time.
    midi.swapWith (outputMidi);

    heldNotePairs.publish (activeNotes);
}

void TonariumAudioProcessor::addOutput (const juce::uint8* bytes, int numBytes, int samplePosition) noexcept
{
    (restrikesPending && samplePosition >= 0 ? startMidi : outputMidi).addEvent (bytes, numBytes, samplePosition);
}

void TonariumAudioProcessor::addRestrikes() noexcept
{
    // Each re-struck note: off at its old pitch first, on at its new pitch one sample later.
    // A note-off at sample 1 that would end a new note-on at its own position goes before it.
    for (const auto& restrike : retriggerQueue)
    {
        const juce::uint8 off[] { restrike.offStatus, (juce::uint8) restrike.note.fromNote, restrike.offVelocity };
        outputMidi.addEvent (off, 3, 0);
    }

    for (const auto metadata : startMidi)
        if (metadata.samplePosition == 0)
            outputMidi.addEvent (metadata.data, metadata.numBytes, 0);

    for (const auto metadata : startMidi)
        if (endsRestrike (metadata))
            outputMidi.addEvent (metadata.data, metadata.numBytes, 1);

    for (const auto& restrike : retriggerQueue)
    {
        if (! restrike.strikes)
            continue;

        const auto velocity = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (restrike.note.velocity * 127.0f));
        const juce::uint8 on[] { (juce::uint8) (0x90 + restrike.note.channel - 1), (juce::uint8) restrike.note.toNote, velocity };
        outputMidi.addEvent (on, 3, 1);
    }

    for (const auto metadata : startMidi)
        if (metadata.samplePosition == 1 && ! endsRestrike (metadata))
            outputMidi.addEvent (metadata.data, metadata.numBytes, 1);

    startMidi.clear();
    restrikesPending = false;
}

void TonariumAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The audio as the framework's own bypass leaves it.
    juce::AudioProcessor::processBlockBypassed (buffer, midi);

    // Everything passes as it came, except that a key held from before the bypass is ended
    // where it sounds: its note-off passing unchanged would leave the moved note hanging.
    const auto heldBefore = activeNotes.size();
    changeNotesInPlace (midi, false);

    if (activeNotes.size() != heldBefore)
        heldNotePairs.publish (activeNotes);
}

// Note-offs of held keys go where their note-ons went, all-notes-off forgets its channel, and
// (when asked) note-ons are moved and held; every event stays where it is in the host's buffer.
void TonariumAudioProcessor::changeNotesInPlace (juce::MidiBuffer& midi, bool moveNoteOns) noexcept
{
    for (const auto metadata : midi)
    {
        // The iterator reads the buffer that this block owns and may change.
        auto* bytes = const_cast<juce::uint8*> (metadata.data);

        if (metadata.numBytes >= 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0)
        {
            if (moveNoteOns)
                bytes[1] = (juce::uint8) holdNote (bytes);
        }
        else if (isNoteOff (bytes, metadata.numBytes))
        {
            const auto held = findHeldNote (bytes);

            if (held != activeNotes.end())
            {
                bytes[1] = (juce::uint8) held->toNote;
                activeNotes.erase (held);
            }
        }
        else if (isAllNotesOff (bytes, metadata.numBytes))
        {
            forgetChannel (channelOf (bytes), metadata.samplePosition);
        }
    }
}

void TonariumAudioProcessor::addNoteOn (const juce::uint8* bytes, int samplePosition) noexcept
{
    // With every slot held, the oldest note makes room: it is ended just before the new one.
    if ((int) activeNotes.size() >= maxHeldNotes)
    {
        const auto& oldest = activeNotes.front();
        const juce::uint8 off[] { (juce::uint8) (0x80 + oldest.channel - 1), (juce::uint8) oldest.toNote, 0 };
        release (activeNotes.begin(), off, samplePosition);
    }

    const juce::uint8 moved[] { bytes[0], (juce::uint8) holdNote (bytes), bytes[2] };
    addOutput (moved, 3, samplePosition);
}

int TonariumAudioProcessor::holdNote (const juce::uint8* noteOn) noexcept
{
    const auto inputNote = (int) noteOn[1];
    const auto outputNote = mapNote (inputNote);

    // Written field by field into its slot: a record built aside and copied in stalls on the copy.
    auto& held = activeNotes.emplace_back();
    held.fromNote = inputNote;
    held.toNote = outputNote;
    held.channel = channelOf (noteOn);
    held.velocity = (float) noteOn[2] / 127.0f;
    return outputNote;
}

std::vector<NoteMapping>::iterator TonariumAudioProcessor::findHeldNote (const juce::uint8* noteOff) noexcept
{
    const auto note = (int) noteOff[1];
    const auto channel = channelOf (noteOff);
    return std::find_if (activeNotes.begin(), activeNotes.end(), [&] (const NoteMapping& m)
                         { return m.fromNote == note && m.channel == channel; });
}

void TonariumAudioProcessor::routeNoteOff (const juce::uint8* bytes, int samplePosition) noexcept
{
    const auto held = findHeldNote (bytes);

    if (held == activeNotes.end())
        addOutput (bytes, 3, samplePosition);
    else
        release (held, bytes, samplePosition);
}

void TonariumAudioProcessor::release (std::vector<NoteMapping>::iterator held, const juce::uint8* bytes, int samplePosition) noexcept
{
    // A key let go before its re-strike would sound is not struck again: its own note-off ends
    // the old pitch in the re-strike's place at sample 0.
    if (held->restrike >= 0 && samplePosition <= 1)
    {
        auto& restrike = retriggerQueue[(size_t) held->restrike];
        restrike.offStatus = bytes[0];
        restrike.offVelocity = bytes[2];
        restrike.strikes = false;
    }
    else
    {
        const juce::uint8 routed[] { bytes[0], (juce::uint8) held->toNote, bytes[2] };
        addOutput (routed, 3, samplePosition);
    }

    activeNotes.erase (held);
}

void TonariumAudioProcessor::forgetChannel (int channel, int samplePosition) noexcept
{
    // The instrument has ended every note of the channel; a re-strike not yet sounding stays silent.
    for (const auto& held : activeNotes)
        if (held.channel == channel && held.restrike >= 0 && samplePosition <= 1)
            retriggerQueue[(size_t) held.restrike].strikes = false;

    activeNotes.erase (std::remove_if (activeNotes.begin(), activeNotes.end(), [&] (const NoteMapping& m)
                                       { return m.channel == channel; }),
                       activeNotes.end());
}

bool TonariumAudioProcessor::endsRestrike (const juce::MidiMessageMetadata& event) const noexcept
{
    const auto* bytes = event.data;

    if (event.samplePosition != 1 || ! isNoteOff (bytes, event.numBytes))
        return false;

    return std::any_of (retriggerQueue.begin(), retriggerQueue.end(), [&] (const Restrike& restrike)
                        { return restrike.strikes && restrike.note.toNote == bytes[1] && restrike.note.channel == channelOf (bytes); });
}

//==============================================================================
int TonariumAudioProcessor::mapNote (int note) const noexcept
{
    // A note number outside 0..127 can only come from a malformed event; it is worked out on its own.
    return juce::isPositiveAndBelow (note, 128) ? (int) noteTargets[(size_t) note] : targetOf (note, noteTargetsInChordMode);
}

int TonariumAudioProcessor::targetOf (int note, bool chordMode) const noexcept
{
    const auto moved = (chordMode && chordMask != 0) ? moveToNearestMaskTone (note, chordMask)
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
    const auto& shared = sharedState.get();
    // The stamp is taken before the fields: a publication that lands while they are read leaves
    // a stamp in the block other than the one kept here, so the next block reads them again.
    const auto stamp = shared.getChangeStamp();

    if (shared.view == nullptr || stamp == lastChangeStamp)
        return;

    const auto publishedRoot = shared.getScaleRoot();
    const auto publishedClass = shared.getScaleClass();
    const auto publishedMask = shared.getChordMask();
    lastChangeStamp = stamp;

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
            held.restrike = (int) retriggerQueue.size();
            retriggerQueue.push_back ({ { held.toNote, target, held.channel, held.velocity },
                                        (juce::uint8) (0x80 + held.channel - 1), 0, true });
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
