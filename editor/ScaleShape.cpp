/*
 * Draws one scale as a coloured figure with two lines of text, and supplies the free helpers that
 * name, label and grey-shade the scale classes. setShape stores a root, a class and a fill and
 * then repaints. paint fills the figure through fillShape: a band rectangle for acoustic and whole
 * tone, and an outline path for the other five classes. It then draws the upper text at height 14
 * and the class-name texts at height 10. The layout methods return TextPlacement values, and
 * drawPlacedText turns each one into a box or multi-line draw call. For the symmetric classes, the
 * root modulo the collection's period picks an entry of a small transposition table, which gives
 * the grey and the "[a,b]" label.
 */
#include "ScaleShape.h"

#include "InterFonts.h"
#include "NoteNames.h"
#include "ScaleUtils.h"

#include <array>
#include <cmath>

namespace
{
    using ScaleUtils::ScaleClass;

    // There is no range check: a value that matches no class reaches the default branch of each
    // switch below.
    ScaleClass classOf (int scaleClass)
    {
        return static_cast<ScaleClass> (scaleClass);
    }

    // Which transposition of a collection that repeats every `period` semitones the root stands for.
    // Roots of the database are never negative; a negative one wraps instead of indexing before a table.
    size_t collectionIndex (int root, int period)
    {
        // The double modulo keeps the result in 0 to period-1 for any sign of root. For example,
        // root -1 with period 3 gives -1, then 2, then 2; root 7 with period 4 gives 3.
        return (size_t) (((root % period) + period) % period);
    }

    // How each transposition of a symmetric collection is shown: its grey, and the two lowest pitch
    // classes that the scale database lists for it.
    struct Transposition
    {
        juce::uint8 grey;
        int lowest;
        int nextLowest;
    };

    // An octatonic collection repeats every 3 semitones, so there are three entries. For example,
    // root 4 gives index 1, which is grey 167 and the label "[1,2]".
    constexpr std::array<Transposition, 3> octatonicTranspositions { { { 200, 0, 1 }, { 167, 1, 2 }, { 133, 0, 2 } } };
    // Hexatonic repeats every 4 semitones, so there are four entries.
    constexpr std::array<Transposition, 4> hexatonicTranspositions { { { 167, 0, 1 }, { 133, 1, 2 }, { 100, 2, 3 }, { 200, 0, 3 } } };
    // Whole tone repeats every 2 semitones, so there are two entries.
    constexpr std::array<Transposition, 2> wholeToneTranspositions { { { 200, 0, 2 }, { 150, 1, 3 } } };

    // The transposition the root stands for, or nothing for the seven-note classes.
    const Transposition* findTransposition (int root, int scaleClass)
    {
        // The returned pointer points into the static tables above, so callers may keep it. Null
        // means the class has no table.
        switch (classOf (scaleClass))
        {
            case ScaleClass::Octatonic:
                return &octatonicTranspositions[collectionIndex (root, 3)];
            case ScaleClass::Hexatonic:
                return &hexatonicTranspositions[collectionIndex (root, 4)];
            case ScaleClass::WholeTone:
                return &wholeToneTranspositions[collectionIndex (root, 2)];
            default:
                return nullptr;
        }
    }

    // The level used for every class that findTransposition doesn't cover.
    constexpr juce::uint8 defaultGrey = 200;

    // The shape asks for the family by name: whichever Inter face the process has registered.
    juce::Font makeShapeFont (float height)
    {
        // Unlike getInterFont, this doesn't use the compiled-in typeface objects; it uses the same
        // legacy metrics and kerning as the rest of the window.
        return juce::Font (juce::FontOptions ("Inter", height, juce::Font::plain)
                               .withMetricsKind (juce::TypefaceMetricsKind::legacy)
                               .withKerningFactor (interKerningFactor));
    }

    // Builds a placement drawn with drawText into a rectangle; the justification is chosen by the
    // caller.
    ScaleShape::TextPlacement boxText (const juce::String& text, juce::Rectangle<float> area, juce::Justification justification)
    {
        ScaleShape::TextPlacement placement;
        placement.kind = ScaleShape::TextPlacement::Kind::box;
        placement.text = text;
        placement.area = area;
        placement.justification = justification;
        return placement;
    }

    // Builds a placement drawn from a baseline and wrapped at the given width; it is always
    // centred.
    ScaleShape::TextPlacement multiLineText (const juce::String& text, int startX, int baselineY, int maximumLineWidth)
    {
        ScaleShape::TextPlacement placement;
        placement.kind = ScaleShape::TextPlacement::Kind::multiLine;
        placement.text = text;
        placement.startX = startX;
        placement.baselineY = baselineY;
        placement.maximumLineWidth = maximumLineWidth;
        placement.justification = juce::Justification::centred;
        return placement;
    }

