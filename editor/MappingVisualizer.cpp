#include "MappingVisualizer.h"

#include "InterFonts.h"
#include "ScaleSpellings.h"

#include <array>
#include <bitset>

namespace
{
    // Where each pitch class sits on the keyboard: white keys by their index among the seven,
    // black keys by the white-key step on whose left boundary they are centred.
    struct KeyPlace
    {
        bool isBlack;
        int slot;
    };

    // clang-format off
constexpr std::array<KeyPlace, 12> keyPlaces { {
    { false, 0 }, { true, 1 }, { false, 1 }, { true, 2 }, { false, 2 }, { false, 3 },
    { true, 4 }, { false, 4 }, { true, 5 }, { false, 5 }, { true, 6 }, { false, 6 }
} };
    // clang-format on

    constexpr std::array<int, 7> whiteKeys { 0, 2, 4, 5, 7, 9, 11 };
    constexpr std::array<int, 5> blackKeys { 1, 3, 6, 8, 10 };

    constexpr float margin = 10.0f;
    constexpr float keysTop = 30.0f;         // room above the keys for the input markers
    constexpr float markerRoomBelow = 20.0f; // and below them for the output markers
    constexpr float whiteCornerSize = 4.0f;
    constexpr float blackCornerSize = 3.0f;
    constexpr float labelFontHeight = 16.0f;

    const juce::Colour backgroundColour { 0xff1a1a24 };
    const juce::Colour inputMarkerColour { 0xffaaaaaa };

    bool isPitchClass (int value)
    {
        return juce::isPositiveAndBelow (value, 12);
    }

    float keyWidthFor (float width)
    {
        return (width - 2.0f * margin) / 7.0f;
    }

    float whiteKeyHeightFor (float height)
    {
        return height - 2.0f * margin - 2.0f * markerRoomBelow;
    }
} // namespace

MappingVisualizer::MappingVisualizer()
{
    juce::Array<juce::var> identity;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        identity.add (pitchClass);
    mapping = identity;
}

MappingVisualizer::~MappingVisualizer() = default;

void MappingVisualizer::setMapping (juce::var newMapping)
{
    mapping = std::move (newMapping);
    repaint();
}

void MappingVisualizer::setHighlightColour (juce::Colour newColour)
{
    highlightColour = newColour;
    repaint();
}

void MappingVisualizer::setNotePairs (std::vector<std::pair<int, int>> newNotePairs)
{
    notePairs = std::move (newNotePairs);
    repaint();
}

bool MappingVisualizer::isKeyHighlighted (int pitchClass) const
{
    return isPitchClassUnchanged (pitchClass);
}

juce::String MappingVisualizer::getKeyLabel (int pitchClass) const
{
    return noteNameFor (getMappedPitchClass (pitchClass));
}

int MappingVisualizer::getMappedPitchClass (int pitchClass) const
{
    // Pitch classes that a short or missing mapping does not cover keep their pitch.
    if (auto* targets = mapping.getArray())
        if (juce::isPositiveAndBelow (pitchClass, targets->size()))
            return (int) targets->getReference (pitchClass);

    return pitchClass;
}

bool MappingVisualizer::isPitchClassUnchanged (int pitchClass) const
{
    return getMappedPitchClass (pitchClass) == pitchClass;
}

juce::String MappingVisualizer::noteNameFor (int pitchClass) const
{
    if (! isPitchClass (pitchClass))
        return {};

    if (scaleName.isNotEmpty())
        if (auto spelled = getSpelledNoteName (pitchClass, scaleName); spelled.isNotEmpty())
            return spelled;

    return getDefaultNoteName (pitchClass);
}

juce::Rectangle<float> MappingVisualizer::getKeyArea (int pitchClass, float width, float height)
{
    if (! isPitchClass (pitchClass))
        return {};

    const auto d = keyWidthFor (width);
    const auto e = whiteKeyHeightFor (height);
    const auto place = keyPlaces[(size_t) pitchClass];

    if (place.isBlack)
        return { margin + (float) place.slot * d - 0.35f * d, keysTop, 0.7f * d, 0.55f * e };

    // A 2-pixel gap to the next white key.
    return { margin + (float) place.slot * d, keysTop, d - 2.0f, e };
}

