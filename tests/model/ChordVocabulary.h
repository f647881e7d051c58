/*
 * Lists the chord types the tests expect in the compiled-in chord table, each with its variant
 * numbers and its tones above the root. It also provides helpers that turn a type into its stored
 * name, a root into sorted pitch classes and pitch classes into a bit mask. Tests chain these:
 * storedType gives an entry's chordType, pitchClassesOf then maskOf give the keys a player would
 * press, and displayType gives what the shown name must read.
 */
#pragma once

// The chord vocabulary the compiled-in chord table is made from, for the tests to work out
// what the table and the chord names must be.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ChordVocabulary
{
// One name can appear on several rows, such as dim or 13♭5, each row being a different voicing
// with its own offsets.
struct ChordType
{
    std::string name;
    // No number repeats across rows, so each (row, variant) pair gives a distinct stored type.
    std::vector<int> variants;
    std::vector<int> offsets; // tones above the root; rootless voicings leave out 0
};

inline const std::vector<ChordType> vocabulary {
    { "M7", { 0, 39 }, { 0, 4, 7, 11 } },
    { "M7(add6)", { 1 }, { 0, 4, 9, 11 } },
    { "M9", { 2, 40 }, { 0, 2, 4, 7, 11 } },
    { "M7(add6/9)", { 3 }, { 0, 2, 4, 9, 11 } },
    { "6", { 4 }, { 0, 4, 7, 9 } },
    { "6/9", { 5, 42, 71 }, { 0, 2, 4, 7, 9 } },
    { "m6", { 6, 7 }, { 0, 3, 7, 9 } },
    { "m6/9", { 8, 9, 43, 73 }, { 0, 2, 3, 7, 9 } },
    { "m(Maj7)", { 10, 11, 44 }, { 0, 3, 7, 11 } },
    { "m(add9)(Maj7)", { 12, 45 }, { 0, 2, 3, 7, 11 } },
    { "m7", { 13, 14, 46, 47, 75, 96 }, { 0, 3, 7, 10 } },
    { "m9", { 15, 48, 76 }, { 0, 2, 3, 7, 10 } },
    { "m11", { 16 }, { 0, 3, 5, 10 } },
    { "7", { 17, 51 }, { 0, 4, 7, 10 } },
    { "13", { 18 }, { 0, 4, 9, 10 } },
    { "9", { 19, 52, 78 }, { 0, 2, 4, 7, 10 } },
    { "13", { 20, 53, 79 }, { 0, 2, 4, 9, 10 } },
    { "dim", { 21, 54, 80, 102 }, { 0, 3, 6, 9 } },
    { "M7#11", { 22 }, { 0, 4, 6, 11 } },
    { "M7(add#11/6)", { 23 }, { 0, 4, 6, 9, 11 } },
    { "M7(add#11)", { 24 }, { 0, 2, 4, 6, 11 } },
    { "m7♭5", { 25, 26, 57, 58, 81, 103 }, { 0, 3, 6, 10 } },
    { "7#5", { 27, 105 }, { 0, 4, 8, 10 } },
    { "9#5", { 28, 59, 83 }, { 0, 2, 4, 8, 10 } },
    { "7♭5", { 29 }, { 0, 4, 6, 10 } },
    { "9♭5", { 30, 60, 84 }, { 0, 2, 4, 6, 10 } },
    { "13♭5", { 31 }, { 0, 4, 6, 9, 10 } },
    { "7♭9", { 32, 62, 86 }, { 0, 1, 4, 7, 10 } },
    { "13♭5", { 33 }, { 0, 1, 4, 9, 10 } },
    { "7#5(♭9)", { 34, 64, 88 }, { 0, 1, 4, 8, 10 } },
    { "7#9", { 35, 68, 89, 109 }, { 0, 3, 4, 7, 10 } },
    { "7#5(#9)", { 36, 69, 90, 111 }, { 0, 3, 4, 8, 10 } },
    { "dim", { 37 }, { 0, 3, 8, 9 } },
    { "dim", { 38, 92 }, { 0, 3, 6, 9, 11 } },
    { "M9(add6)", { 41 }, { 0, 2, 4, 9, 11 } },
    { "m11", { 49 }, { 0, 2, 3, 5, 10 } },
    { "m11", { 50, 98 }, { 0, 3, 5, 7, 10 } },
    { "M7#11", { 55 }, { 0, 2, 4, 6, 11 } },
    { "M7(add#11/6)", { 56 }, { 0, 2, 4, 6, 9, 11 } },
    { "13♭5", { 61 }, { 0, 2, 4, 6, 9, 10 } },
    { "13♭9", { 63, 87 }, { 0, 1, 4, 9, 10 } },
    { "7♭9(♭5)", { 65 }, { 0, 1, 4, 6, 10 } },
    { "13♭5(♭9)", { 66 }, { 0, 1, 4, 6, 9, 10 } },
    { "7#9", { 67 }, { 0, 3, 4, 10 } },
    { "dim", { 70 }, { 0, 2, 3, 6, 9 } },
    { "M9(add6)", { 72, 93 }, { 2, 4, 7, 9, 11 } },
    { "m6(Maj7)", { 74 }, { 2, 3, 7, 9, 11 } },
    { "m11", { 77 }, { 0, 2, 3, 5, 7, 10 } },
    { "m♭5", { 82 }, { 0, 5, 6, 10 } },
    { "13♭5", { 85, 106 }, { 2, 4, 6, 9, 10 } },
    { "7 alt.", { 91 }, { 1, 3, 4, 8, 10 } },
    { "m9(add6)", { 94 }, { 2, 3, 7, 9 } },
    { "m6/9(Maj7)", { 95 }, { 2, 3, 7, 9, 11 } },
    { "m9", { 97 }, { 2, 3, 7, 10 } },
    { "9/11", { 99 }, { 2, 3, 5, 7, 10 } },
    { "13", { 100 }, { 2, 4, 7, 9, 10 } },
    { "13", { 101 }, { 0, 2, 4, 7, 9, 10 } },
    { "m11♭5", { 104 }, { 0, 3, 5, 6, 10 } },
    { "7♭9", { 107 }, { 1, 4, 7, 10 } },
    { "13♭9", { 108 }, { 1, 4, 7, 9, 10 } },
    { "13#9", { 110 }, { 0, 3, 4, 9, 10 } },
    { "9#5(♭5)", { 112 }, { 2, 4, 6, 8, 10 } },
    { "dim", { 113 }, { 0, 3, 6, 8, 9 } },
};

// Indexed by pitch class; put in front of a stored type it gives a table member name, as "cs" plus
// "_m7-13" gives "cs_m7-13".
inline const std::vector<std::string> rootIds { "c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b" };

inline std::string storedType (const ChordType& type, int variant)
{
    // The M7 row with variant 39 gives "_M7-39".
    return "_" + type.name + "-" + std::to_string (variant);
}

// On screen every "#" becomes a sharp sign; the names hold no "b".
inline std::string displayType (std::string name)
{
    // Each pass searches again from the start and stops because the replacement holds no "#", so
    // "7#5(#9)" becomes "7♯5(♯9)".
    for (size_t at; (at = name.find ('#')) != std::string::npos;)
        name.replace (at, 1, "♯");
    return name;
}

inline std::vector<int> pitchClassesOf (const std::vector<int>& offsets, int root)
{
    std::vector<int> pitchClasses;
    // The root must not be negative, or % gives a negative class; M7 on 9 gives 9, 13, 16, 20,
    // then 9, 1, 4, 8, sorted to 1, 4, 8, 9.
    for (int offset : offsets)
        pitchClasses.push_back ((offset + root) % 12);
    std::sort (pitchClasses.begin(), pitchClasses.end());
    return pitchClasses;
}

inline juce::uint16 maskOf (const std::vector<int>& pitchClasses)
{
    juce::uint16 mask = 0;
    // Sets bit n for pitch class n, and a repeated class sets its bit only once; {0,4,7,11} gives
    // 1+16+128+2048 = 0x891.
    for (int pitchClass : pitchClasses)
        mask = (juce::uint16) (mask | (1u << pitchClass));
    return mask;
}

} // namespace ChordVocabulary
