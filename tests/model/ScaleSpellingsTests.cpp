// Per-scale spellings: every stored row checked against what a spelled seven-note scale must
// be, worked out here from the class interval sets, plus the lookups' edge cases.

#include "ScaleDatabase.h"
#include "ScaleSpellings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ScaleUtils::ScaleClass;

// One test parameter: a scale class, a root pitch class from 0 to 11, the pitch classes the scale
// covers, and the table name it is expected under, such as "cs_harmonic_minor", which also names
// the test instance.
struct SevenNoteScale
{
    ScaleClass scaleClass;
    int root;
    std::set<int> pitchClasses;
    std::string name;
};

// Lets googletest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo (const SevenNoteScale& scale, std::ostream* os) { *os << scale.name; }

// Builds 48 parameters, four classes times twelve roots, each pitch class being (root + interval)
// % 12; diatonic on A (9) gives 9, 11, 13→1, 14→2, 16→4, 18→6, 20→8, so {1, 2, 4, 6, 8, 9, 11}.
std::vector<SevenNoteScale> allSevenNoteScales()
{
    const std::vector<std::pair<ScaleClass, std::vector<int>>> intervalSets {
        { ScaleClass::Acoustic, { 0, 2, 4, 6, 7, 9, 10 } },
        { ScaleClass::Diatonic, { 0, 2, 4, 5, 7, 9, 11 } },
        { ScaleClass::HarmonicMajor, { 0, 2, 4, 5, 7, 8, 11 } },
        { ScaleClass::HarmonicMinor, { 0, 2, 3, 5, 7, 8, 11 } },
    };
    // Indexed by pitch class, with sharps written as "s"; the first assertion of the spelling test
    // checks these names against makeScaleName.
    const std::vector<std::string> rootIds { "c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b" };

    std::vector<SevenNoteScale> scales;

    for (const auto& [scaleClass, intervals] : intervalSets)
    {
        for (int root = 0; root < 12; ++root)
        {
            SevenNoteScale scale { scaleClass, root, {}, rootIds[(size_t) root] + "_" + scaleClassText (scaleClass).toStdString() };

            for (int interval : intervals)
                scale.pitchClasses.insert ((root + interval) % 12);

            scales.push_back (scale);
        }
    }

    return scales;
}

// Natural pitch class of a lower-case letter name.
int letterPitchClass (char letter)
{
    const std::map<char, int> letters { { 'c', 0 }, { 'd', 2 }, { 'e', 4 }, { 'f', 5 }, { 'g', 7 }, { 'a', 9 }, { 'b', 11 } };
    const auto found = letters.find (letter);
    return found != letters.end() ? found->second : -100;
}

class StoredSpellings : public ::testing::TestWithParam<SevenNoteScale>
{
};

// A stored row holds twelve strings indexed by pitch class, empty for tones outside the scale;
// each non-empty one must be a letter plus "", "s", "f" or "ff" and must sound its own pitch
// class.
TEST_P (StoredSpellings, SpellExactlyTheScaleWithEachLetterOnce)
{
    const auto& scale = GetParam();
    ASSERT_EQ (makeScaleName (scale.root, scaleClassText (scale.scaleClass)).toStdString(), scale.name);

    const auto spellings = getScaleSpellings (scale.name);
    ASSERT_EQ (spellings.size(), 12u);

    std::set<int> spelledPitchClasses;
    std::multiset<char> letters;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        const auto spelling = spellings[(size_t) pitchClass].toStdString();

        if (spelling.empty())
            continue;

        // Makes every failure inside the loop report which pitch class and spelling it came from.
        SCOPED_TRACE ("pitch class " + std::to_string (pitchClass) + " spelled " + spelling);
        spelledPitchClasses.insert (pitchClass);
        letters.insert (spelling[0]);

        const auto signs = spelling.substr (1);
        EXPECT_TRUE (signs.empty() || signs == "s" || signs == "f" || signs == "ff");

        const int sharps = (int) std::count (signs.begin(), signs.end(), 's');
        const int flats = (int) std::count (signs.begin(), signs.end(), 'f');
        // Adding 12 before the last % 12 keeps flats below C in range: "cf" at pitch class 11
        // gives (0 - 1) % 12 = -1, then -1 + 12 = 11; "bff" gives 11 - 2 = 9.
        EXPECT_EQ (((letterPitchClass (spelling[0]) + sharps - flats) % 12 + 12) % 12, pitchClass);
    }

    EXPECT_EQ (spelledPitchClasses, scale.pitchClasses);
    // A multiset, so a letter used twice or one left out both show up as a mismatch.
    EXPECT_EQ (letters, (std::multiset<char> { 'a', 'b', 'c', 'd', 'e', 'f', 'g' }));
}