juce::Rectangle<float> MappingVisualizer::getLabelArea (int pitchClass, float width, float height)
{
    const auto key = getKeyArea (pitchClass, width, height);

    if (key.isEmpty())
        return {};

    const auto e = whiteKeyHeightFor (height);

    if (! keyPlaces[(size_t) pitchClass].isBlack)
        return { key.getX(), keysTop + e - 0.3f * e, key.getWidth(), 0.3f * e }; // the bottom 30 %

    // The bottom part of the key less 2 on every side, never taller than what that leaves.
    const auto b = key.getHeight();
    const auto innerHeight = juce::jmax (0.0f, b - 4.0f);
    const auto labelHeight = juce::jmin (innerHeight, 0.55f * b);
    return { key.getX() + 2.0f, keysTop + 2.0f + innerHeight - labelHeight, juce::jmax (0.0f, key.getWidth() - 4.0f), labelHeight };
}

float MappingVisualizer::getKeyCentreX (int pitchClass, float leftEdge, float keyWidth)
{
    if (! isPitchClass (pitchClass))
        return leftEdge - keyWidth / 2.0f;

    const auto place = keyPlaces[(size_t) pitchClass];

    if (place.isBlack)
        return leftEdge + (float) place.slot * keyWidth;

    return leftEdge + (float) place.slot * keyWidth + keyWidth / 2.0f;
}

void MappingVisualizer::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 8.0f);

    const auto labelFont = getInterFont (labelFontHeight, true);

    // Black keys after the white ones, so that they lie on top.
    for (auto pitchClass : whiteKeys)
        drawKey (g, pitchClass, labelFont);

    for (auto pitchClass : blackKeys)
        drawKey (g, pitchClass, labelFont);

    const auto keyWidth = keyWidthFor (width);

    // Held notes on the same key share one marker: each is drawn once, however many notes are held.
    std::bitset<12> inputsDrawn, outputsDrawn;

    const auto isFirstOn = [] (std::bitset<12>& drawn, int pitchClass) {
        if (! juce::isPositiveAndBelow (pitchClass, 12))
            return true;

        const auto first = ! drawn[(size_t) pitchClass];
        drawn.set ((size_t) pitchClass);
        return first;
    };

    for (const auto& [input, output] : notePairs)
    {
        if (isFirstOn (inputsDrawn, input))
            drawNoteMarker (g, getKeyCentreX (input, margin, keyWidth), keysTop - 4.0f, inputMarkerColour);

        if (isFirstOn (outputsDrawn, output))
            drawNoteMarker (g, getKeyCentreX (output, margin, keyWidth), height - 14.0f, highlightColour);
    }
}

void MappingVisualizer::drawKey (juce::Graphics& g, int pitchClass, const juce::Font& labelFont) const
{
    const auto area = getKeyArea (pitchClass, (float) getWidth(), (float) getHeight());
    const auto cornerSize = keyPlaces[(size_t) pitchClass].isBlack ? blackCornerSize : whiteCornerSize;

    // A key moved elsewhere is white whatever its colour on a real keyboard: the picture shows
    // which keys keep their pitch, not which are black.
    g.setColour (isPitchClassUnchanged (pitchClass) ? highlightColour : juce::Colours::white);
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.drawRoundedRectangle (area, cornerSize, 1.0f);

    g.setColour (juce::Colours::black);
    g.setFont (labelFont);
    g.drawText (getKeyLabel (pitchClass), getLabelArea (pitchClass, (float) getWidth(), (float) getHeight()), juce::Justification::centred, true);
}

void MappingVisualizer::drawNoteMarker (juce::Graphics& g, float x, float y, juce::Colour colour)
{
    juce::Path marker;
    marker.startNewSubPath (x, y);
    marker.lineTo (x - 6.0f, y - 10.0f);
    marker.lineTo (x + 6.0f, y - 10.0f);
    marker.closeSubPath();

    g.setColour (colour);
    g.fillPath (marker);
}
