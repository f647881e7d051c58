#pragma once

#include "ScaleShape.h"
#include "ScaleUtils.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The scale ring: the current scale as a shape in the middle, its neighbours in the scale
// database as smaller shapes around it. A click on a neighbour moves the ring there and reports it.
class TonariumInterface : public juce::Component
{
public:
    TonariumInterface();
    ~TonariumInterface() override;

    // Called after a click on a ring shape has moved the ring; symmetric scales report their reduced root.
    std::function<void (ScaleUtils::NoteName, ScaleUtils::ScaleClass)> onScaleSelected;

    // Shows that scale with its neighbours. A root and class the database does not hold
    // (an empty selector gives -1) leave everything on screen as it was.
    void setScale (int newRoot, int newScaleClass);

    // A copy of the database entry with that name, or a void value.
    juce::var findScaleByName (juce::String name) const;

    // Moves the ring to the scale, then reports it.
    void selectScale (int newRoot, int newScaleClass);

    const ScaleShape& getCentreShape() const noexcept { return centreShape; }
    int getNumRingShapes() const noexcept { return ringShapes.size(); }
    const ScaleShape* getRingShape (int index) const noexcept { return ringShapes[index]; }

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildRing (const juce::var& adjacentScales);

    int root = 0;
    int scaleClass = 0;
    juce::var scaleDatabase;
    ScaleShape centreShape;
    juce::OwnedArray<ScaleShape> ringShapes;

    JUCE_DECLARE_NON_COPYABLE (TonariumInterface)
};
