#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Octatonic, hexatonic and whole tone: the classes that repeat under transposition.
bool isSymmetricScaleClass (int scaleClass);

// Grey level of a symmetric collection (octatonic, hexatonic, whole tone), told apart by the
// root's remainder; every other class gives level 200.
juce::Colour getSymmetricScaleGrey (int root, int scaleClass);

// "[a,b]": the two lowest pitch classes of a symmetric collection; the empty text for every other class.
juce::String getSymmetricScaleLabel (int root, int scaleClass);

// "Acoustic" to "Whole Tone" for the seven classes, "Unknown" for any other value.
juce::String getScaleClassTitle (int scaleClass);

// One scale of the ring: the figure tells the class, the fill the root (or, for the symmetric
// classes, which collection), the upper text names the root or collection and the lower one the class.
class ScaleShape : public juce::Component
{
public:
    // Where and how one text of the shape is drawn.
    struct TextPlacement
    {
        enum class Kind
        {
            box,      // drawText into area, with ellipsis
            multiLine // drawMultiLineText from (startX, baselineY), wrapped at maximumLineWidth
        };

        Kind kind = Kind::box;
        juce::String text;
        juce::Rectangle<float> area;
        int startX = 0;
        int baselineY = 0;
        int maximumLineWidth = 0;
        juce::Justification justification { juce::Justification::centred };
    };

    ScaleShape();
    ~ScaleShape() override;

    // Stores the scale and its fill, then repaints.
    void setShape (int newRoot, int newScaleClass, juce::Colour newColour);

    int getRoot() const noexcept { return root; }
    int getScaleClass() const noexcept { return scaleClass; }
    juce::Colour getColour() const noexcept { return colour; }

    // The figure of the class in the fill colour, without texts.
    void fillShape (juce::Graphics& g);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Layout of the texts at the current size: the root or collection name in the upper half, and
    // the class name below the middle, written to fit the smaller ring shapes when not the centre.
    TextPlacement getUpperText() const;
    std::vector<TextPlacement> getClassNameTexts() const;

    // The figure of a class in a shape of that size: the band's integer rectangle for acoustic and
    // whole tone (empty otherwise), the outline path for the other classes (empty otherwise).
    static juce::Rectangle<int> getBandArea (int scaleClass, int width, int height);
    static juce::Path getFigurePath (int scaleClass, int width, int height);

    // The centre shape writes the class name on one line; a ring shape shortens or wraps it.
    bool isCentre = true;

private:
    int root = 0;
    int scaleClass = 0;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE (ScaleShape)
};
