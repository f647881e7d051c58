#include "TonariumAudioProcessor.h"
#include "TonariumAudioProcessorEditor.h"

#include "MidiBytes.h"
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
    // The output buffer trades places with the host's, which the client reserves as large.
    outputMidi.ensureSize ((size_t) BlockRoom::midiBufferBytes);
    startMidi.ensureSize ((size_t) BlockRoom::midiBufferBytes);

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
    buffer.clear(); // the plug-in's audio output is silence

    syncFromSharedState();
    const auto targetsChanged = followScaleAndChord();
    const auto retriggering = strikesHeldNotesAgain (targetsChanged);

    // Most blocks strike nothing again, cannot push a held note out and keep within the host's
    // limit: every event then keeps its place, and notes are moved where they stand in the host's
    // buffer.
    const auto numEvents = midi.getNumEvents();

    if (! retriggering && numEvents <= BlockRoom::maxEventsPerBlock && activeNotes.size() + numEvents <= maxHeldNotes)
    {
        changeNotesInPlace (midi, true);
        activeNotes.publishChanges();
        return;
    }

    auto incoming = BlockRoom::Incoming::count (midi);
    BlockRoom::keepWithinLimit (midi, incoming, outputMidi);
    room = BlockRoom (incoming, activeNotes.size(), maxHeldNotes);

    if (retriggering)
        remapActiveNotes();

    if (retriggerQueue.empty() && activeNotes.size() + incoming.noteOns <= maxHeldNotes)
        changeNotesInPlace (midi, true);
    else
        routeInOrder (midi);

    activeNotes.publishChanges();
}

void TonariumAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The audio as the framework's own bypass leaves it.
    juce::AudioProcessor::processBlockBypassed (buffer, midi);

    // Everything passes as it came, except that a key held from before the bypass is ended
    // where it sounds: its note-off passing unchanged would leave the moved note hanging.
    // Beyond the client's limit only events that end no note are left out, so what was ended
    // here still goes out.
    if (changeNotesInPlace (midi, false) > BlockRoom::maxEventsPerBlock)
    {
        auto incoming = BlockRoom::Incoming::count (midi);
        BlockRoom::keepWithinLimit (midi, incoming, outputMidi);
    }

    activeNotes.publishChanges();
}

// Reads the chord adopted last, ROOT, SCALE_CLASS and MODE, and works out every incoming note's
// target again when they changed. Whether the scale or chord changed (MODE alone strikes nothing again).
bool TonariumAudioProcessor::followScaleAndChord() noexcept
{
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

    const auto chordMode = getModeIndex() == 1;

    if (targetsChanged || chordMode != noteTargetsInChordMode)
    {
        noteTargetsInChordMode = chordMode;
        for (int note = 0; note < 128; ++note)
            noteTargets[(size_t) note] = (juce::uint8) targetOf (note, chordMode);
    }

    return targetsChanged;
}

// With INTERRUPT on, held notes are struck again when their targets changed, and in the blocks
// after one that had no room for all of them. With it off they stay where they sound.
bool TonariumAudioProcessor::strikesHeldNotesAgain (bool targetsChanged) noexcept
{
    if (! targetsChanged && ! retriggersWaiting)
        return false;

    if (! ParameterScaling::isInterruptOn (normalisedValue (interruptParameter)))
    {
        retriggersWaiting = false;
        return false;
    }

    return true;
}

