#pragma once

#include "BlockRoom.h"
#include "HeldNotes.h"
#include "NoteMapping.h"
#include "PitchMapTable.h"
#include "RetriggerQueue.h"
#include "SharedStateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

// The plug-in's audio processor: owns the four parameters and moves incoming notes onto
// the chosen scale, or onto the chord another program publishes in the shared-state block.
class TonariumAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorParameter::Listener
{
public:
    TonariumAudioProcessor();
    ~TonariumAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // MODE's choice index; 1 is chord mode.
    int getModeIndex() const;

    // The held notes as (input pitch class, output pitch class), in note-on order.
    std::vector<std::pair<int, int>> getActiveNotePairs() const;

    // Called on the message thread when a change gesture begins on ROOT, SCALE_CLASS or MODE.
    // The editor installs them and clears them before it goes away.
    std::function<void()> onRootGesture;
    std::function<void()> onScaleClassGesture;
    std::function<void()> onModeGesture;

    juce::AudioProcessorValueTreeState parameters;

    // Room for this many held notes (and as many struck again in one block) without allocating.
    // A note-on beyond it ends the oldest held note first, so every note can still be ended.
    static constexpr int maxHeldNotes = HeldNotes::capacity;

private:
    int mapNote (int note) const noexcept;
    int targetOf (int note, bool chordMode) const noexcept;
    int mapNoteThroughPitchMap (int note) const noexcept;
    int moveToNearestMaskTone (int note, juce::uint16 mask) const noexcept;
    void syncFromSharedState() noexcept;
    void remapActiveNotes() noexcept;

    // The steps of a block.
    bool followScaleAndChord() noexcept;
    bool strikesHeldNotesAgain (bool targetsChanged) noexcept;
    int changeNotesInPlace (juce::MidiBuffer& midi, bool moveNoteOns) noexcept;
    void routeInOrder (juce::MidiBuffer& midi) noexcept;

    // What each event does to the held notes, and what it sends.
    void addNoteOn (const juce::uint8* bytes, int samplePosition) noexcept;
    forcedinline int holdNote (const juce::uint8* noteOn) noexcept;
    void routeNoteOff (const juce::uint8* bytes, int samplePosition) noexcept;
    void release (HeldNotes::Slot held, const juce::uint8* bytes, int samplePosition) noexcept;
    void forgetChannel (int channel, int samplePosition) noexcept;
    void addOutput (const juce::uint8* bytes, int numBytes, int samplePosition) noexcept;
    void addRetriggers() noexcept;
    bool endsRetrigger (const juce::MidiMessageMetadata& event) const noexcept;

    juce::var scaleDatabase;
    PitchMapTable pitchMaps;
    PitchMapTable::PitchMap pitchMap {};
    HeldNotes activeNotes;
    RetriggerQueue retriggerQueue;
    int lastRootIndex = -1;
    int lastScaleClassIndex = -1;
    juce::uint16 lastChordMask = 0;
    juce::uint64 lastChangeStamp = 0;
    // Made with the processor, so the audio thread only ever reads a block that is already there.
    SharedStateReader sharedState;
    juce::uint16 chordMask = 0;
    // Where each pitch class goes under chordMask (-1: nowhere), worked out once per adopted mask.
    std::array<int, 12> chordTargets;
    // Where each note number 0..127 goes under the current pitch map, chord and mode.
    std::array<juce::uint8, 128> noteTargets;
    bool noteTargetsInChordMode = false;
    // Held notes that a full block left at their old pitches, to strike again in a following block.
    bool retriggersWaiting = false;

    // The room the current block leaves for what the plug-in adds to the host's events.
    BlockRoom room;
    // The block's output, and in a block that strikes notes again its events at samples 0 and 1
    // until the re-triggers there are known (retriggersPending).
    juce::MidiBuffer outputMidi, startMidi;
    bool retriggersPending = false;

    // Resolved once so the audio thread never looks a parameter up by name.
    juce::AudioParameterChoice& modeParameter;
    juce::AudioParameterBool& interruptParameter;
    juce::AudioParameterChoice& rootParameter;
    juce::AudioParameterChoice& scaleClassParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonariumAudioProcessor)
};
