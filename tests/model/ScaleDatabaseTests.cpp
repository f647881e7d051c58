// The compiled-in scale database against the musical rules it is made from: the class
// interval sets, the nearest-tone rule with its tie exceptions, and the one-tone-apart
// neighbour relation. Everything expected here is worked out from those rules, not read back.

#include "ScaleDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using ScaleUtils::ScaleClass;

struct ClassRule
{
    ScaleClass scaleClass;
    std::string text;
    std::vector<int> intervals;    // tones above the root
    // Octatonic repeats every 3 semitones, hexatonic every 4 and whole tone every 2; a value of 12
    // means every root gives a new set.
    int distinctRoots;             // transpositions that give different tone sets
    // Diatonic relativeMap[1] = 0, so the pitch class a semitone above the root maps to the root.
    std::vector<int> relativeMap;  // m(x): where the pitch class root + x goes, relative to the root
};

const std::vector<ClassRule>& classRules()
{
    // A function-local static built on first call, so ExpectedScale pointers to its rows stay
    // valid for the whole run.
    static const std::vector<ClassRule> rules {
        { ScaleClass::Acoustic,      "acoustic",       { 0, 2, 4, 6, 7, 9, 10 },    12, { 0, 0, 2, 2, 4, 4, 6, 7, 7, 9, 10, 10 } },
        { ScaleClass::Diatonic,      "diatonic",       { 0, 2, 4, 5, 7, 9, 11 },    12, { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 } },
        { ScaleClass::HarmonicMajor, "harmonic_major", { 0, 2, 4, 5, 7, 8, 11 },    12, { 0, 0, 2, 4, 4, 5, 5, 7, 8, 8, 11, 11 } },
        { ScaleClass::HarmonicMinor, "harmonic_minor", { 0, 2, 3, 5, 7, 8, 11 },    12, { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 11, 11 } },
        { ScaleClass::Octatonic,     "octatonic",      { 0, 1, 3, 4, 6, 7, 9, 10 }, 3,  { 0, 1, 3, 3, 4, 6, 6, 7, 9, 9, 10, 0 } },
        { ScaleClass::Hexatonic,     "hexatonic",      { 0, 1, 4, 5, 8, 9 },        4,  { 0, 1, 1, 4, 4, 5, 5, 8, 8, 9, 9, 0 } },
        { ScaleClass::WholeTone,     "whole_tone",     { 0, 2, 4, 6, 8, 10 },       2,  { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10 } },
    };
    return rules;
}

const std::vector<std::string> rootIds { "c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b" };

// Fewer than twelve distinct transpositions marks a symmetric class.
bool isSymmetric (const ClassRule& rule) { return rule.distinctRoots < 12; }

std::string expectedName (const ClassRule& rule, int root)
{
    // Octatonic on root 7 gives 7 % 3 + 1 = 2, or "octatonic_2"; seven-note scales take their root
    // id, as "cs_harmonic_major", so root must be 0 to 11.
    if (isSymmetric (rule))
        return rule.text + "_" + std::to_string (root % rule.distinctRoots + 1);

    return rootIds[(size_t) root] + "_" + rule.text;
}

struct ExpectedScale
{
    // Points into classRules(), whose rows never move.
    const ClassRule* rule;
    int root;
    std::string name;
    std::set<int> tones;
};

// Nearest tone round the octave; on a tie the lower one, except that octatonic ties go up
// and the harmonic major's minor third goes up to its major third.
int nearestTone (const ExpectedScale& scale, int pitchClass)
{
    // A tone already in the scale maps to itself.
    if (scale.tones.count (pitchClass) > 0)
        return pitchClass;

    // Six steps each way cover the octave; at 6 both sides name the same class, so a tie there
    // returns it either way.
    for (int distance = 1; distance <= 6; ++distance)
    {
        const int below = (pitchClass - distance + 12) % 12;
        const int above = (pitchClass + distance) % 12;
        const bool hasBelow = scale.tones.count (below) > 0;
        const bool hasAbove = scale.tones.count (above) > 0;

        if (hasBelow && hasAbove)
        {
            // On cs (root 1) pitch class 4 is 3 above the root and lies between tones 3 and 5, so
            // it goes up to 5.
            const bool harmonicMajorThird = scale.rule->scaleClass == ScaleClass::HarmonicMajor
                                            && (pitchClass - scale.root + 12) % 12 == 3;
            // Octatonic ties go up, as relativeMap[11] = 0 shows.
            return (scale.rule->scaleClass == ScaleClass::Octatonic || harmonicMajorThird) ? above : below;
        }

        if (hasBelow)
            return below;
        if (hasAbove)
            return above;
    }

    // Reached only when the scale has no tones.
    return -1;
}