    // The true argument lets an over-long box text end in an ellipsis. Multi-line text is drawn
    // with no extra leading.
    void drawPlacedText (juce::Graphics& g, const ScaleShape::TextPlacement& placement)
    {
        if (placement.kind == ScaleShape::TextPlacement::Kind::box)
            g.drawText (placement.text, placement.area, placement.justification, true);
        else
            g.drawMultiLineText (placement.text, placement.startX, placement.baselineY, placement.maximumLineWidth, placement.justification, 0.0f);
    }

    // Height of the upper half, in which the root or collection is named.
    int upperHalfHeight (int height)
    {
        // For the non-negative sizes of a component this is height / 2 rounded down, for example
        // 61 gives 30.
        return juce::jmin (height, height / 2);
    }
} // namespace

bool isSymmetricScaleClass (int scaleClass)
{
    const auto value = classOf (scaleClass);
    // Agrees with findTransposition: these are exactly the classes that have a transposition
    // table.
    return value == ScaleClass::Octatonic || value == ScaleClass::Hexatonic || value == ScaleClass::WholeTone;
}

juce::Colour getSymmetricScaleGrey (int root, int scaleClass)
{
    const auto* transposition = findTransposition (root, scaleClass);
    // Every channel gets the same level, so the colour is a neutral grey.
    const auto level = transposition != nullptr ? transposition->grey : defaultGrey;
    return juce::Colour (level, level, level);
}

juce::String getSymmetricScaleLabel (int root, int scaleClass)
{
    // For example, hexatonic with root 6 gives index 6 mod 4 = 2, which is "[2,3]".
    if (const auto* transposition = findTransposition (root, scaleClass))
        return "[" + juce::String (transposition->lowest) + "," + juce::String (transposition->nextLowest) + "]";

    return {};
}

juce::String getScaleClassTitle (int scaleClass)
{
    switch (classOf (scaleClass))
    {
        case ScaleClass::Acoustic:
            return "Acoustic";
        case ScaleClass::Diatonic:
            return "Diatonic";
        case ScaleClass::HarmonicMajor:
            return "Harmonic Major";
        case ScaleClass::HarmonicMinor:
            return "Harmonic Minor";
        case ScaleClass::Octatonic:
            return "Octatonic";
        case ScaleClass::Hexatonic:
            return "Hexatonic";
        case ScaleClass::WholeTone:
            return "Whole Tone";
        default:
            break;
    }

    // This is also what an out-of-range class produces, so getClassNameTexts then writes
    // "unknown".
    return "Unknown";
}

//==============================================================================
ScaleShape::ScaleShape() = default;

ScaleShape::~ScaleShape() = default;

void ScaleShape::setShape (int newRoot, int newScaleClass, juce::Colour newColour)
{
    root = newRoot;
    scaleClass = newScaleClass;
    colour = newColour;
    // The whole component repaints even if none of the three values changed.
    repaint();
}

juce::Rectangle<int> ScaleShape::getBandArea (int scaleClass, int width, int height)
{
    switch (classOf (scaleClass))
    {
        case ScaleClass::Acoustic:
        {
            // A horizontal band 70 % of the height, centred vertically. For example, height 100
            // gives band 70 starting at y 15.
            const auto bandHeight = (int) ((float) height * 0.7f);
            return { 0, (height - bandHeight) / 2, width, bandHeight };
        }
        case ScaleClass::WholeTone:
        {
            // A vertical band 70 % of the width, centred horizontally. For example, width 90 gives
            // band 63 at x 13 (27 / 2 rounded down).
            const auto bandWidth = (int) ((float) width * 0.7f);
            return { (width - bandWidth) / 2, 0, bandWidth, height };
        }
        default:
            break;
    }

    // Every class drawn as a path gets an empty rectangle.
    return {};
}

juce::Path ScaleShape::getFigurePath (int scaleClass, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const juce::Point<float> centre { w * 0.5f, h * 0.5f };
    // Because the radius comes from the width alone, a component shorter than it is wide lets the
    // figure reach past the top and bottom.
    const auto radius = w * 0.5f; // half the width, also where the height differs
    // Height of each slanted side's high end above its low end, used by the two harmonic
    // quadrilaterals.
    const auto rise = h * 0.7f;

    juce::Path path;

    switch (classOf (scaleClass))
    {
        case ScaleClass::Diatonic:
            for (int k = 0; k < 6; ++k)
            {
                // Each step is a sixth of a turn, about 1.047 rad. Vertex 0 sits straight above
                // the centre, and vertex 1 sits at (cx + r·0.866, cy − r·0.5), going clockwise.
                const auto angle = (float) k * 1.0471976f;
                const juce::Point<float> vertex { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };

                if (k == 0)
                    path.startNewSubPath (vertex);
                else
                    path.lineTo (vertex);
            }
            path.closeSubPath();
            break;

        case ScaleClass::HarmonicMajor:
            // A quadrilateral whose left edge runs from the bottom up to 30 % of the height and
            // whose right edge runs from the top down to 70 %; harmonic minor is its mirror image.
            path.startNewSubPath (0.0f, h);
            path.lineTo (0.0f, h - rise);
            path.lineTo (w, 0.0f);
            path.lineTo (w, rise);
            path.closeSubPath();
            break;

        case ScaleClass::HarmonicMinor:
            path.startNewSubPath (w, h);
            path.lineTo (w, h - rise);
            path.lineTo (0.0f, 0.0f);
            path.lineTo (0.0f, rise);
            path.closeSubPath();
            break;

        case ScaleClass::Octatonic:
            // A twelve-sided regular polygon centred in the shape.
            path.addPolygon (centre, 12, radius, 0.0f);
            break;

        case ScaleClass::Hexatonic:
            // A triangle turned a quarter turn back from addPolygon's start angle.
            path.addPolygon (centre, 3, radius, -juce::MathConstants<float>::halfPi);
            break;

        default:
            break;
    }

    return path;
}

