#pragma once

#include "InterLookAndFeel.h"
#include "MappingVisualizer.h"
#include "ScaleUtils.h"
#include "TonariumAudioProcessor.h"
#include "TonariumInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in window: a header with the title, the product name and the "Interrupt" toggle,
// the scale ring, the keyboard picture of the mapping, and a bottom bar with the mode selector,
// the chord status and the root and scale-class selectors.
//
// The window keeps no musical state of its own: its selectors follow the parameters through
// their attachments, and a 33 ms timer follows ROOT, SCALE_CLASS, the published chord and the
// held notes. Everything here runs on the message thread.
class TonariumAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit TonariumAudioProcessorEditor (TonariumAudioProcessor& owner);
    ~TonariumAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;

    // The text of the chord status: the published chord's name, spelled as the current scale
    // writes its root, or an em dash while no chord is published.
    juce::String buildChordStatusText() const;

    // Highlight colour, scale name and mapping of the keyboard picture: the published chord's
    // nearest tones in chord mode, else the current scale's pitch map.
    void updateMappingDisplay();

    // The chord status text, and the ring set from what the two selectors show.
    void refreshStatusAndScale();

    static constexpr int windowWidth = 462;
    static constexpr int windowHeight = 500;
    static constexpr int timerIntervalMs = 33;

private:
    // Installed on the processor for the three gestures. Being a type of our own, it lets the
    // destructor recognise its own callbacks and withdraw only those, never a later window's.
    struct GestureHandler
    {
        TonariumAudioProcessorEditor* editor;
        void operator()() const { editor->handleGesture(); }
    };

    void handleRingSelection (ScaleUtils::NoteName root, ScaleUtils::ScaleClass scaleClass);
    void handleScaleSelectorChange();
    void handleModeChange();
    void handleGesture();

    void installGestureHandlers();
    void withdrawGestureHandlers();

    int readRootIndex() const;
    int readScaleClassIndex() const;
    juce::Colour getCurrentRootColour() const;
    juce::String getCurrentScaleName() const;
    void applyRootColour();

    juce::Colour backgroundColour { 0xff0a0a0f };
    juce::Colour accentColour { 0xff6366f1 };
    juce::Colour captionColour { 0xff8888aa };
    juce::Colour textColour { 0xffffffff };
    juce::Colour bottomBandColour { 0xff12121a };

    TonariumInterface scaleRing;
    MappingVisualizer mappingVisualizer;

    juce::Label titleLabel;
    juce::Label productLabel;

    juce::Label rootLabel;
    juce::ComboBox rootSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> rootAttachment;

    juce::Label scaleClassLabel;
    juce::ComboBox scaleClassSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> scaleClassAttachment;

    juce::Label chordLabel;
    juce::Label chordStatusLabel;

    juce::Label modeLabel;
    juce::ComboBox modeSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;

    juce::ToggleButton interruptToggle { "Graceful" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> interruptAttachment;

    // Declared after the selectors it is set on, so it goes before them; the destructor takes
    // it off them first all the same.
    InterLookAndFeel interLookAndFeel;

    juce::var scaleDatabase;

    int lastShownRoot = -1;
    int lastShownScaleClass = -1;
    juce::uint16 lastShownChordMask = 0;
    bool sharedStatePresent = false;
    // The block's stamp as the timer's last refresh read it, before the chord's fields. A
    // publication that lands while the fields are read, or later, leaves another stamp in the
    // block, so the next tick shows the block again.
    juce::uint64 lastShownStamp = 0;

    TonariumAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonariumAudioProcessorEditor)
};