std::vector<int> expectedPitchMap (const ExpectedScale& scale)
{
    std::vector<int> map;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        map.push_back (nearestTone (scale, pitchClass));
    return map;
}

// The 48 seven-note scales sorted by name, then the symmetric ones by class and reduced root.
const std::vector<ExpectedScale>& expectedScales()
{
    // Four seven-note classes on 12 roots give 48; the 3 + 4 + 2 = 9 symmetric scales follow in
    // classRules order and then root order, 57 in all.
    static const std::vector<ExpectedScale> scales = []
    {
        std::vector<ExpectedScale> sevenNote, symmetric;

        for (const auto& rule : classRules())
        {
            for (int root = 0; root < rule.distinctRoots; ++root)
            {
                ExpectedScale scale { &rule, root, expectedName (rule, root), {} };
                for (int interval : rule.intervals)
                    scale.tones.insert ((root + interval) % 12);

                (isSymmetric (rule) ? symmetric : sevenNote).push_back (scale);
            }
        }

        // Plain byte order, where "_" sorts before "s", so "a_acoustic" precedes "as_acoustic".
        std::sort (sevenNote.begin(), sevenNote.end(),
                   [] (const auto& a, const auto& b) { return a.name < b.name; });
        sevenNote.insert (sevenNote.end(), symmetric.begin(), symmetric.end());
        return sevenNote;
    }();
    return scales;
}

bool areNeighbours (const ExpectedScale& a, const ExpectedScale& b)
{
    int shared = 0;
    for (int tone : a.tones)
        shared += (int) b.tones.count (tone);

    // Neighbours share all but one tone of the smaller scale: c_acoustic shares 6 of 7 tones with
    // g_diatonic and 5 of 6 with whole_tone_1.
    return &a != &b && shared == (int) std::min (a.tones.size(), b.tones.size()) - 1;
}

std::vector<int> intsOf (const juce::var& array)
{
    std::vector<int> values;
    // Unlike a plain conversion, this records a failure for a non-array and for each non-integer
    // element, which it still converts.
    if (! array.isArray())
    {
        ADD_FAILURE() << "not an array";
        return values;
    }

    for (const auto& element : *array.getArray())
    {
        EXPECT_TRUE (element.isInt());
        values.push_back ((int) element);
    }
    return values;
}

std::vector<std::string> namesOf (const juce::var& array)
{
    std::vector<std::string> names;
    if (! array.isArray())
    {
        // Records a failure and gives an empty list when the value is not an array.
        ADD_FAILURE() << "not an array";
        return names;
    }

    for (const auto& element : *array.getArray())
        names.push_back (element.toString().toStdString());
    return names;
}

class ScaleDatabaseContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scales = loadScaleDatabase();
        // A fatal assertion in SetUp skips the test body, so every test may index all 57 records.
        ASSERT_TRUE (scales.isArray());
        ASSERT_EQ (scales.size(), 57);

        for (int i = 0; i < scales.size(); ++i)
            recordsByName[scales[i]["name"].toString().toStdString()] = scales[i];
    }

    juce::var scales;
    std::map<std::string, juce::var> recordsByName;
};

TEST_F (ScaleDatabaseContent, RecordsComeInNameOrderWithTheirKeysInOrder)
{
    // The properties come back in the order they were read, so the key order of the file itself is
    // checked.
    const std::vector<std::string> keys { "name", "root", "adjacent_scales", "pitch_classes", "pitch_map", "scale_class" };

    for (int i = 0; i < 57; ++i)
    {
        SCOPED_TRACE ("record " + std::to_string (i));
        EXPECT_EQ (scales[i]["name"].toString().toStdString(), expectedScales()[(size_t) i].name);

        auto* object = scales[i].getDynamicObject();
        ASSERT_NE (object, nullptr);
        std::vector<std::string> recordKeys;
        for (const auto& property : object->getProperties())
            recordKeys.push_back (property.name.toString().toStdString());
        EXPECT_EQ (recordKeys, keys);
    }
}