// Note-offs of held keys go where their note-ons went, all-notes-off forgets its channel, and
// (when asked) note-ons are moved and held; every event stays where it is in the host's buffer.
// Returns the number of events.
int TonariumAudioProcessor::changeNotesInPlace (juce::MidiBuffer& midi, bool moveNoteOns) noexcept
{
    int numEvents = 0;

    for (const auto metadata : midi)
    {
        ++numEvents;

        // The iterator reads the buffer that this block owns and may change.
        auto* bytes = const_cast<juce::uint8*> (metadata.data);

        if (MidiBytes::isNoteOn (bytes, metadata.numBytes))
        {
            if (moveNoteOns)
                bytes[1] = (juce::uint8) holdNote (bytes);
        }
        else if (MidiBytes::isNoteOff (bytes, metadata.numBytes))
        {
            const auto toNote = activeNotes.releaseFirst (MidiBytes::channelOf (bytes), bytes[1]);

            if (toNote >= 0)
                bytes[1] = (juce::uint8) toNote;
        }
        else if (MidiBytes::isAllNotesOff (bytes, metadata.numBytes))
        {
            activeNotes.releaseChannel (MidiBytes::channelOf (bytes), [] (HeldNotes::Slot) {});
        }
    }

    return numEvents;
}

// Every event is appended in the host's order. Only in a block that strikes notes again do the
// events at samples 0 and 1 wait, until what is struck again there is known.
void TonariumAudioProcessor::routeInOrder (juce::MidiBuffer& midi) noexcept
{
    outputMidi.clear();
    retriggersPending = ! retriggerQueue.empty();

    for (const auto metadata : midi)
    {
        if (retriggersPending && metadata.samplePosition > 1)
            addRetriggers();

        // Read the raw bytes: only note events are changed; everything else is appended as it came.
        const auto* bytes = metadata.data;

        if (MidiBytes::isNoteOn (bytes, metadata.numBytes))
            addNoteOn (bytes, metadata.samplePosition);
        else if (MidiBytes::isNoteOff (bytes, metadata.numBytes))
            routeNoteOff (bytes, metadata.samplePosition);
        else
        {
            if (MidiBytes::isAllNotesOff (bytes, metadata.numBytes))
                forgetChannel (MidiBytes::channelOf (bytes), metadata.samplePosition);
            addOutput (bytes, metadata.numBytes, metadata.samplePosition);
        }
    }

    if (retriggersPending)
        addRetriggers();

    retriggerQueue.clear();

    // The output becomes the block's buffer; the host's old buffer is ours to fill next time.
    midi.swapWith (outputMidi);
}

void TonariumAudioProcessor::addNoteOn (const juce::uint8* bytes, int samplePosition) noexcept
{
    // With every slot held, the oldest note makes room: it is ended just before the new one.
    if (activeNotes.isFull())
    {
        if (! room.fitsNoteOffForRoom())
            return; // no room left in the block for that note-off: the new note is not played

        const auto oldest = activeNotes.oldest();
        const auto& note = activeNotes[oldest];
        const juce::uint8 off[] { (juce::uint8) (0x80 + note.channel - 1), (juce::uint8) note.toNote, 0 };
        release (oldest, off, samplePosition);
    }

    const juce::uint8 moved[] { bytes[0], (juce::uint8) holdNote (bytes), bytes[2] };
    addOutput (moved, 3, samplePosition);
}

int TonariumAudioProcessor::holdNote (const juce::uint8* noteOn) noexcept
{
    const auto inputNote = (int) noteOn[1];
    const auto outputNote = mapNote (inputNote);
    activeNotes.hold (inputNote, outputNote, MidiBytes::channelOf (noteOn), (float) noteOn[2] / 127.0f);
    return outputNote;
}

void TonariumAudioProcessor::routeNoteOff (const juce::uint8* bytes, int samplePosition) noexcept
{
    const auto held = activeNotes.findFirst (MidiBytes::channelOf (bytes), bytes[1]);

    if (held == HeldNotes::none)
        addOutput (bytes, 3, samplePosition);
    else
        release (held, bytes, samplePosition);
}

