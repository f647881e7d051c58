// Chord names: the display rewrite of chord types and the lookup of played pitch-class masks.

#include "ChordRecognizer.h"
#include "ChordVocabulary.h"
#include "NoteNames.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace ChordVocabulary;

juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> codePoints)
{
    juce::String text;
    for (auto c : codePoints)
        text += c;
    return text;
}

struct FormatCase
{
    juce::String noteName;
    juce::String chordType;
    juce::String expected;
};

TEST (ChordNames, FormatChordNameRewritesTheTypeForDisplay)
{
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    const std::vector<FormatCase> cases {
        { "A", "_13#9-110", utf8 ("A 13♯9") },
        { "C", utf8 ("_m7♭5-81"), utf8 ("C m7♭5") },
        { "D", "_7 alt.-91", "D 7 alt." },
        { "E", "_M7(add#11/6)-23", utf8 ("E M7(add♯11/6)") },
        { "C", "m7b5", utf8 ("C m7♭5") },             // as a publishing program may send it
        { "C", "7#9", utf8 ("C 7♯9") },
        { "C", utf8 ("7♯9"), utf8 ("C 7♯9") },
        { "C", "b9", "C b9" },                           // a leading "b" is a letter
        { "C", "_b9-3", "C b9" },
        { "C", "bb", utf8 ("C b♭") },
        { "C", "7Bb", utf8 ("C 7B♭") },                  // upper-case B never changes
        { "C", "__7-1", "C _7" },                        // only the first "_" goes
        { "C", "9-11-2", "C 9-11" },                     // the last "-" decides
        { "C", "7-", "C 7" },
        { "C", "maj-x1", "C maj-x1" },
        { "C", "-12", "C -12" },
        { "C", "_-12", "C -12" },
        { "C", "", "C " },
        { "C", "_", "C " },
        { "", "_M7-0", " M7" },
        { "", "", " " },
        { "C", fromCodePoints ({ '7', 0xe2, 0x99, 0xad, '5' }), utf8 ("C 7♭5") },   // UTF-8 read as Latin-1
        { "C", fromCodePoints ({ '7', 0xe2, 0x99, 0xaf, '9' }), utf8 ("C 7♯9") },
        { "C", fromCodePoints ({ 0xe2, 0x99, 0xad }), utf8 ("C ♭") },
        { "C", fromCodePoints ({ '7', 0xe2, 0x99, 'b' }), "C " + fromCodePoints ({ '7', 0xe2, 0x99, 0x266d }) },
        { "C", fromCodePoints ({ '7', 0xe2, 0x99 }), "C " + fromCodePoints ({ '7', 0xe2, 0x99 }) },
        { "C", fromCodePoints ({ '7', 0xe2 }), "C " + fromCodePoints ({ '7', 0xe2 }) },
    };

    for (const auto& c : cases)
    {
        ChordEntry entry;
        entry.chordType = c.chordType;
        EXPECT_EQ (ChordRecognizer::formatChordName (c.noteName, entry), c.expected) << "\"" << c.chordType << "\"";
    }
}

TEST (ChordNames, GetChordNameForEntryUsesTheFlatNoteName)
{
    ChordEntry entry { "_7#9-35", 0, {} };
    EXPECT_EQ (ChordRecognizer::getChordNameForEntry (6, entry).toStdString(), "G♭ 7♯9");
    EXPECT_EQ (ChordRecognizer::getChordNameForEntry (13, entry).toStdString(), "C 7♯9");
}

TEST (ChordNames, PitchClassSetKeyListsThePlayedPitchClasses)
{
    EXPECT_EQ (ChordRecognizer::makePitchClassSetKey (2, maskOf ({ 2, 6, 9, 1 })), "1,2,6,9");
    EXPECT_EQ (ChordRecognizer::makePitchClassSetKey (0, maskOf ({ 0, 3, 7, 10 })), "0,3,7,10");
    EXPECT_EQ (ChordRecognizer::makePitchClassSetKey (5, 0x0fff), "0,1,2,3,4,5,6,7,8,9,10,11");
    EXPECT_EQ (ChordRecognizer::makePitchClassSetKey (0, 0xf000), "");
    EXPECT_EQ (ChordRecognizer::makePitchClassSetKey (0, (juce::uint16) (0xf000 | maskOf ({ 4, 11 }))), "4,11");
}

