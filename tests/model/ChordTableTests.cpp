// The compiled-in chord table as loaded, worked out from the chord vocabulary, and what a
// damaged table leaves behind.

#include "ChordRecognizer.h"
#include "ChordVocabulary.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace
{
using namespace ChordVocabulary;

// Joins the pitch classes with commas in the order given, without sorting, so {1,2,6,9} gives
// "1,2,6,9" and an empty vector gives "".
std::string keyOf (const std::vector<int>& pitchClasses)
{
    std::string key;
    for (size_t i = 0; i < pitchClasses.size(); ++i)
        key += (i > 0 ? "," : "") + std::to_string (pitchClasses[i]);
    return key;
}

// formatChordName with an empty note name yields a space followed by the display type, as " M7"
// for "_M7-0", so dropping the first character leaves only the type.
std::string displayTypeOf (const ChordEntry& entry)
{
    return ChordRecognizer::formatChordName ({}, entry).substring (1).toStdString();
}

// Reads the table of the shared recogniser from getChordRecognizer, the instance the thread test
// below checks is returned to every caller.
const ChordRecognizer::ChordTable& loadedTable()
{
    return getChordRecognizer().getChordsByPitchClassSet();
}

TEST (ChordTable, HoldsEveryTypeOnEveryRootUnderItsPitchClassSet)
{
    // Keyed by stored type and root; since stored types differ by variant number, the map holds
    // one pair per variant per root.
    std::map<std::pair<std::string, int>, std::vector<int>> expected; // (type, root) -> pitch classes
    for (const auto& type : vocabulary)
        for (int variant : type.variants)
            for (int root = 0; root < 12; ++root)
                expected[{ storedType (type, variant), root }] = pitchClassesOf (type.offsets, root);

    // Checks the vocabulary before the table: its 114 variants on 12 roots give 1368 pairs.
    ASSERT_EQ (expected.size(), 1368u);

    std::map<std::pair<std::string, int>, std::vector<int>> loaded;
    size_t numEntries = 0;

    // Each entry must sit under the key spelled from its own prime form, and no (type, root) pair
    // may appear under two keys.
    for (const auto& [key, entries] : loadedTable())
    {
        for (const auto& entry : entries)
        {
            ++numEntries;
            EXPECT_EQ (key.toStdString(), keyOf (entry.primeForm));
            EXPECT_TRUE (loaded.emplace (std::make_pair (entry.chordType.toStdString(), entry.root), entry.primeForm).second)
                << entry.chordType << " on " << entry.root << " twice";
        }
    }

    // Counted separately because a duplicate fails emplace and so would not raise the size of the
    // loaded map.
    EXPECT_EQ (numEntries, 1368u);
    EXPECT_EQ (loaded, expected);
}

TEST (ChordTable, Has417KeysOfAtMost20EntriesWithTheDiminishedSeventhsFull)
{
    const auto& table = loadedTable();
    EXPECT_EQ (table.size(), 417u);

    for (const auto& [key, entries] : table)
    {
        EXPECT_GE (entries.size(), 1u) << key;
        EXPECT_LE (entries.size(), 20u) << key;
    }

    // Each diminished seventh set holds 20 entries: the four dim variants with offsets 0 3 6 9 on
    // the set's own four roots give 16, and the rootless 7♭9 with offsets 1 4 7 10 adds 4, as its
    // root 2 gives 3 6 9 0.
    for (const char* key : { "0,3,6,9", "1,4,7,10", "2,5,8,11" })
    {
        ASSERT_EQ (table.count (key), 1u) << key;
        EXPECT_EQ (table.at (key).size(), 20u) << key;
    }
}

TEST (ChordTable, KeepsEntriesUnderAKeyInMemberNameOrder)
{
    // Member names are root id + chord type; UTF-8 byte order is code-point order.
    for (const auto& [key, entries] : loadedTable())
    {
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back (rootIds[(size_t) entry.root] + entry.chordType.toStdString());

        EXPECT_TRUE (std::is_sorted (names.begin(), names.end())) << key;
    }
}

TEST (ChordTable, Shows43DistinctDisplayTypes)
{
    std::set<std::string> shown, expected;

    for (const auto& [key, entries] : loadedTable())
        for (const auto& entry : entries)
            shown.insert (displayTypeOf (entry));

    // Several vocabulary rows share a name, so the set holds each displayed name once; the two
    // sets must match exactly, not only in size.
    for (const auto& type : vocabulary)
        expected.insert (displayType (type.name));

    EXPECT_EQ (shown.size(), 43u);
    EXPECT_EQ (shown, expected);
}

TEST (ChordTable, BuiltOnceEvenWhenFirstUsedFromManyThreads)
{
    constexpr int numThreads = 8;
    std::vector<const ChordRecognizer*> instances (numThreads);
    std::vector<std::string> names (numThreads);
    std::vector<std::thread> threads;

    // The threads start together so their first calls race to build the recogniser; each records
    // the instance it got and one lookup.
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&, i]
                              {
                                  instances[(size_t) i] = &getChordRecognizer();
                                  names[(size_t) i] = getChordRecognizer().getChordName (2, maskOf ({ 1, 2, 6, 9 })).toStdString();
                              });

    for (auto& t : threads)
        t.join();

    for (int i = 0; i < numThreads; ++i)
    {
        EXPECT_EQ (instances[(size_t) i], &getChordRecognizer());
        EXPECT_EQ (names[(size_t) i], "D M7");
    }
}