void ScaleShape::fillShape (juce::Graphics& g)
{
    // The colour is set before the switch, so an unknown class draws nothing but leaves it set.
    g.setColour (colour);

    switch (classOf (scaleClass))
    {
        case ScaleClass::Acoustic:
        case ScaleClass::WholeTone:
            g.fillRect (getBandArea (scaleClass, getWidth(), getHeight()));
            break;

        case ScaleClass::Diatonic:
        case ScaleClass::HarmonicMajor:
        case ScaleClass::HarmonicMinor:
        case ScaleClass::Octatonic:
        case ScaleClass::Hexatonic:
            g.fillPath (getFigurePath (scaleClass, getWidth(), getHeight()));
            break;

        default:
            break;
    }
}

void ScaleShape::paint (juce::Graphics& g)
{
    // The fill goes first so that the black texts lie on top of it.
    fillShape (g);

    g.setColour (juce::Colours::black);
    g.setFont (makeShapeFont (14.0f));
    drawPlacedText (g, getUpperText());

    g.setFont (makeShapeFont (10.0f));
    for (const auto& placement : getClassNameTexts())
        drawPlacedText (g, placement);
}

// Empty on purpose: every layout value is computed from the current size when it is needed.
void ScaleShape::resized()
{
}

ScaleShape::TextPlacement ScaleShape::getUpperText() const
{
    // For the seven-note classes the root itself is named. The root is cast straight to a note
    // name, so it is expected to be 0 to 11.
    const auto text = isSymmetricScaleClass (scaleClass) ? getSymmetricScaleLabel (root, scaleClass)
                                                         : getNoteNameText (static_cast<ScaleUtils::NoteName> (root));

    // The triangle of the hexatonic class leaves more room a little lower down.
    const auto top = classOf (scaleClass) == ScaleClass::Hexatonic ? 8.0f : 4.0f;

    // The box is one upper half tall, starting 4 or 8 pixels down, and centred in it.
    return boxText (text, { 0.0f, top, (float) getWidth(), (float) upperHalfHeight (getHeight()) }, juce::Justification::centred);
}

std::vector<ScaleShape::TextPlacement> ScaleShape::getClassNameTexts() const
{
    const auto w = getWidth();
    const auto t = upperHalfHeight (getHeight());
    // Lower-cased so that the comparisons below can use lower-case literals.
    const auto name = getScaleClassTitle (scaleClass).toLowerCase();
    const auto isHexatonic = classOf (scaleClass) == ScaleClass::Hexatonic;

    // The centre shape gets the full name on a baseline just below the middle, one pixel lower for
    // the hexatonic triangle.
    if (isCentre)
        return { multiLineText (name, 0, t + (isHexatonic ? 10 : 9), w) };

    // The ring shapes are too small for the longer names: those are wrapped or shortened.
    if (name == "whole tone")
        return { multiLineText ("whole\ntone", 0, t + 9, w) };

    // "harmonic" straddles the middle in a 10-pixel band starting 2 above it; both harmonic
    // classes share it.
    const auto harmonicLine = [&] {
        return boxText ("harmonic", { 0.0f, (float) (t - 2), (float) w, 10.0f }, juce::Justification::centred);
    };
    // The second line is inset 4 pixels on each side, and its width is clamped at 0 for shapes
    // under 8 pixels wide. "minor" is right-aligned and "major" is left-aligned within it.
    const juce::Rectangle<float> secondLine { 4.0f, (float) (t + 7), (float) juce::jmax (0, w - 8), 10.0f };

    if (name == "harmonic minor")
        return { harmonicLine(), boxText ("minor", secondLine, juce::Justification::right) };

    if (name == "harmonic major")
        return { harmonicLine(), boxText ("major", secondLine, juce::Justification::left) };

    // Hexatonic is written as "hex", drawn from x 4 and a little lower than the other names.
    if (isHexatonic)
        return { multiLineText ("hex", 4, t + 13, w) };

    // This covers acoustic, diatonic, octatonic and "unknown", each on one line below the middle.
    return { multiLineText (name, 0, t + 9, w) };
}
