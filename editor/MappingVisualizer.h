#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

// A one-octave keyboard picture of the current note mapping. Keys that keep their pitch are filled
// in the highlight colour, the others white (black keys too); every key is labelled with the
// spelled name of the pitch class it is moved to. Each held note is marked by a grey triangle above
// the key played and a highlight-coloured one below the key that sounds.
class MappingVisualizer : public juce::Component
{
public:
    MappingVisualizer();
    ~MappingVisualizer() override;

    // Each replaces its value and repaints the whole picture, changed or not.
    void setMapping (juce::var newMapping);
    void setHighlightColour (juce::Colour newColour);
    void setNotePairs (std::vector<std::pair<int, int>> newNotePairs);

    // The current scale id as makeScaleName builds it; it decides how the labels are spelled.
    // Whoever changes it asks for the repaint.
    juce::String scaleName;

    // What the picture shows on a key: whether it keeps its pitch, and its label.
    bool isKeyHighlighted (int pitchClass) const;
    juce::String getKeyLabel (int pitchClass) const;

    // Geometry of the picture at a size: a key's rectangle and its label's band (empty outside 0 to 11),
    // and where the markers of a pitch class stand.
    static juce::Rectangle<float> getKeyArea (int pitchClass, float width, float height);
    static juce::Rectangle<float> getLabelArea (int pitchClass, float width, float height);
    static float getKeyCentreX (int pitchClass, float leftEdge, float keyWidth);

    void paint (juce::Graphics& g) override;

private:
    int getMappedPitchClass (int pitchClass) const;
    bool isPitchClassUnchanged (int pitchClass) const;
    juce::String noteNameFor (int pitchClass) const;
    void drawKey (juce::Graphics& g, int pitchClass, const juce::Font& labelFont) const;
    static void drawNoteMarker (juce::Graphics& g, float x, float y, juce::Colour colour);

    juce::var mapping;
    juce::Colour highlightColour { 0xffc0e8e8 };
    std::vector<std::pair<int, int>> notePairs;

    JUCE_DECLARE_NON_COPYABLE (MappingVisualizer)
};