TEST_P (StoredSpellings, AgreeWithTheScaleDatabase)
{
    const auto& scale = GetParam();
    const auto map = findScalePitchMap (scale.root, scale.scaleClass, loadScaleDatabase());
    // Stops before indexing if the database has no pitch map for this root and class.
    ASSERT_TRUE (map.isArray());

    const auto spellings = getScaleSpellings (scale.name);

    // Scale tones are exactly the pitch classes that map to themselves.
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        EXPECT_EQ (spellings[(size_t) pitchClass].isNotEmpty(), static_cast<int> (map[pitchClass]) == pitchClass) << pitchClass;
}

TEST_P (StoredSpellings, WriteBlackKeyRootsAsFlatsExceptFSharpAndUseNoDoubleSharps)
{
    const auto& scale = GetParam();
    const auto spellings = getScaleSpellings (scale.name);
    // Roots 1, 3, 8 and 10 are expected as flats and 6 as "fs"; every white-key root must be a
    // bare letter.
    const std::map<int, std::string> blackRootSpellings { { 1, "df" }, { 3, "ef" }, { 6, "fs" }, { 8, "af" }, { 10, "bf" } };
    const auto root = spellings[(size_t) scale.root].toStdString();

    if (blackRootSpellings.count (scale.root) > 0)
        EXPECT_EQ (root, blackRootSpellings.at (scale.root));
    else
        EXPECT_EQ (root.size(), 1u);

    // B double-flat is the only double flat: in the two harmonic scales on C#, spelled from Db.
    const bool hasDoubleFlat = scale.root == 1 && (scale.scaleClass == ScaleClass::HarmonicMajor || scale.scaleClass == ScaleClass::HarmonicMinor);

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        const auto spelling = spellings[(size_t) pitchClass].toStdString();
        const bool isDoubleFlat = spelling.size() == 3 && spelling.substr (1) == "ff";
        EXPECT_EQ (isDoubleFlat, hasDoubleFlat && pitchClass == 9) << pitchClass << " " << spelling;
        // No stored spelling may contain "ss", so no double sharp appears in any row.
        EXPECT_EQ (spelling.find ("ss"), std::string::npos);
    }
}

// The name generator uses each scale's name as the test suffix, so the 48 names must be unique and
// made only of letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P (ScaleSpellings, StoredSpellings, ::testing::ValuesIn (allSevenNoteScales()),
                          [] (const auto& testInfo) { return testInfo.param.name; });

struct FormatCase
{
    std::string stored;
    std::string display;
};