void TonariumAudioProcessor::release (HeldNotes::Slot held, const juce::uint8* bytes, int samplePosition) noexcept
{
    // A key let go before its re-trigger would sound is not struck again: its own note-off ends
    // the old pitch in the re-trigger's place at sample 0.
    auto* retrigger = retriggerQueue.letGo (held);

    if (retrigger != nullptr && samplePosition <= 1)
    {
        retrigger->offStatus = bytes[0];
        retrigger->offVelocity = bytes[2];
        retriggerQueue.cancelStrike (*retrigger);
    }
    else
    {
        const juce::uint8 routed[] { bytes[0], (juce::uint8) activeNotes[held].toNote, bytes[2] };
        addOutput (routed, 3, samplePosition);
    }

    activeNotes.release (held);
}

void TonariumAudioProcessor::forgetChannel (int channel, int samplePosition) noexcept
{
    // The instrument has ended every note of the channel; a re-trigger not yet sounding stays silent.
    activeNotes.releaseChannel (channel, [&] (HeldNotes::Slot held) {
        if (auto* retrigger = retriggerQueue.letGo (held); retrigger != nullptr && samplePosition <= 1)
            retriggerQueue.cancelStrike (*retrigger);
    });
}

void TonariumAudioProcessor::addOutput (const juce::uint8* bytes, int numBytes, int samplePosition) noexcept
{
    (retriggersPending && samplePosition >= 0 ? startMidi : outputMidi).addEvent (bytes, numBytes, samplePosition);
}

void TonariumAudioProcessor::addRetriggers() noexcept
{
    // Each held note struck again: off at its old pitch first, on at its new pitch one sample later.
    // A note-off at sample 1 that would end a new note-on at its own position goes before it.
    for (const auto& retrigger : retriggerQueue)
    {
        // fromNote: the pitch sounding until now.
        const juce::uint8 off[] { retrigger.offStatus, (juce::uint8) retrigger.note.fromNote, retrigger.offVelocity };
        outputMidi.addEvent (off, 3, 0);
    }

    for (const auto metadata : startMidi)
        if (metadata.samplePosition == 0)
            outputMidi.addEvent (metadata.data, metadata.numBytes, 0);

    for (const auto metadata : startMidi)
        if (endsRetrigger (metadata))
            outputMidi.addEvent (metadata.data, metadata.numBytes, 1);

    for (const auto& retrigger : retriggerQueue)
    {
        if (! retrigger.strikes)
            continue;

        // toNote: the new pitch; velocity: the held note's own, given back as its byte.
        const auto velocity = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (retrigger.note.velocity * 127.0f));
        const juce::uint8 on[] { (juce::uint8) (0x90 + retrigger.note.channel - 1), (juce::uint8) retrigger.note.toNote, velocity };
        outputMidi.addEvent (on, 3, 1);
    }

    for (const auto metadata : startMidi)
        if (metadata.samplePosition == 1 && ! endsRetrigger (metadata))
            outputMidi.addEvent (metadata.data, metadata.numBytes, 1);

    startMidi.clear();
    retriggersPending = false;
}

bool TonariumAudioProcessor::endsRetrigger (const juce::MidiMessageMetadata& event) const noexcept
{
    return event.samplePosition == 1 && MidiBytes::isNoteOff (event.data, event.numBytes)
           && retriggerQueue.strikesAt (MidiBytes::channelOf (event.data), event.data[1]);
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
    retriggersWaiting = false;

    for (const auto held : activeNotes)
    {
        const auto& note = activeNotes[held];
        const auto target = mapNote (note.fromNote);

        if (target == note.toNote)
            continue;

        // No room left in this block: this note and the later ones keep sounding where they are
        // and are struck again in a following block.
        if (room.retriggersThatFit() == 0)
        {
            retriggersWaiting = true;
            break;
        }

        room.takeRetrigger();
        retriggerQueue.add (held, { note.toNote, target, note.channel, note.velocity });
        activeNotes.moveTo (held, target);
    }
}

std::vector<std::pair<int, int>> TonariumAudioProcessor::getActiveNotePairs() const
{
    return activeNotes.snapshotPairs();
}

//==============================================================================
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

    const auto call = [] (const std::function<void()>& callback) {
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
