// The figure and colours of one scale shape: grey levels and labels of the symmetric collections,
// and the exact figure of each class, checked pixel by pixel against geometry worked out here.

#include "ComponentSnapshot.h"
#include "InterFonts.h"
#include "ScaleDatabase.h"
#include "ScaleShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Scale classes by number, in the order of the titles below.
constexpr int acoustic = 0, diatonic = 1, harmonicMajor = 2, harmonicMinor = 3, octatonic = 4, hexatonic = 5, wholeTone = 6;

juce::uint32 greyArgb (juce::uint32 level)
{
    // Puts one 8-bit level into red, green and blue of an opaque ARGB value.
    return 0xff000000u | (level << 16) | (level << 8) | level;
}

class ScaleShapeTest : public testing::Test
{
protected:
    // The window makes the Inter faces before any shape paints, so "Inter" resolves to them.
    static void SetUpTestSuite() { getInterFont (14.0f, false); }
};

//==============================================================================
struct GreyCase
{
    int root;
    int scaleClass;
    juce::uint32 level;
};

TEST (SymmetricScaleGrey, FollowsTheTranspositionOfTheCollection)
{
    // Grey follows the transposition: octatonic repeats every 3 roots (0 and 9 give 200),
    // hexatonic every 4 (3 and 7 give 200), whole tone every 2; other classes and out-of-range
    // classes give 200.
    const std::vector<GreyCase> cases{
        { 0, octatonic, 200 },
        { 1, octatonic, 167 },
        { 2, octatonic, 133 },
        { 5, octatonic, 133 },
        { 9, octatonic, 200 },
        { 0, hexatonic, 167 },
        { 1, hexatonic, 133 },
        { 2, hexatonic, 100 },
        { 3, hexatonic, 200 },
        { 7, hexatonic, 200 },
        { 8, hexatonic, 167 },
        { 0, wholeTone, 200 },
        { 1, wholeTone, 150 },
        { 3, wholeTone, 150 },
        { 10, wholeTone, 200 },
        { 3, diatonic, 200 },
        { 5, acoustic, 200 },
        { 1, harmonicMinor, 200 },
        { 1, 7, 200 },
        { 1, -1, 200 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getSymmetricScaleGrey (c.root, c.scaleClass).getARGB(), greyArgb (c.level))
            << "root " << c.root << ", class " << c.scaleClass;
}

struct LabelCase
{
    int root;
    int scaleClass;
    const char* label;
};

TEST (SymmetricScaleLabel, NamesTheTwoLowestPitchClasses)
{
    // Transpositions that share a collection share a label: octatonic roots 2 and 5 both give
    // [0,2], hexatonic roots 0 and 4 both give [0,1]. Classes that are not symmetric, or are
    // unknown, give an empty string.
    const std::vector<LabelCase> cases{
        { 0, octatonic, "[0,1]" },
        { 1, octatonic, "[1,2]" },
        { 2, octatonic, "[0,2]" },
        { 5, octatonic, "[0,2]" },
        { 0, hexatonic, "[0,1]" },
        { 1, hexatonic, "[1,2]" },
        { 2, hexatonic, "[2,3]" },
        { 3, hexatonic, "[0,3]" },
        { 4, hexatonic, "[0,1]" },
        { 0, wholeTone, "[0,2]" },
        { 1, wholeTone, "[1,3]" },
        { 2, acoustic, "" },
        { 0, diatonic, "" },
        { 0, 7, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getSymmetricScaleLabel (c.root, c.scaleClass), juce::String (c.label))
            << "root " << c.root << ", class " << c.scaleClass;
}

TEST (SymmetricScaleLabel, AgreesWithThePitchClassesOfTheDatabase)
{
    const auto scales = loadScaleDatabase();
    ASSERT_TRUE (scales.isArray());
    int symmetricScales = 0;

    for (const auto& scale : *scales.getArray())
    {
        const auto classText = scale["scale_class"].toString();
        // Any other class name becomes -1, and that scale is skipped.
        const int scaleClass = classText == "octatonic" ? octatonic : classText == "hexatonic" ? hexatonic
                                                                  : classText == "whole_tone"  ? wholeTone
                                                                                               : -1;

        if (scaleClass < 0)
            continue;

        std::vector<int> pitchClasses;
        for (const auto& pitchClass : *scale["pitch_classes"].getArray())
            pitchClasses.push_back ((int) pitchClass);
        std::sort (pitchClasses.begin(), pitchClasses.end());
        ASSERT_GE (pitchClasses.size(), 2u);

        // The label expected from the database is its two lowest pitch classes after sorting,
        // written as "[a,b]".
        const auto expected = "[" + juce::String (pitchClasses[0]) + "," + juce::String (pitchClasses[1]) + "]";
        EXPECT_EQ (getSymmetricScaleLabel ((int) scale["root"], scaleClass), expected) << scale["name"].toString();
        ++symmetricScales;
    }

    // Nine symmetric entries, the sum of the periods 3, 4 and 2 seen in the grey cases.
    EXPECT_EQ (symmetricScales, 9);
}

TEST (ScaleClassTitle, NamesTheSevenClassesAndUnknown)
{
    const std::vector<const char*> titles{ "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor", "Octatonic", "Hexatonic", "Whole Tone" };

    for (int scaleClass = 0; scaleClass < 7; ++scaleClass)
        EXPECT_EQ (getScaleClassTitle (scaleClass), juce::String (titles[(size_t) scaleClass]));

    EXPECT_EQ (getScaleClassTitle (7), "Unknown");
    EXPECT_EQ (getScaleClassTitle (-1), "Unknown");
}

//==============================================================================
struct BandCase
{
    int scaleClass;
    int width;
    int height;
    juce::Rectangle<int> expected;
};

TEST (ScaleShapeGeometry, BandsAreTruncatedToWholePixelsAndCentred)
{
    // The band's thickness is 0.7 of the shorter side's length in that direction, truncated to
    // whole pixels and centred: for 51, 0.7 × 51 = 35.7 gives 35, and the spare 16 pixels leave 8
    // on each side. At 60 by 20, 14 high sits at y 3, and 42 wide sits at x 9. Classes without a
    // band give an empty rectangle.
    const std::vector<BandCase> cases{
        { acoustic, 51, 51, { 0, 8, 51, 35 } }, // 51 * 0.7 = 35.7
        { wholeTone, 51, 51, { 8, 0, 35, 51 } },
        { acoustic, 82, 82, { 0, 12, 82, 57 } }, // 57.4
        { wholeTone, 82, 82, { 12, 0, 57, 82 } },
        { acoustic, 60, 20, { 0, 3, 60, 14 } },  // the band follows the height ...
        { wholeTone, 60, 20, { 9, 0, 42, 20 } }, // ... and the upright one the width
        { diatonic, 51, 51, {} },
        { hexatonic, 51, 51, {} },
        { 7, 51, 51, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScaleShape::getBandArea (c.scaleClass, c.width, c.height), c.expected)
            << "class " << c.scaleClass << " at " << c.width << " x " << c.height;
}

// Only the start of a subpath and each lineTo give a point, so closing the path adds no repeated
// vertex.
std::vector<juce::Point<float>> verticesOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> vertices;
    juce::Path::Iterator it (path);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            vertices.push_back ({ it.x1, it.y1 });

    return vertices;
}

struct VertexCase
{
    int scaleClass;
    std::vector<juce::Point<float>> firstVertices;
    size_t vertexCount;
};

TEST (ScaleShapeGeometry, FigureVerticesInASixtyPixelShape)
{
    // In a 60-pixel shape, 15 √3, about 25.98, is the horizontal offset of the hexagon's side
    // vertices from the centre at radius 30. The harmonic quadrilaterals reach 18, that is 0.3 ×
    // 60, on one side and 42 on the other.
    const auto r3 = std::sqrt (3.0f);
    const std::vector<VertexCase> cases{
        { diatonic, { { 30, 0 }, { 30 + 15 * r3, 15 }, { 30 + 15 * r3, 45 }, { 30, 60 }, { 30 - 15 * r3, 45 }, { 30 - 15 * r3, 15 } }, 6 },
        { hexatonic, { { 0, 30 }, { 45, 30 - 15 * r3 }, { 45, 30 + 15 * r3 } }, 3 },
        { octatonic, { { 30, 0 }, { 45, 30 - 15 * r3 }, { 30 + 15 * r3, 15 }, { 60, 30 } }, 12 },
        { harmonicMajor, { { 0, 60 }, { 0, 18 }, { 60, 0 }, { 60, 42 } }, 4 },
        { harmonicMinor, { { 60, 60 }, { 60, 18 }, { 0, 0 }, { 0, 42 } }, 4 },
    };

    for (const auto& c : cases)
    {
        const auto vertices = verticesOf (ScaleShape::getFigurePath (c.scaleClass, 60, 60));
        ASSERT_EQ (vertices.size(), c.vertexCount) << "class " << c.scaleClass;

        for (size_t i = 0; i < c.firstVertices.size(); ++i)
        {
            EXPECT_NEAR (vertices[i].x, c.firstVertices[i].x, 1.0e-4f) << "class " << c.scaleClass << ", vertex " << i;
            EXPECT_NEAR (vertices[i].y, c.firstVertices[i].y, 1.0e-4f) << "class " << c.scaleClass << ", vertex " << i;
        }
    }

    // The acoustic class is drawn as a band, so it has no figure path; class 7 has none either.
    EXPECT_TRUE (ScaleShape::getFigurePath (acoustic, 60, 60).isEmpty());
    EXPECT_TRUE (ScaleShape::getFigurePath (7, 60, 60).isEmpty());
}

// The figure as the test works it out for itself: a convex polygon, or an integer band.
std::vector<juce::Point<double>> expectedPolygon (int scaleClass, double w, double h)
{
    const auto pi = juce::MathConstants<double>::pi;
    // Regular polygons are inscribed in a circle whose radius is half the width, centred in the
    // shape; angles run clockwise from the top, so x uses the sine and y the negative cosine.
    const double cx = w / 2, cy = h / 2, r = w / 2;
    std::vector<juce::Point<double>> polygon;

    const auto regular = [&] (int sides, double startAngle)
    {
        for (int k = 0; k < sides; ++k)
        {
            const auto a = startAngle + 2 * pi * k / sides;
            polygon.push_back ({ cx + r * std::sin (a), cy - r * std::cos (a) });
        }
    };

    switch (scaleClass)
    {
        case diatonic:
            regular (6, 0.0);
            break;
        case octatonic:
            regular (12, 0.0);
            break;
        case hexatonic:
            // Starting at -π/2 puts the triangle's first vertex at the middle of the left edge,
            // (0, cy).
            regular (3, -pi / 2);
            break;
        case harmonicMajor:
            polygon = { { 0, h }, { 0, 0.3 * h }, { w, 0 }, { w, 0.7 * h } };
            break;
        case harmonicMinor:
            polygon = { { w, h }, { w, 0.3 * h }, { 0, 0 }, { 0, 0.7 * h } };
            break;
        default:
            break;
    }

    return polygon;
}

// Signed distance from the point to the nearest edge: positive inside, negative outside.
double insideDistance (const std::vector<juce::Point<double>>& polygon, juce::Point<double> p)
{
    // The shoelace sum's sign gives the polygon's winding, so each edge's cross product can be
    // flipped to be positive on the inside whatever the vertex order.
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }

    auto nearest = std::numeric_limits<double>::max();
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        const auto cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        // The cross product divided by the edge length is the distance from p to that edge's line;
        // for a convex polygon the smallest of these is the signed distance to the nearest edge.
        nearest = std::min (nearest, (area > 0 ? cross : -cross) / a.getDistanceFrom (b));
    }

    return nearest;
}

