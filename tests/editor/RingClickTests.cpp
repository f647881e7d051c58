// Clicks on the scale ring, delivered through the framework's own mouse dispatch: the clicked
// shape is deleted by the rebuild while its mouse-up is still being delivered.

#include "HeadlessWindow.h"
#include "RingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace RingTestSupport;

// What the callback saw when it ran: the chosen scale, plus the centre shape and ring size at that
// moment, which show whether the ring was already rebuilt.
struct Selection
{
    int root;
    int scaleClass;
    ShownScale centreWhenCalled;
    int ringShapesWhenCalled;
};

class RingClickTest : public TonariumInterfaceTest
{
protected:
    void SetUp() override
    {
        TonariumInterfaceTest::SetUp();
        window = std::make_unique<HeadlessWindow> (ring);
        // The callback records into selections; tests that need no callback clear it themselves.
        ring.onScaleSelected = [this] (ScaleUtils::NoteName root, ScaleUtils::ScaleClass scaleClass)
        {
            selections.push_back ({ (int) root, (int) scaleClass, shownBy (ring.getCentreShape()), ring.getNumRingShapes() });
        };
    }

    void TearDown() override { window.reset(); }

    juce::Point<int> centreOfRingShape (int index) const { return ring.getRingShape (index)->getBounds().getCentre(); }

    std::unique_ptr<HeadlessWindow> window;
    std::vector<Selection> selections;
};

// The scale shown before the click, the index of the ring shape clicked, the scale then shown at
// the centre, and the number of ring shapes that follow.
struct ClickCase
{
    int startRoot;
    int startClass;
    int shapeIndex;
    ShownScale chosen;
    int neighbours;
};

TEST_F (RingClickTest, AClickOnARingShapeMovesTheRingThenReportsTheScaleOnce)
{
    const std::vector<ClickCase> cases{
        { 0, diatonic, 0, { 7, diatonic, rootColour (7) }, 6 },
        { 0, diatonic, 1, { 9, harmonicMinor, rootColour (9) }, 6 },
        { 0, harmonicMajor, 3, { 1, octatonic, grey (167) }, 12 }, // octatonic root 1
        { 0, harmonicMajor, 5, { 3, hexatonic, grey (200) }, 6 },
        { 9, acoustic, 5, { 1, wholeTone, grey (150) }, 6 },
        { 5, octatonic, 11, { 9, harmonicMinor, rootColour (9) }, 6 },
    };

    for (const auto& c : cases)
    {
        ring.setScale (c.startRoot, c.startClass);
        // The SafePointer goes null once the shape is deleted, which shows the click rebuilt the
        // ring.
        const auto clickedShape = watch (ring.getRingShape (c.shapeIndex));
        // Cleared after setScale, so only the click's reports are counted.
        selections.clear();

        // The click lands at the centre of the shape's bounds, through the headless window's mouse
        // dispatch.
        window->click (centreOfRingShape (c.shapeIndex));

        ASSERT_EQ (selections.size(), 1u) << "from " << c.startRoot << ", " << c.startClass << ", shape " << c.shapeIndex;
        EXPECT_EQ (selections[0].root, c.chosen.root);
        EXPECT_EQ (selections[0].scaleClass, c.chosen.scaleClass);
        EXPECT_EQ (selections[0].centreWhenCalled, c.chosen) << "the ring was rebuilt before the report";
        EXPECT_EQ (selections[0].ringShapesWhenCalled, c.neighbours);
        EXPECT_EQ (clickedShape.getComponent(), nullptr) << "the clicked shape went with the old ring";
        EXPECT_EQ (shownBy (ring.getCentreShape()), c.chosen);
    }
}

TEST_F (RingClickTest, ADoubleClickSelectsTwice)
{
    // The second press lands on the new ring's shape in the same place, and the framework goes on
    // to deliver a double-click after the shape under it has been deleted.
    ring.setScale (0, diatonic);
    const auto where = centreOfRingShape (0);

    window->click (where);
    // The second click is flagged as a double-click.
    window->click (where, true);

    ASSERT_EQ (selections.size(), 2u);
    EXPECT_EQ (selections[0].root, 7);
    EXPECT_EQ (selections[0].scaleClass, diatonic);
    EXPECT_EQ (selections[1].root, 2) << "first neighbour of G diatonic: D diatonic";
    EXPECT_EQ (selections[1].scaleClass, diatonic);
}

TEST_F (RingClickTest, ClicksOnTheCentreOrTheGapsSelectNothing)
{
    ring.setScale (0, diatonic);
    const auto ringBefore = ringOf (ring);
    const auto firstShape = watch (ring.getRingShape (0));

    // The centre shape and four points the test takes to lie outside every ring shape, within the
    // 462 by 234 ring.
    for (const auto& where : { ring.getCentreShape().getBounds().getCentre(), juce::Point<int> (3, 3), juce::Point<int> (100, 117), juce::Point<int> (231, 70), juce::Point<int> (460, 232) })
        window->click (where);

    EXPECT_TRUE (selections.empty());
    EXPECT_EQ (ringOf (ring), ringBefore);
    // The first shape still exists, so no click rebuilt the ring.
    EXPECT_NE (firstShape.getComponent(), nullptr) << "the ring was not rebuilt";
    EXPECT_EQ (shownBy (ring.getCentreShape()), (ShownScale{ 0, diatonic, rootColour (0) }));
}

TEST_F (RingClickTest, WithoutACallbackAClickStillMovesTheRing)
{
    // With no callback, the click still rebuilds the ring: C harmonic major's fourth shape leads
    // to octatonic root 1 and its 12 neighbours.
    ring.onScaleSelected = nullptr;
    ring.setScale (0, harmonicMajor);

    window->click (centreOfRingShape (3));

    EXPECT_EQ (shownBy (ring.getCentreShape()), (ShownScale{ 1, octatonic, grey (167) }));
    EXPECT_EQ (ring.getNumRingShapes(), 12);
}
} // namespace
