// The scale ring: which scales it shows and in which colours, its single-precision layout with
// halves rounded to even, and what it paints.

#include "ComponentSnapshot.h"
#include "RingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
using namespace RingTestSupport;

//==============================================================================
TEST (RootColourTable, HoldsTheTwelveOpaqueRootColours)
{
    // Twelve expected ARGB values in root order 0 to 11, each with full alpha.
    const std::vector<juce::uint32> expected{ 0xffff496d, 0xff01cb91, 0xffda8eff, 0xfffbe906, 0xff017ae6, 0xffee7a3c, 0xff08d2d1, 0xffff73cb, 0xff8eff04, 0xff877df9, 0xffffab00, 0xff03a6d0 };
    ASSERT_EQ (rootColourTable.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (rootColourTable[i].getARGB(), expected[i]) << "root " << i;
        EXPECT_EQ (getRootColour ((int) i).getARGB(), expected[i]);
    }

    // getRootColour wraps any root into 0 to 11, negatives included: 12 gives root 0's colour and
    // -1 gives root 11's.
    EXPECT_EQ (getRootColour (12).getARGB(), expected[0]) << "out-of-range roots wrap round the octave";
    EXPECT_EQ (getRootColour (-1).getARGB(), expected[11]);
}

//==============================================================================
struct SetScaleCase
{
    // The scale passed to setScale, the centre it must then show, and the ring shapes in index
    // order, each given as root, class and colour.
    int root;
    int scaleClass;
    ShownScale centre;
    std::vector<ShownScale> ring;
};