struct ShapeSize
{
    int width;
    int height;
};

TEST_F (ScaleShapeTest, FillShapeCoversExactlyTheFigureOfItsClass)
{
    const juce::Colour fill (0xffd03040);

    // The sizes include a non-square one, and classes run through 7, which is unknown and must
    // leave the image empty.
    for (const auto size : { ShapeSize{ 60, 60 }, ShapeSize{ 51, 51 }, ShapeSize{ 60, 40 } })
    {
        for (int scaleClass = 0; scaleClass <= 7; ++scaleClass)
        {
            ScaleShape shape;
            shape.setSize (size.width, size.height);
            shape.setShape (3, scaleClass, fill);

            // The image starts fully transparent, so any pixel the fill misses reads 0.
            juce::Image image (juce::Image::ARGB, size.width, size.height, true, juce::SoftwareImageType());
            {
                // The Graphics object is destroyed at the brace, before any pixel is read.
                juce::Graphics g (image);
                shape.fillShape (g);
            }
            saveForReview (image, "figure-class" + juce::String (scaleClass) + "-" + juce::String (size.width) + "x" + juce::String (size.height));

            // The band classes use the band rectangle and the rest use the polygon; class 7 has
            // both empty, so inside stays false for every pixel.
            const auto band = (scaleClass == acoustic || scaleClass == wholeTone)
                                  ? ScaleShape::getBandArea (scaleClass, size.width, size.height)
                                  : juce::Rectangle<int>();
            const auto polygon = expectedPolygon (scaleClass, size.width, size.height);
            int covered = 0, checked = 0;

            for (int y = 0; y < size.height; ++y)
            {
                for (int x = 0; x < size.width; ++x)
                {
                    bool inside = false;

                    if (scaleClass == acoustic || scaleClass == wholeTone)
                    {
                        inside = band.contains (x, y);
                    }
                    else if (!polygon.empty())
                    {
                        // Pixels that an edge crosses are partly covered: only clear cases are checked.
                        const auto distance = insideDistance (polygon, { x + 0.5, y + 0.5 });
                        // Pixels within one unit of an edge get antialiased partial coverage, so
                        // they are skipped.
                        if (std::abs (distance) < 1.0)
                            continue;
                        inside = distance > 0;
                    }

                    ++checked;
                    covered += inside ? 1 : 0;
                    ASSERT_EQ (argbAt (image, x, y), inside ? fill.getARGB() : 0u)
                        << "class " << scaleClass << " at " << size.width << " x " << size.height << ", pixel (" << x << ", " << y << ")";
                }
            }

            // At least half of the pixels must have been checked, so skipping edges cannot leave
            // the test nearly empty.
            EXPECT_GT (checked, size.width * size.height / 2);
            if (scaleClass == 7)
                EXPECT_EQ (covered, 0);
            else
                EXPECT_GT (covered, 0) << "class " << scaleClass;
        }
    }
}
} // namespace