struct NameCase
{
    int root;
    juce::uint16 mask;
    std::string expected;
};

TEST (ChordNames, GetChordNameNamesWhatWasPlayed)
{
    const std::vector<NameCase> cases {
        { 0, 0, "" },
        { 5, 0, "" },
        { -1, 0, "" },
        { 0, 0x1000, "" },                                // bits 12-15 name no pitch class
        { 0, 0xf000, "" },
        { 0, maskOf ({ 0 }), "" },                        // sets the table lacks
        { 0, maskOf ({ 0, 4, 7 }), "" },
        { 0, 0x0fff, "" },
        { 2, maskOf ({ 2, 6, 9, 1 }), "D M7" },           // D F# A C#
        { 2, (juce::uint16) (0xf000 | maskOf ({ 2, 6, 9, 1 })), "D M7" },
        { 0, maskOf ({ 0, 4, 7, 11 }), "C M7" },
        { 9, maskOf ({ 0, 4, 7, 11 }), "A m9" },          // the same tones read from A
        { 12, maskOf ({ 0, 4, 7, 11 }), "C m9" },         // no such root: the key's first entry, named C
        { 3, maskOf ({ 0, 3, 6, 9 }), "E♭ dim" },
        { 2, maskOf ({ 0, 3, 6, 9 }), "D 7♭9" },          // preferred over earlier dim entries
        { 1, maskOf ({ 0, 3, 6, 9 }), "D♭ dim" },         // no entry on D flat: the first one, a_dim-102
        { 0, maskOf ({ 0, 1, 4, 9, 10 }), "C 13♭5" },      // tones shared with 13b9, which sorts later
        { 0, maskOf ({ 0, 2, 4, 6, 11 }), "C M7♯11" },     // shared with M7(add#11)
        { 9, maskOf ({ 9, 0, 1, 6, 7 }), "A 13♯9" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getChordRecognizer().getChordName (c.root, c.mask).toStdString(), c.expected)
            << "root " << c.root << ", mask " << c.mask;
}

TEST (ChordNames, EveryTypeOnEveryRootIsNamedByItsTones)
{
    // Where several types share tones on one root, the first in member-name order names them.
    std::map<std::vector<int>, std::string> firstTypeOfOffsets;
    for (const auto& type : vocabulary)
        for (int variant : type.variants)
        {
            const auto [it, isNew] = firstTypeOfOffsets.emplace (type.offsets, storedType (type, variant));
            if (! isNew && storedType (type, variant) < it->second)
                it->second = storedType (type, variant);
        }

    int namedByOwnType = 0;

    for (const auto& type : vocabulary)
    {
        for (int root = 0; root < 12; ++root)
        {
            const auto& namingType = firstTypeOfOffsets.at (type.offsets);
            const auto expectedName = namingType.substr (1, namingType.rfind ('-') - 1);
            const auto name = getChordRecognizer().getChordName (root, maskOf (pitchClassesOf (type.offsets, root)));

            EXPECT_EQ (name.toStdString(), getFlatNoteName (root).toStdString() + " " + displayType (expectedName))
                << type.name << " on " << root;
            namedByOwnType += expectedName == type.name ? 1 : 0;
        }
    }

    // Four names share their tones with a name that sorts first and so never show through the
    // lookup: 13b9 on 0 1 4 9 10 (shown as 13b5), M7(add#11) (as M7#11), M9(add6) on 0 2 4 9 11
    // (as M7(add6/9)) and m6/9(Maj7) (as m6(Maj7)).
    EXPECT_EQ (namedByOwnType, ((int) vocabulary.size() - 4) * 12);
}

} // namespace