TEST_F (ScaleDatabaseContent, EveryRecordFollowsFromItsClassAndRoot)
{
    for (int i = 0; i < 57; ++i)
    {
        const auto& expected = expectedScales()[(size_t) i];
        const auto& record = scales[i];
        SCOPED_TRACE (expected.name);

        // isInt rejects a root stored as a double.
        EXPECT_TRUE (record["root"].isInt());
        EXPECT_EQ ((int) record["root"], expected.root);
        EXPECT_EQ (record["scale_class"].toString().toStdString(), expected.rule->text);
        // A std::set iterates in ascending order, so pitch_classes must be sorted.
        EXPECT_EQ (intsOf (record["pitch_classes"]), std::vector<int> (expected.tones.begin(), expected.tones.end()));
        EXPECT_EQ (intsOf (record["pitch_map"]), expectedPitchMap (expected));
    }
}

TEST_F (ScaleDatabaseContent, PitchMapsAreTheClassMapsMovedToTheRoot)
{
    for (int i = 0; i < 57; ++i)
    {
        const auto& expected = expectedScales()[(size_t) i];
        const auto map = intsOf (scales[i]["pitch_map"]);
        SCOPED_TRACE (expected.name);
        ASSERT_EQ (map.size(), 12u);

        for (int x = 0; x < 12; ++x)
            EXPECT_EQ (map[(size_t) ((expected.root + x) % 12)], (expected.root + expected.rule->relativeMap[(size_t) x]) % 12) << "x = " << x;
    }
}

TEST_F (ScaleDatabaseContent, EveryRootAndClassFindsItsPitchMap)
{
    for (const auto& rule : classRules())
    {
        // Covers all 84 class and root pairs, including symmetric roots beyond distinctRoots, so
        // octatonic on 7 must find the map of octatonic_2.
        for (int root = 0; root < 12; ++root)
        {
            SCOPED_TRACE (rule.text + " on " + std::to_string (root));
            const auto map = findScalePitchMap (root, rule.scaleClass, scales);
            ASSERT_TRUE (map.isArray());
            EXPECT_EQ (intsOf (map), intsOf (recordsByName.at (expectedName (rule, root))["pitch_map"]));
        }
    }
}

TEST_F (ScaleDatabaseContent, NeighboursAreTheScalesOneToneApart)
{
    for (int i = 0; i < 57; ++i)
    {
        const auto& expected = expectedScales()[(size_t) i];
        SCOPED_TRACE (expected.name);

        std::set<std::string> byTones;
        // Brute force over all 57 expected scales.
        for (const auto& other : expectedScales())
            if (areNeighbours (expected, other))
                byTones.insert (other.name);

        const auto listed = namesOf (scales[i]["adjacent_scales"]);
        // Octatonic scales have 12 neighbours, every other scale 6.
        EXPECT_EQ (listed.size(), expected.rule->scaleClass == ScaleClass::Octatonic ? 12u : 6u);
        EXPECT_EQ (std::set<std::string> (listed.begin(), listed.end()).size(), listed.size()) << "duplicate neighbour";
        EXPECT_EQ (std::set<std::string> (listed.begin(), listed.end()), byTones);
    }
}

TEST_F (ScaleDatabaseContent, NeighbourhoodIsMutualAndJoinsNoTwoSymmetricScales)
{
    for (const auto& [name, record] : recordsByName)
    {
        for (const auto& neighbour : namesOf (record["adjacent_scales"]))
        {
            SCOPED_TRACE (name + " / " + neighbour);
            ASSERT_EQ (recordsByName.count (neighbour), 1u);
            const auto back = namesOf (recordsByName.at (neighbour)["adjacent_scales"]);
            EXPECT_NE (std::find (back.begin(), back.end(), name), back.end());

            // Symmetric records are the ones without seven pitch classes.
            const auto bothSymmetric = record["pitch_classes"].size() != 7
                                       && recordsByName.at (neighbour)["pitch_classes"].size() != 7;
            EXPECT_FALSE (bothSymmetric);
        }
    }
}

