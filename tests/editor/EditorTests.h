#pragma once

#include "../processor/ProcessorHarness.h"
#include "EditorMessageLoop.h"
#include "MappingVisualizer.h"
#include "ScaleDatabase.h"
#include "ScaleSpellings.h"
#include "TonariumAudioProcessorEditor.h"
#include "TonariumInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// The window's children as a user meets them, in the order the window stacks them
// (each added on top of those before it). Looking them up by that order checks it too.
struct EditorView
{
    explicit EditorView (juce::Component& editor)
        : titleLabel (child<juce::Label> (editor, 0))
        , productLabel (child<juce::Label> (editor, 1))
        , scaleRing (child<TonariumInterface> (editor, 2))
        , mappingVisualizer (child<MappingVisualizer> (editor, 3))
        , rootLabel (child<juce::Label> (editor, 4))
        , rootSelector (child<juce::ComboBox> (editor, 5))
        , scaleClassLabel (child<juce::Label> (editor, 6))
        , scaleClassSelector (child<juce::ComboBox> (editor, 7))
        , chordLabel (child<juce::Label> (editor, 8))
        , chordStatusLabel (child<juce::Label> (editor, 9))
        , modeLabel (child<juce::Label> (editor, 10))
        , modeSelector (child<juce::ComboBox> (editor, 11))
        , interruptToggle (child<juce::ToggleButton> (editor, 12))
    {
    }

    template <typename Type>
    static Type& child (juce::Component& parent, int index)
    {
        auto* component = dynamic_cast<Type*> (parent.getChildComponent (index));

        if (component == nullptr)
        {
            ADD_FAILURE() << "child " << index << " is missing or of another type";
            std::abort();
        }

        return *component;
    }

    juce::Label& titleLabel;
    juce::Label& productLabel;
    TonariumInterface& scaleRing;
    MappingVisualizer& mappingVisualizer;
    juce::Label& rootLabel;
    juce::ComboBox& rootSelector;
    juce::Label& scaleClassLabel;
    juce::ComboBox& scaleClassSelector;
    juce::Label& chordLabel;
    juce::Label& chordStatusLabel;
    juce::Label& modeLabel;
    juce::ComboBox& modeSelector;
    juce::ToggleButton& interruptToggle;

    // The twelve labels of the keyboard picture, C to B.
    std::vector<std::string> keyLabels() const
    {
        std::vector<std::string> labels;
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            labels.push_back (mappingVisualizer.getKeyLabel (pitchClass).toStdString());
        return labels;
    }

    // The pitch classes whose keys are highlighted.
    std::vector<int> highlightedKeys() const
    {
        std::vector<int> keys;
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            if (mappingVisualizer.isKeyHighlighted (pitchClass))
                keys.push_back (pitchClass);
        return keys;
    }
};

// A processor with a fresh block, and its window.
class EditorHarness : public ProcessorHarness
{
public:
    // The block is made fresh once per process: this process's mapping of it is made once
    // and kept, so a second fresh block would be one the process never sees.
    static void SetUpTestSuite()
    {
        [[maybe_unused]] static const auto once = []
        {
            ProcessorHarness::SetUpTestSuite();
            return true;
        }();
    }

    EditorView open()
    {
        editor = std::make_unique<TonariumAudioProcessorEditor> (*processor);
        return EditorView (*editor);
    }

    void TearDown() override { editor.reset(); }

    std::unique_ptr<TonariumAudioProcessorEditor> editor;
};

inline juce::uint32 argbOf (const juce::Label& label) { return label.findColour (juce::Label::textColourId).getARGB(); }
inline juce::uint32 tickArgbOf (const juce::ToggleButton& toggle) { return toggle.findColour (juce::ToggleButton::tickColourId).getARGB(); }

// The picture as it would be drawn now, for checking colours at given points.
inline juce::Image renderComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

inline std::string hex (juce::uint32 argb)
{
    return juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8).toStdString();
}

// Expected keyboard labels for a mapping, spelled as the keyboard spells them.
inline std::vector<std::string> labelsFor (const std::array<int, 12>& mapping, const juce::String& scaleName)
{
    std::vector<std::string> labels;
    for (auto target : mapping)
        labels.push_back (getSpelledNoteName (target, scaleName).toStdString());
    return labels;
}

// Musical signs as the window writes them.
inline const std::string emDash = "\xe2\x80\x94";
inline const std::string sharpSign = "\xe2\x99\xaf";
inline const std::string flatSign = "\xe2\x99\xad";

constexpr juce::uint16 maskOf (std::initializer_list<int> pitchClasses)
{
    juce::uint16 mask = 0;
    for (auto pc : pitchClasses)
        mask = (juce::uint16) (mask | (1u << pc));
    return mask;
}

inline constexpr auto cMajorTriad = maskOf ({ 0, 4, 7 });
inline constexpr auto dFlatSeventh = maskOf ({ 1, 5, 8, 11 });
inline constexpr auto threeSemitones = maskOf ({ 0, 1, 2 });

// The scale database's pitch map of a scale, as a plain array (zeros where it has none).
inline std::array<int, 12> pitchMapOf (int root, ScaleUtils::ScaleClass scaleClass)
{
    std::array<int, 12> result{};
    const auto map = findScalePitchMap (root, scaleClass, loadScaleDatabase());
    const auto* elements = map.getArray();

    if (elements != nullptr && elements->size() == 12)
        for (int i = 0; i < 12; ++i)
            result[(size_t) i] = (int) elements->getReference (i);

    return result;
}

// Counts what the host is told.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.emplace_back (index, value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    std::vector<std::pair<int, float>> changes;
    int gestures = 0;
};