// Signs are recognised only after a leading letter: "ff" is F plus a flat, while endings outside
// "s", "f", "ff" and "ss", such as "csf" or upper-case "S", are simply upper-cased.
TEST (ScaleSpellings, FormatSpellingWritesSignsAndUpperCasesEverythingElse)
{
    const std::vector<FormatCase> cases {
        { "c", "C" },  { "cs", "C♯" }, { "bf", "B♭" }, { "ff", "F♭" },    { "bff", "B𝄫" }, { "es", "E♯" },
        { "gss", "G𝄪" }, { "", "" },   { "ab", "AB" }, { "cS", "CS" },    { "cF", "CF" },   { "x", "X" },
        { "s", "S" },  { "csf", "CSF" }, { "dfs", "DFS" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatSpelling (juce::String::fromUTF8 (c.stored.c_str())).toStdString(), c.display) << "stored: " << c.stored;
}

struct SpelledCase
{
    int pitchClass;
    std::string scaleName;
    std::string expected;
};

// Scale tones take the stored spelling; anything else falls back to the default name, with flats
// for 1 and 3 and F♯ for 6, and a pitch class outside 0 to 11 gives an empty string whatever the
// scale name.
TEST (ScaleSpellings, SpelledNamesFollowTheScaleAndFallBackToDefaultNames)
{
    const std::vector<SpelledCase> cases {
        { 6, "cs_diatonic", "G♭" },
        { 0, "fs_acoustic", "B♯" },
        { 5, "fs_diatonic", "E♯" },
        { 11, "ds_harmonic_minor", "C♭" },
        { 4, "gs_harmonic_minor", "F♭" },
        { 9, "cs_harmonic_major", "B𝄫" },
        { 11, "cs_acoustic", "C♭" },
        { 7, "cs_acoustic", "G" },
        { 1, "c_diatonic", "D♭" },     // not in the scale
        { 11, "fs_acoustic", "B" },    // not in the scale
        { 6, "c_diatonic", "F♯" },     // not in the scale
        { 1, "c_octatonic", "D♭" },    // symmetric scales spell nothing
        { 3, "c_octatonic", "E♭" },
        { 0, "C_diatonic", "C" },      // lookups are case-sensitive
        { 6, "Fs_diatonic", "F♯" },
        { 1, " cs_diatonic", "D♭" },   // and untrimmed
        { 1, "", "D♭" },
        { 12, "c_diatonic", "" },
        { -1, "c_diatonic", "" },
        { 12, "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getSpelledNoteName (c.pitchClass, c.scaleName).toStdString(), c.expected)
            << c.pitchClass << " in \"" << c.scaleName << "\"";
}

// Unknown names still yield twelve entries, so callers can index without a size check; the final
// assertion shows the lookup is not empty for every name.
TEST (ScaleSpellings, NamesOutsideTheTableGiveTwelveEmptySpellings)
{
    for (const juce::String name : { "C_diatonic", "", "c_diatonic ", "c_octatonic", "octatonic_1", "c_Unknown", "c" })
    {
        const auto spellings = getScaleSpellings (name);
        ASSERT_EQ (spellings.size(), 12u) << name;
        EXPECT_TRUE (std::all_of (spellings.begin(), spellings.end(), [] (const auto& s) { return s.isEmpty(); })) << name;
    }

    // Guards against getScaleSpellings passing this test by returning empty rows for all names.
    EXPECT_EQ (getScaleSpellings ("c_diatonic")[0], "c");
}

// Covers all 12 roots by 12 pitch classes for each of the three symmetric classes.
TEST (ScaleSpellings, SymmetricScalesAlwaysTakeTheDefaultNames)
{
    for (auto scaleClass : { ScaleClass::Octatonic, ScaleClass::Hexatonic, ScaleClass::WholeTone })
        for (int root = 0; root < 12; ++root)
            for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
                EXPECT_EQ (getSpelledNoteName (pitchClass, makeScaleName (root, scaleClassText (scaleClass))),
                           getDefaultNoteName (pitchClass));
}

// The class text is appended as given, even when empty or unknown, while a root outside 0 to 11
// gives an empty name.
TEST (ScaleSpellings, MakeScaleNameJoinsRootIdAndClassTextUnchanged)
{
    const std::vector<std::tuple<int, std::string, std::string>> cases {
        { 1, "harmonic_minor", "cs_harmonic_minor" },
        { 11, "acoustic", "b_acoustic" },
        { 0, "octatonic", "c_octatonic" },
        { 7, "whole_tone", "g_whole_tone" },
        { 0, "Unknown", "c_Unknown" },
        { 3, "", "ds_" },
        { 12, "diatonic", "" },
        { -1, "diatonic", "" },
    };

    for (const auto& [root, classText, expected] : cases)
        EXPECT_EQ (makeScaleName (root, classText).toStdString(), expected) << root << " " << classText;
}

// Eight threads ask for the same spelling at once; each must get the double flat, which tests
// concurrent first use only when no earlier test in the run has already used the table.
TEST (ScaleSpellings, TableIsBuiltOnceEvenWhenFirstUsedFromManyThreads)
{
    constexpr int numThreads = 8;
    std::vector<std::string> results (numThreads);
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&results, i] { results[(size_t) i] = getSpelledNoteName (9, "cs_harmonic_major").toStdString(); });

    for (auto& t : threads)
        t.join();

    for (const auto& result : results)
        EXPECT_EQ (result, "B𝄫");
}
} // namespace
