#pragma once

// What the ring tests share: the scale a shape shows, the ring's shapes in order, and a ring
// of the window's size in a fixture.

#include "InterFonts.h"
#include "RootColours.h"
#include "TonariumInterface.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace RingTestSupport
{
inline constexpr int acoustic = 0, diatonic = 1, harmonicMajor = 2, harmonicMinor = 3, octatonic = 4, hexatonic = 5, wholeTone = 6;

struct ShownScale
{
    int root;
    int scaleClass;
    juce::uint32 colour;
};

inline bool operator== (const ShownScale& a, const ShownScale& b)
{
    return a.root == b.root && a.scaleClass == b.scaleClass && a.colour == b.colour;
}

inline std::ostream& operator<< (std::ostream& os, const ShownScale& s)
{
    return os << "(root " << s.root << ", class " << s.scaleClass << ", colour " << std::hex << s.colour << std::dec << ")";
}

inline ShownScale shownBy (const ScaleShape& shape)
{
    return { shape.getRoot(), shape.getScaleClass(), shape.getColour().getARGB() };
}

inline std::vector<ShownScale> ringOf (const TonariumInterface& ring)
{
    std::vector<ShownScale> shapes;
    for (int i = 0; i < ring.getNumRingShapes(); ++i)
        shapes.push_back (shownBy (*ring.getRingShape (i)));
    return shapes;
}

// Keeps track of whether a shape still exists.
inline juce::Component::SafePointer<juce::Component> watch (const juce::Component* component)
{
    return const_cast<juce::Component*> (component);
}

inline juce::uint32 rootColour (int root)
{
    return rootColourTable[(size_t) root].getARGB();
}

inline juce::uint32 grey (juce::uint32 level)
{
    return 0xff000000u | (level << 16) | (level << 8) | level;
}

class TonariumInterfaceTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { getInterFont (14.0f, false); }

    void SetUp() override { ring.setBounds (0, 0, 462, 234); }

    TonariumInterface ring;
};

} // namespace RingTestSupport