// entries is the expected total over all keys, keys the expected number of distinct pitch-class
// sets.
struct MalformedTable
{
    std::string label;
    std::string json;
    size_t entries;
    size_t keys;
};

// gtest uses this overload in failure output, so a case is shown by its label instead of its whole
// JSON text.
void PrintTo (const MalformedTable& table, std::ostream* os) { *os << table.label; }

class MalformedChordTable : public ::testing::TestWithParam<MalformedTable>
{
};

TEST_P (MalformedChordTable, LeavesAUsableRecogniser)
{
    const auto& c = GetParam();
    // Builds a separate recogniser from the given text instead of the compiled-in table.
    const ChordRecognizer recognizer (juce::String::fromUTF8 (c.json.c_str()));
    const auto& table = recognizer.getChordsByPitchClassSet();

    size_t entries = 0;
    for (const auto& [key, list] : table)
        entries += list.size();

    EXPECT_EQ (entries, c.entries);
    EXPECT_EQ (table.size(), c.keys);

    // Roots from -1 to 12 and masks with bits above 11 go outside the valid ranges; only the
    // absence of a crash is checked.
    for (int root = -1; root <= 12; ++root)
        for (const juce::uint16 mask : { 0x0000, 0x0001, 0x0891, 0x1000, 0xffff })
            (void) recognizer.getChordName (root, mask); // must simply not crash
}

// In MembersOfEveryKind the scalar members add nothing, while the array, the empty object and
// c_M7-0 add one entry each, giving 3 entries under 2 keys. In FieldsOfWrongKinds x gets its own
// key, so y and w must share the other one. The last argument names each case by its label.
INSTANTIATE_TEST_SUITE_P (ChordTable, MalformedChordTable,
                          ::testing::Values (
                              MalformedTable { "EmptyText", "", 0, 0 },
                              MalformedTable { "NotJson", "chords, please", 0, 0 },
                              MalformedTable { "Truncated", R"({"c_M7-0": {"chord_type": "_M7-0", "root": 0, "prime_form_kinda": [0, 4)", 0, 0 },
                              MalformedTable { "TopLevelArray", R"([{"chord_type": "_M7-0", "root": 0, "prime_form_kinda": [0, 4, 7, 11]}])", 0, 0 },
                              MalformedTable { "TopLevelNumber", "42", 0, 0 },
                              MalformedTable { "TopLevelString", R"("{}")", 0, 0 },
                              MalformedTable { "TopLevelNull", "null", 0, 0 },
                              MalformedTable { "EmptyObject", "{}", 0, 0 },
                              MalformedTable { "MembersOfEveryKind",
                                               R"({"n": 1, "d": 2.5, "s": "x", "t": true, "f": false, "z": null, "a": [1, 2], "o": {},
                                                   "c_M7-0": {"chord_type": "_M7-0", "root": 0, "prime_form_kinda": [0, 4, 7, 11]}})",
                                               3, 2 },
                              MalformedTable { "FieldsOfWrongKinds",
                                               R"({"x": {"chord_type": 7, "root": "4", "prime_form_kinda": [0, "4", 7.9, null, [1], {}]},
                                                   "y": {"chord_type": null, "root": [], "prime_form_kinda": "0,4,7"},
                                                   "w": {"root": 3.7}})",
                                               3, 2 }),
                          [] (const auto& testInfo) { return testInfo.param.label; });

TEST (ChordTable, MembersOfEveryKindKeepTheirDefaultsAndOrder)
{
    // Combines the two kinds of damaged members with one well-formed entry so their conversions
    // can be read back one by one.
    const ChordRecognizer recognizer (R"({"n": 1, "s": "x", "t": true, "z": null, "a": [1, 2], "o": {},
                                         "c_M7-0": {"chord_type": "_M7-0", "root": 0, "prime_form_kinda": [0, 4, 7, 11]},
                                         "x": {"chord_type": 7, "root": "4", "prime_form_kinda": [0, "4", 7.9, null, [1], {}]}})");
    const auto& table = recognizer.getChordsByPitchClassSet();

    // Arrays and empty objects count as objects without keys: empty type, root 0, empty set.
    ASSERT_EQ (table.count (""), 1u);
    ASSERT_EQ (table.at ("").size(), 2u);
    for (const auto& entry : table.at (""))
    {
        EXPECT_TRUE (entry.chordType.isEmpty());
        EXPECT_EQ (entry.root, 0);
        EXPECT_TRUE (entry.primeForm.empty());
    }

    // The prime form keeps its stored order and is not sorted or deduplicated: 0, "4", 7.9, null,
    // [1] and {} become 0, 4, 7, 0, 0, 0.
    ASSERT_EQ (table.count ("0,4,7,0,0,0"), 1u);
    const auto& converted = table.at ("0,4,7,0,0,0").front();
    // A numeric chord_type becomes its text and a string root becomes its number.
    EXPECT_EQ (converted.chordType, "7");
    EXPECT_EQ (converted.root, 4);

    EXPECT_EQ (recognizer.getChordName (0, maskOf ({ 0, 4, 7, 11 })), "C M7");
    // This table holds only the M7 entry, so a minor seventh finds nothing.
    EXPECT_EQ (recognizer.getChordName (0, maskOf ({ 0, 3, 7, 10 })), "");
    // The empty key is reachable only through a mask whose set bits are all above 11.
    EXPECT_EQ (recognizer.getChordName (0, 0x1000), "C ");
}
} // namespace