TEST_F (TonariumInterfaceTest, ShowsTheScaleWithItsNeighboursInTheirColours)
{
    // clang-format off
    const std::vector<SetScaleCase> cases {
        { 0, diatonic, { 0, diatonic, rootColour (0) },
          { { 7, diatonic, rootColour (7) }, { 9, harmonicMinor, rootColour (9) }, { 5, acoustic, rootColour (5) },
            { 5, diatonic, rootColour (5) }, { 0, harmonicMajor, rootColour (0) }, { 7, acoustic, rootColour (7) } } },
        // Symmetric neighbours carry their reduced root and the grey of their collection.
        { 0, harmonicMajor, { 0, harmonicMajor, rootColour (0) },
          { { 0, diatonic, rootColour (0) }, { 9, harmonicMinor, rootColour (9) }, { 10, acoustic, rootColour (10) },
            { 1, octatonic, grey (167) }, { 0, harmonicMinor, rootColour (0) }, { 3, hexatonic, grey (200) } } },
        { 9, acoustic, { 9, acoustic, rootColour (9) },
          { { 4, diatonic, rootColour (4) }, { 4, harmonicMinor, rootColour (4) }, { 0, octatonic, grey (200) },
            { 2, diatonic, rootColour (2) }, { 11, harmonicMajor, rootColour (11) }, { 1, wholeTone, grey (150) } } },
        // The centre keeps the root it was given: octatonic 5 is the collection of root 2.
        { 5, octatonic, { 5, octatonic, grey (133) },
          { { 2, acoustic, rootColour (2) }, { 5, acoustic, rootColour (5) }, { 8, acoustic, rootColour (8) },
            { 11, acoustic, rootColour (11) }, { 1, harmonicMajor, rootColour (1) }, { 4, harmonicMajor, rootColour (4) },
            { 7, harmonicMajor, rootColour (7) }, { 10, harmonicMajor, rootColour (10) }, { 0, harmonicMinor, rootColour (0) },
            { 3, harmonicMinor, rootColour (3) }, { 6, harmonicMinor, rootColour (6) }, { 9, harmonicMinor, rootColour (9) } } },
        { 7, hexatonic, { 7, hexatonic, grey (200) },
          { { 0, harmonicMinor, rootColour (0) }, { 4, harmonicMinor, rootColour (4) }, { 8, harmonicMinor, rootColour (8) },
            { 0, harmonicMajor, rootColour (0) }, { 4, harmonicMajor, rootColour (4) }, { 8, harmonicMajor, rootColour (8) } } },
        { 3, wholeTone, { 3, wholeTone, grey (150) },
          { { 1, acoustic, rootColour (1) }, { 3, acoustic, rootColour (3) }, { 5, acoustic, rootColour (5) },
            { 7, acoustic, rootColour (7) }, { 9, acoustic, rootColour (9) }, { 11, acoustic, rootColour (11) } } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // Each call that finds its scale rebuilds the ring shapes (see the rebuild test below), so
        // every case checks a freshly built ring.
        ring.setScale (c.root, c.scaleClass);

        EXPECT_EQ (shownBy (ring.getCentreShape()), c.centre) << "setScale (" << c.root << ", " << c.scaleClass << ")";
        // After every call the centre has isCentre set and each ring shape has it clear. The text
        // layout depends on this flag, as the text tests show.
        EXPECT_TRUE (ring.getCentreShape().isCentre);
        // The ring has six shapes in these cases, except for octatonic, which has twelve.
        EXPECT_EQ (ringOf (ring), c.ring) << "setScale (" << c.root << ", " << c.scaleClass << ")";

        for (int i = 0; i < ring.getNumRingShapes(); ++i)
        {
            const auto* shape = ring.getRingShape (i);
            EXPECT_FALSE (shape->isCentre);
            EXPECT_TRUE (shape->isVisible());
            // Each ring shape is visible and is a direct child of the ring itself.
            EXPECT_EQ (shape->getParentComponent(), &ring);
        }
    }

    ring.setScale (5, octatonic);
    // The centre's upper text for octatonic 5 is the same "[0,2]" that the text test expects for
    // octatonic root 2.
    EXPECT_EQ (ring.getCentreShape().getUpperText().text, "[0,2]");
}

TEST_F (TonariumInterfaceTest, ScalesTheDatabaseDoesNotHoldChangeNothing)
{
    ring.setScale (0, diatonic);

    const auto centreBefore = shownBy (ring.getCentreShape());
    const auto ringBefore = ringOf (ring);
    // A SafePointer turns null once its component is deleted. Comparing it with the current shape
    // therefore shows the shapes were neither deleted nor replaced.
    std::vector<juce::Component::SafePointer<juce::Component>> shapesBefore;
    std::vector<juce::Rectangle<int>> boundsBefore;
    for (int i = 0; i < ring.getNumRingShapes(); ++i)
    {
        shapesBefore.push_back (watch (ring.getRingShape (i)));
        boundsBefore.push_back (ring.getRingShape (i)->getBounds());
    }

    // Roots outside 0 to 11 and classes outside 0 to 6. Root 12 is refused here even though
    // getRootColour would wrap it.
    for (const auto& [root, scaleClass] : std::vector<std::pair<int, int>>{ { 12, diatonic }, { -1, diatonic }, { 0, 7 }, { 0, -1 }, { -1, -1 }, { 3, octatonic + 100 } })
    {
        ring.setScale (root, scaleClass);

        EXPECT_EQ (shownBy (ring.getCentreShape()), centreBefore) << "setScale (" << root << ", " << scaleClass << ")";
        ASSERT_EQ (ring.getNumRingShapes(), (int) shapesBefore.size());
        for (int i = 0; i < ring.getNumRingShapes(); ++i)
        {
            // The very same objects, not just shapes with equal contents.
            EXPECT_EQ (ring.getRingShape (i), shapesBefore[(size_t) i].getComponent()) << "the same shapes, not rebuilt";
            EXPECT_EQ (ring.getRingShape (i)->getBounds(), boundsBefore[(size_t) i]);
        }
        EXPECT_EQ (ringOf (ring), ringBefore);
    }
}

TEST_F (TonariumInterfaceTest, EveryScaleFoundRebuildsTheRingWithNewShapes)
{
    ring.setScale (0, diatonic);
    const auto oldShape = watch (ring.getRingShape (0));

    // Asking for the same scale again still counts as found, so the ring is rebuilt anyway.
    ring.setScale (0, diatonic);

    EXPECT_EQ (oldShape.getComponent(), nullptr) << "the old shape was deleted";
    EXPECT_EQ (ring.getNumRingShapes(), 6);
    // Seven children: the centre plus six ring shapes, with no deleted shape left attached.
    EXPECT_EQ (ring.getNumChildComponents(), 7) << "the centre and six ring shapes, nothing left over";
}

TEST_F (TonariumInterfaceTest, FindsScalesByTheirExactName)
{
    // The name found is exactly the name asked for.
    EXPECT_EQ (ring.findScaleByName ("c_diatonic")["name"].toString(), "c_diatonic");
    EXPECT_EQ ((int) ring.findScaleByName ("octatonic_2")["root"], 1);
    // Case matters: "C_diatonic" finds nothing.
    EXPECT_TRUE (ring.findScaleByName ("C_diatonic").isVoid());
    EXPECT_TRUE (ring.findScaleByName ("").isVoid());
    // No scale of that name is held, so the result is a void var rather than any nearby match.
    EXPECT_TRUE (ring.findScaleByName ("octatonic_4").isVoid());
}

//==============================================================================
struct Bounds
{
    int x, y, w, h;
};

// The layout worked out independently: single precision, nearest integer with halves to even.
Bounds expectedBounds (float centreX, float centreY, float size)
{
    // std::nearbyint follows the current rounding mode, by default nearest with halves to even, so
    // 10.5 gives 10 and 24.5 gives 24. The callers pass the top-left position and the side length.
    return { (int) std::nearbyint (centreX), (int) std::nearbyint (centreY), (int) std::nearbyint (size), (int) std::nearbyint (size) };
}

void expectLayout (const TonariumInterface& ring, int width, int height)
{
    // m is the shorter side. At 462 x 234, m = 234 and c = 81.9, so the centre is 82 wide at
    // (190.05, 76.05), which rounds to (190, 76).
    const auto w = (float) width, h = (float) height, m = (float) std::min (width, height);
    const auto c = m * 0.35f;
    const auto centre = expectedBounds ((w - c) * 0.5f, (h - c) * 0.5f, c);
    EXPECT_EQ (ring.getCentreShape().getBounds(), juce::Rectangle<int> (centre.x, centre.y, centre.w, centre.h)) << width << " x " << height;

    const auto n = ring.getNumRingShapes();
    // At m = 234, s = 51.48, which rounds to 51, and half = 25.74.
    const auto s = m * 0.22f, half = s * 0.5f;
    // The radius keeps ring shapes 5 px inside the shorter side, but is at most 0.38 m. At 234 it
    // is min (117 - 25.74 - 5 = 86.26, 88.92) = 86.26. At 1 x 1 the first term is negative, so r
    // is negative too.
    const auto r = std::min (m * 0.5f - half - 5.0f, m * 0.38f);
    // Float 2π divided by n, starting at π. Shape 0 therefore sits straight below the centre, and
    // the later shapes follow clockwise on screen.
    const auto step = 6.2831855f / (float) n;
    auto a = 3.1415927f;

    for (int i = 0; i < n; ++i, a += step)
    {
        // Trace for 462 x 234, shape 0: sin π ≈ 0 and cos π = -1 give x = 231 - 25.74 = 205.26,
        // rounded to 205, and y = 117 + 86.26 - 25.74 = 177.52, rounded to 178.
        const auto b = expectedBounds (w * 0.5f + std::sin (a) * r - half, h * 0.5f - std::cos (a) * r - half, s);
        EXPECT_EQ (ring.getRingShape (i)->getBounds(), juce::Rectangle<int> (b.x, b.y, b.w, b.h)) << width << " x " << height << ", shape " << i;
    }
}

TEST_F (TonariumInterfaceTest, LaysOutSixShapesAtTheWindowsSize)
{
    ring.setScale (0, diatonic);

    EXPECT_EQ (ring.getCentreShape().getBounds(), juce::Rectangle<int> (190, 76, 82, 82));

    // Shape 1 sits at a = 4π/3: x = 231 - 74.70 - 25.74 = 130.56, rounded to 131, and y = 117 +
    // 43.13 - 25.74 = 134.39, rounded to 134.
    const std::vector<juce::Rectangle<int>> expected{ { 205, 178, 51, 51 }, { 131, 134, 51, 51 }, { 131, 48, 51, 51 }, { 205, 5, 51, 51 }, { 280, 48, 51, 51 }, { 280, 134, 51, 51 } };
    ASSERT_EQ (ring.getNumRingShapes(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (ring.getRingShape (i)->getBounds(), expected[(size_t) i]) << "shape " << i;

    expectLayout (ring, 462, 234);
}

TEST_F (TonariumInterfaceTest, LaysOutTwelveShapesAtTheWindowsSize)
{
    ring.setScale (0, octatonic);

    ASSERT_EQ (ring.getNumRingShapes(), 12);
    EXPECT_EQ (ring.getCentreShape().getBounds(), juce::Rectangle<int> (190, 76, 82, 82));
    EXPECT_EQ (ring.getRingShape (0)->getBounds(), juce::Rectangle<int> (205, 178, 51, 51));
    // With twelve shapes, shape 3 sits at a = 3π/2, straight left of the centre: x = 231 - 86.26 -
    // 25.74 = 119 and y = 117 - 25.74 = 91.26, rounded to 91.
    EXPECT_EQ (ring.getRingShape (3)->getBounds(), juce::Rectangle<int> (119, 91, 51, 51));

    expectLayout (ring, 462, 234);
}

TEST_F (TonariumInterfaceTest, LayoutRoundsHalvesToEven)
{
    // 30 * 0.35 = 10.5 and 70 * 0.35 = 24.5 in single precision: the centre is 10 and 24 wide, not 11 and 25.
    ring.setScale (0, diatonic);
    ring.setBounds (0, 0, 30, 30);
    EXPECT_EQ (ring.getCentreShape().getWidth(), 10);
    ring.setBounds (0, 0, 70, 90);
    EXPECT_EQ (ring.getCentreShape().getWidth(), 24);

    for (const auto scaleClass : { diatonic, octatonic })
    {
        ring.setScale (0, scaleClass);
        // Square, tall, wide and 1 x 1 sizes, each checked with both six and twelve ring shapes.
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{ { 462, 234 }, { 30, 30 }, { 70, 90 }, { 150, 151 }, { 300, 500 }, { 641, 379 }, { 1, 1 } })
        {
            ring.setBounds (0, 0, w, h);
            expectLayout (ring, w, h);
        }
    }
}

// Before any setScale there are no ring shapes. setBounds still places the centre, which is then
// the only child.
TEST (TonariumInterfaceLayout, BeforeTheFirstScaleOnlyTheCentreIsPlaced)
{
    TonariumInterface ring;
    ring.setBounds (0, 0, 462, 234);

    EXPECT_EQ (ring.getNumRingShapes(), 0);
    EXPECT_EQ (ring.getCentreShape().getBounds(), juce::Rectangle<int> (190, 76, 82, 82));
    EXPECT_EQ (ring.getNumChildComponents(), 1);
}

//==============================================================================
// Points inside each class's figure that none of the shape's texts reach, as fractions of the shape's size.
const std::vector<std::vector<juce::Point<float>>> figureProbes{
    { { 0.06f, 0.5f }, { 0.94f, 0.5f }, { 0.5f, 0.8f } }, // acoustic band
    { { 0.5f, 0.9f }, { 0.3f, 0.25f } },                  // diatonic hexagon
    { { 0.94f, 0.35f }, { 0.04f, 0.9f } },                // harmonic major
    { { 0.06f, 0.35f }, { 0.96f, 0.9f } },                // harmonic minor
    { { 0.5f, 0.92f }, { 0.1f, 0.5f } },                  // octatonic 12-gon
    { { 0.7f, 0.8f }, { 0.1f, 0.5f } },                   // hexatonic triangle
    { { 0.2f, 0.06f }, { 0.8f, 0.94f } },                 // whole-tone band
};

// The first of the class's probe points that no shape painted later (nearer the front) covers.
std::optional<juce::Point<int>> visibleFigureProbe (const TonariumInterface& ring, const ScaleShape& shape)
{
    // The children in paint order: a later sibling paints over an earlier one.
    const auto& siblings = ring.getChildren();
    // Only siblings after this shape can cover it. If the shape is not found, indexOf gives -1, so
    // every sibling is checked.
    const auto firstInFront = siblings.indexOf (const_cast<ScaleShape*> (&shape)) + 1;

    // Probes are looked up by the shape's class, so the probe list must follow the class numbers 0
    // to 6 in order.
    for (const auto& p : figureProbes[(size_t) shape.getScaleClass()])
    {
        // The fractions are scaled by the shape's size, truncated to whole pixels and moved into
        // the ring's coordinates.
        const auto probe = shape.getPosition() + juce::Point<int> ((int) (p.x * (float) shape.getWidth()), (int) (p.y * (float) shape.getHeight()));
        // Covering is judged by bounding rectangles, not by painted pixels. So a probe under the
        // transparent corner of a later shape is also skipped.
        const auto covered = std::any_of (siblings.begin() + firstInFront, siblings.end(), [&] (juce::Component* c)
                                          { return c->getBounds().contains (probe); });

        if (!covered)
            return probe;
    }

    // Every probe lies under a later shape; the caller's ASSERT then fails.
    return std::nullopt;
}

TEST_F (TonariumInterfaceTest, PaintsEachShapeInItsColourAndNothingBetween)
{
    for (const auto& [root, scaleClass] : std::vector<std::pair<int, int>>{ { 0, diatonic }, { 0, harmonicMajor }, { 9, acoustic }, { 5, octatonic }, { 7, hexatonic }, { 3, wholeTone }, { 1, harmonicMinor } })
    {
        ring.setScale (root, scaleClass);
        const auto image = renderComponent (ring);
        saveForReview (image, "ring-" + juce::String (root) + "-" + juce::String (scaleClass));

        // The centre comes first, then the ring shapes in index order, so the messages name ring
        // shape i - 1.
        std::vector<const ScaleShape*> shapes{ &ring.getCentreShape() };
        for (int i = 0; i < ring.getNumRingShapes(); ++i)
            shapes.push_back (ring.getRingShape (i));

        for (size_t i = 0; i < shapes.size(); ++i)
        {
            // Twelve ring shapes overlap their neighbours; each is probed where it is in front.
            const auto probe = visibleFigureProbe (ring, *shapes[i]);
            ASSERT_TRUE (probe.has_value()) << "shape " << i << " of " << root << ", " << scaleClass;
            // An exact ARGB match: the pixel at the probe must be the shape's colour with nothing
            // blended in.
            EXPECT_EQ (argbAt (image, probe->x, probe->y), shapes[i]->getColour().getARGB())
                << (i == 0 ? "centre" : "ring shape " + std::to_string (i - 1)) << " of " << root << ", " << scaleClass << " at " << probe->x << ", " << probe->y;
        }

        // The interface paints nothing of its own: the corners and the gaps stay transparent.
        for (const auto& gap : { juce::Point<int> (2, 2), juce::Point<int> (459, 231), juce::Point<int> (231, 70), juce::Point<int> (100, 117) })
            EXPECT_EQ (argbAt (image, gap.x, gap.y), 0u) << "at " << gap.x << ", " << gap.y;
    }
}
TEST_F (TonariumInterfaceTest, SelectScaleMovesTheRingThenReports)
{
    std::vector<std::pair<int, int>> reported;
    // The callback checks that the centre already shows the new root when it runs. This proves
    // selectScale moves the ring before it reports.
    ring.onScaleSelected = [&] (ScaleUtils::NoteName root, ScaleUtils::ScaleClass scaleClass)
    {
        EXPECT_EQ (ring.getCentreShape().getRoot(), (int) root);
        reported.emplace_back ((int) root, (int) scaleClass);
    };

    ring.selectScale (2, harmonicMinor);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], std::make_pair (2, harmonicMinor));
    // harmonicMinor gives six ring shapes.
    EXPECT_EQ (ring.getNumRingShapes(), 6);

    // With no callback set, selectScale still moves the ring.
    ring.onScaleSelected = nullptr;
    ring.selectScale (4, diatonic);
    EXPECT_EQ (ring.getCentreShape().getRoot(), 4);
}
} // namespace
