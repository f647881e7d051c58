#include "TonariumInterface.h"

#include "RootColours.h"
#include "ScaleDatabase.h"

namespace
{
    using ScaleUtils::ScaleClass;

    const juce::Identifier nameKey ("name");
    const juce::Identifier rootKey ("root");
    const juce::Identifier scaleClassKey ("scale_class");
    const juce::Identifier adjacentScalesKey ("adjacent_scales");

    // The class a database entry names; anything unknown (a missing entry too) counts as acoustic.
    int scaleClassFromText (const juce::String& text)
    {
        for (int scaleClass = 0; scaleClass < ScaleUtils::numScaleClasses; ++scaleClass)
            if (text == scaleClassText (static_cast<ScaleClass> (scaleClass)))
                return scaleClass;

        return 0;
    }

    juce::Colour colourOfScale (int root, int scaleClass)
    {
        return isSymmetricScaleClass (scaleClass) ? getSymmetricScaleGrey (root, scaleClass) : getRootColour (root);
    }
} // namespace

TonariumInterface::TonariumInterface()
    : scaleDatabase (loadScaleDatabase())
{
    addAndMakeVisible (centreShape);
}

TonariumInterface::~TonariumInterface()
{
    ringShapes.clear (true);
}

void TonariumInterface::setScale (int newRoot, int newScaleClass)
{
    root = newRoot;
    scaleClass = newScaleClass;

    const auto classAsEnum = static_cast<ScaleClass> (scaleClass);
    const auto classText = scaleClassText (classAsEnum);
    const auto reducedRoot = normaliseScaleRoot (root, classAsEnum);

    juce::var entry;

    if (auto* scales = scaleDatabase.getArray())
        for (const auto& candidate : *scales)
            if ((int) candidate[rootKey] == reducedRoot && candidate[scaleClassKey].toString() == classText)
                entry = candidate;

    if (entry.isVoid())
        return;

    // The centre keeps the root it was given: a symmetric scale shows the grey and label of that
    // root, which looks like the ring shape of its reduced root.
    centreShape.setShape (root, scaleClass, colourOfScale (root, scaleClass));
    centreShape.isCentre = true;

    rebuildRing (entry[adjacentScalesKey]);
    resized();
}

void TonariumInterface::rebuildRing (const juce::var& adjacentScales)
{
    ringShapes.clear (true);

    if (auto* names = adjacentScales.getArray())
    {
        for (const auto& name : *names)
        {
            const auto neighbour = findScaleByName (name.toString());
            const auto neighbourClass = scaleClassFromText (neighbour[scaleClassKey].toString());
            const auto neighbourRoot = normaliseScaleRoot ((int) neighbour[rootKey], static_cast<ScaleClass> (neighbourClass));

            auto* shape = ringShapes.add (std::make_unique<ScaleShape>());
            shape->setShape (neighbourRoot, neighbourClass, colourOfScale (neighbourRoot, neighbourClass));
            shape->isCentre = false;
            shape->addMouseListener (this, false);
            addAndMakeVisible (shape);
        }
    }
}

juce::var TonariumInterface::findScaleByName (juce::String name) const
{
    if (auto* scales = scaleDatabase.getArray())
        for (const auto& candidate : *scales)
            if (candidate[nameKey].toString() == name)
                return candidate;

    return {};
}

void TonariumInterface::selectScale (int newRoot, int newScaleClass)
{
    setScale (newRoot, newScaleClass);

    if (onScaleSelected != nullptr)
        onScaleSelected (static_cast<ScaleUtils::NoteName> (newRoot), static_cast<ScaleClass> (newScaleClass));
}

void TonariumInterface::mouseUp (const juce::MouseEvent& e)
{
    int clicked = -1;

    for (int i = 0; i < ringShapes.size(); ++i)
    {
        if (ringShapes[i] == e.eventComponent)
        {
            clicked = i;
            break;
        }
    }

    if (clicked < 0)
        return;

    // Rebuilding the ring deletes the clicked shape while the framework is still delivering this
    // event, so only copies are used from here on.
    const auto clickedRoot = ringShapes[clicked]->getRoot();
    const auto clickedClass = ringShapes[clicked]->getScaleClass();
    selectScale (clickedRoot, clickedClass);
}

void TonariumInterface::paint (juce::Graphics&)
{
    // Nothing: the window's background shows between the shapes.
}

void TonariumInterface::resized()
{
    // Single precision throughout, rounded half to even, so the layout is the same on every build.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = (float) juce::jmin (getWidth(), getHeight());

    const auto centreSize = m * 0.35f;
    centreShape.setBounds (juce::roundToInt ((w - centreSize) * 0.5f),
                           juce::roundToInt ((h - centreSize) * 0.5f),
                           juce::roundToInt (centreSize),
                           juce::roundToInt (centreSize));

    const auto count = ringShapes.size();

    if (count == 0)
        return;

    const auto shapeSize = m * 0.22f;
    const auto half = shapeSize * 0.5f;
    const auto radius = juce::jmin (m * 0.5f - half - 5.0f, m * 0.38f);
    const auto step = 6.2831855f / (float) count;
    auto angle = 3.1415927f; // the first neighbour sits straight below the centre

    for (auto* shape : ringShapes)
    {
        const auto x = w * 0.5f + std::sin (angle) * radius - half;
        const auto y = h * 0.5f - std::cos (angle) * radius - half;
        shape->setBounds (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (shapeSize), juce::roundToInt (shapeSize));
        angle += step;
    }
}