// Transposing a seven-note scale transposes its ring: the same classes in the same slots.
TEST_F (ScaleDatabaseContent, NeighbourOrderMovesWithTheRoot)
{
    std::map<std::string, const ExpectedScale*> byName;
    // Pointers into the static vector stay valid because it is never changed.
    for (const auto& scale : expectedScales())
        byName[scale.name] = &scale;

    const auto transposed = [&byName] (const std::string& name, int semitones)
    {
        const auto* scale = byName.at (name);
        // Going through expectedName reduces symmetric roots: octatonic_1 moved by 1 gives
        // "octatonic_2", and moved by 3 it gives "octatonic_1" again.
        return expectedName (*scale->rule, (scale->root + semitones) % 12);
    };

    for (const auto& scale : expectedScales())
    {
        if (isSymmetric (*scale.rule))
            continue;

        const auto ring = namesOf (recordsByName.at (scale.name)["adjacent_scales"]);
        // Compared with all 11 transpositions slot by slot, so the order of the list must move
        // with the root, not just its contents.
        for (int shift = 1; shift < 12; ++shift)
        {
            std::vector<std::string> moved;
            for (const auto& neighbour : ring)
                moved.push_back (transposed (neighbour, shift));

            const auto target = expectedName (*scale.rule, (scale.root + shift) % 12);
            EXPECT_EQ (namesOf (recordsByName.at (target)["adjacent_scales"]), moved) << scale.name << " moved to " << target;
        }
    }
}

struct TellingRecord
{
    std::string name;
    int root;
    std::vector<int> pitchClasses;
    std::vector<int> pitchMap;
    std::vector<std::string> neighbours;
};

// Written out in full, with neighbours in their stored order, which the rule-based tests otherwise
// check only as sets or through transposition.
const std::vector<TellingRecord> tellingRecords {
    { "c_acoustic", 0, { 0, 2, 4, 6, 7, 9, 10 }, { 0, 0, 2, 2, 4, 4, 6, 7, 7, 9, 10, 10 },
      { "g_diatonic", "g_harmonic_minor", "octatonic_1", "f_diatonic", "d_harmonic_major", "whole_tone_1" } },
    // 0 goes down across the octave to 11
    { "b_diatonic", 11, { 1, 3, 4, 6, 8, 10, 11 }, { 11, 1, 1, 3, 4, 4, 6, 6, 8, 8, 10, 11 },
      { "fs_diatonic", "gs_harmonic_minor", "e_acoustic", "e_diatonic", "b_harmonic_major", "fs_acoustic" } },
    // 4 goes up to 5; 11 goes up across the octave to 0
    { "cs_harmonic_major", 1, { 0, 1, 3, 5, 6, 8, 9 }, { 0, 1, 1, 3, 5, 5, 6, 6, 8, 9, 9, 0 },
      { "cs_diatonic", "as_harmonic_minor", "b_acoustic", "octatonic_3", "cs_harmonic_minor", "hexatonic_1" } },
    { "octatonic_2", 1, { 1, 2, 4, 5, 7, 8, 10, 11 }, { 1, 1, 2, 4, 4, 5, 7, 7, 8, 10, 10, 11 },
      { "cs_acoustic", "e_acoustic", "g_acoustic", "as_acoustic", "c_harmonic_major", "ds_harmonic_major",
        "fs_harmonic_major", "a_harmonic_major", "d_harmonic_minor", "f_harmonic_minor", "gs_harmonic_minor", "b_harmonic_minor" } },
    { "hexatonic_4", 3, { 0, 3, 4, 7, 8, 11 }, { 0, 0, 3, 3, 4, 4, 7, 7, 8, 8, 11, 11 },
      { "c_harmonic_minor", "e_harmonic_minor", "gs_harmonic_minor", "c_harmonic_major", "e_harmonic_major", "gs_harmonic_major" } },
    { "whole_tone_2", 1, { 1, 3, 5, 7, 9, 11 }, { 11, 1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11 },
      { "cs_acoustic", "ds_acoustic", "f_acoustic", "g_acoustic", "a_acoustic", "b_acoustic" } },
};

TEST_F (ScaleDatabaseContent, TellingRecordsAreExact)
{
    for (const auto& telling : tellingRecords)
    {
        SCOPED_TRACE (telling.name);
        ASSERT_EQ (recordsByName.count (telling.name), 1u);
        const auto& record = recordsByName.at (telling.name);

        EXPECT_EQ ((int) record["root"], telling.root);
        EXPECT_EQ (intsOf (record["pitch_classes"]), telling.pitchClasses);
        EXPECT_EQ (intsOf (record["pitch_map"]), telling.pitchMap);
        // The list must match in order, not only as a set.
        EXPECT_EQ (namesOf (record["adjacent_scales"]), telling.neighbours);
    }
}

} // namespace
