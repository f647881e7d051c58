// The compiled-in scale file's bytes, and the lookups at their edges: root reduction,
// class texts, void results and the sharing of loaded values.

#include "ScaleDatabase.h"
#include "TonelatchResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using ScaleUtils::ScaleClass;

// Casts any int, including -1 and 7, which scaleClassText names Unknown.
ScaleClass classValue (int value) { return static_cast<ScaleClass> (value); }

// Gives an empty vector for anything that is not an array, without failing the test.
std::vector<int> intsOf (const juce::var& array)
{
    std::vector<int> values;
    if (auto* elements = array.getArray())
        for (const auto& element : *elements)
            values.push_back ((int) element);
    return values;
}

TEST (ScaleDatabaseFile, IsPlainAsciiWithCrLfLinesAndNoFinalLineBreak)
{
    const auto* bytes = TonelatchResources::ScalesData_json;
    const auto size = (size_t) TonelatchResources::ScalesData_jsonSize;

    // The size is pinned exactly, so any edit to the file shows here.
    ASSERT_EQ (size, 34135u);
    EXPECT_EQ (bytes[0], '{') << "no byte-order mark or leading blank";
    EXPECT_EQ (bytes[size - 1], '}');

    size_t lineBreaks = 0;
    size_t lineStart = 0;

    for (size_t i = 0; i < size; ++i)
    {
        // Every byte must lie from 1 to 127: plain ASCII with no NUL.
        ASSERT_GT (bytes[i], 0) << "at byte " << i;
        ASSERT_LT (bytes[i], 128) << "at byte " << i;

        if (bytes[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < size && bytes[i + 1] == '\n') << "lone CR at byte " << i;
        }

        if (bytes[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
            ++lineBreaks;
            // Points at the byte after the LF so the next pass measures that line's indent; it
            // starts at 0 so the first line is checked too.
            lineStart = i + 1;
        }

        if (i == lineStart)
        {
            size_t indent = 0;
            while (i + indent < size && bytes[i + indent] == ' ')
                ++indent;
            EXPECT_EQ (indent % 2, 0u) << "odd indentation on the line at byte " << i;
        }
    }

    // More than 57 breaks means at least 58 of them.
    EXPECT_GT (lineBreaks, 57u);
}

struct PitchMapCase
{
    int root;
    int scaleClass;
    std::vector<int> expected;
};

TEST (ScaleDatabaseLookup, FindsPitchMapsWithReducedRoots)
{
    const std::vector<PitchMapCase> cases {
        { 0, 1, { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 } },     // c_diatonic
        { 1, 2, { 0, 1, 1, 3, 5, 5, 6, 6, 8, 9, 9, 0 } },      // cs_harmonic_major
        { 5, 4, { 0, 2, 2, 3, 5, 5, 6, 8, 8, 9, 11, 11 } },    // octatonic_3
        { 11, 6, { 11, 1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11 } },   // whole_tone_2
        { 7, 5, { 0, 0, 3, 3, 4, 4, 7, 7, 8, 8, 11, 11 } },    // hexatonic_4
    };

    const auto scales = loadScaleDatabase();

    for (const auto& c : cases)
    {
        // Symmetric classes reduce the root first: octatonic with root 5 gives 5 % 3 = 2 and so
        // reads octatonic_3.
        const auto map = findScalePitchMap (c.root, classValue (c.scaleClass), scales);
        EXPECT_TRUE (map.isArray()) << "root " << c.root << ", class " << c.scaleClass;
        EXPECT_EQ (intsOf (map), c.expected) << "root " << c.root << ", class " << c.scaleClass;
    }
}

TEST (ScaleDatabaseLookup, UnknownRootsAndClassesGiveVoid)
{
    // Roots 12 and -1 name no seven-note scale, -1 stays -1 after hexatonic reduction, and classes
    // 7 and -1 have no scales at all.
    const std::vector<std::pair<int, int>> cases {
        { 12, 1 }, { -1, 5 }, { -1, 1 }, { 0, 7 }, { 0, -1 }, { 100, 0 },
    };

    const auto scales = loadScaleDatabase();

    for (const auto& [root, scaleClass] : cases)
        EXPECT_TRUE (findScalePitchMap (root, classValue (scaleClass), scales).isVoid())
            << "root " << root << ", class " << scaleClass;
}

TEST (ScaleDatabaseLookup, DatabasesThatAreNotArraysFindNothing)
{
    // The var takes a counted reference to the object; an object whose "scales" property holds a
    // valid database is still not an array and finds nothing.
    auto* object = new juce::DynamicObject();
    object->setProperty ("scales", loadScaleDatabase());

    for (const auto& notAnArray : { juce::var(), juce::var (5), juce::var ("scales"), juce::var (object) })
        EXPECT_TRUE (findScalePitchMap (0, ScaleClass::Diatonic, notAnArray).isVoid());
}

TEST (ScaleDatabaseLookup, PitchMapSharesTheRecordsNumbersAndOutlivesTheDatabase)
{
    auto scales = loadScaleDatabase();
    const auto map = findScalePitchMap (0, ScaleClass::Acoustic, scales);

    const auto* record = scales.getArray()->begin();
    while (record != scales.getArray()->end() && (*record)["name"] != juce::var ("c_acoustic"))
        ++record;
    ASSERT_NE (record, scales.getArray()->end());
    // The same array pointer shows the map is shared with the record rather than copied.
    EXPECT_EQ (map.getArray(), (*record)["pitch_map"].getArray());

    // Dropping the database leaves the map readable because the map's var still refers to the
    // array.
    scales = juce::var();
    EXPECT_EQ (intsOf (map), (std::vector<int> { 0, 0, 2, 2, 4, 4, 6, 7, 7, 9, 10, 10 }));
}

TEST (ScaleDatabaseLookup, TwoLoadsAreEqualButShareNothing)
{
    const auto first = loadScaleDatabase();
    const auto second = loadScaleDatabase();

    ASSERT_TRUE (first.isArray());
    ASSERT_TRUE (second.isArray());
    EXPECT_EQ (juce::JSON::toString (first), juce::JSON::toString (second));
    // Each load parses the text afresh, so no array or record is shared between the two results.
    EXPECT_NE (first.getArray(), second.getArray());

    for (int i = 0; i < first.size(); ++i)
    {
        EXPECT_NE (first[i].getDynamicObject(), second[i].getDynamicObject()) << "record " << i;
        EXPECT_NE (first[i]["pitch_map"].getArray(), second[i]["pitch_map"].getArray()) << "record " << i;
        EXPECT_NE (first[i]["adjacent_scales"].getArray(), second[i]["adjacent_scales"].getArray()) << "record " << i;
    }
}

struct RootCase
{
    int root;
    int scaleClass;
    int expected;
};

TEST (ScaleDatabaseRoots, SymmetricClassesReduceTheRootWithTheSignOfTheRoot)
{
    // C++ % keeps the sign of the root: -5 % 3 = -2 for octatonic, -4 % 4 = 0 for hexatonic and 7
    // % 2 = 1 for whole tone, while seven-note and unknown classes such as 9 and -1 keep the root
    // as given.
    const std::vector<RootCase> cases {
        { -5, 4, -2 }, { -4, 5, 0 }, { 7, 6, 1 }, { 7, 1, 7 }, { 7, 9, 7 },
        { 5, 4, 2 }, { 11, 5, 3 }, { 11, 0, 11 }, { 11, 3, 11 },
        { -1, 4, -1 }, { -1, 5, -1 }, { -1, 6, -1 }, { -1, 2, -1 }, { -7, -1, -7 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (normaliseScaleRoot (c.root, classValue (c.scaleClass)), c.expected)
            << "root " << c.root << ", class " << c.scaleClass;
}

TEST (ScaleDatabaseClassText, NamesTheSevenClassesAndNothingElse)
{
    // Values 0 to 6 have texts; any other value reads "Unknown".
    const std::vector<std::pair<int, juce::String>> cases {
        { 0, "acoustic" }, { 1, "diatonic" }, { 2, "harmonic_major" }, { 3, "harmonic_minor" },
        { 4, "octatonic" }, { 5, "hexatonic" }, { 6, "whole_tone" }, { -1, "Unknown" }, { 7, "Unknown" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (scaleClassText (classValue (value)), text) << "class " << value;
}

} // namespace
