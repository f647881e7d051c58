/*
 * Gives each pitch class its letter spelling within a named seven-note scale, for display. A fixed
 * table of 48 rows is copied once, on first use, into a map keyed by scale name. getScaleSpellings
 * looks a name up there. getSpelledNoteName picks one entry and formats it with formatSpelling, or
 * falls back to getDefaultNoteName. makeScaleName builds the key from a root and a class text.
 */
#include "ScaleSpellings.h"

#include <map>

namespace
{
    using Spellings = std::array<const char*, ScaleUtils::numPitchClasses>;

    // One table row: a scale id in the form makeScaleName builds, with its twelve stored
    // spellings.
    struct SpellingRow
    {
        const char* scaleName;
        // Non-empty entries are the scale's tones, sometimes written from a neighbouring letter,
        // as "bs" at pitch class 0 in fs_acoustic or "cf" at 11 in cs_acoustic.
        Spellings spellings;
    };

    // Each seven-note scale uses every letter once; index = pitch class, "" = not in the scale.
    // Roots cs, ds, gs and as are written from their flat names (Db, Eb, Ab, Bb), fs from F#.
    // clang-format off
    const SpellingRow spellingRows[] {
        { "c_acoustic",         { "c",  "",   "d",  "",   "e",  "",   "fs", "g",  "",   "a",  "bf", "" } },
        { "cs_acoustic",        { "",   "df", "",   "ef", "",   "f",  "",   "g",  "af", "",   "bf", "cf" } },
        { "d_acoustic",         { "c",  "",   "d",  "",   "e",  "",   "fs", "",   "gs", "a",  "",   "b" } },
        { "ds_acoustic",        { "c",  "df", "",   "ef", "",   "f",  "",   "g",  "",   "a",  "bf", "" } },
        { "e_acoustic",         { "",   "cs", "d",  "",   "e",  "",   "fs", "",   "gs", "",   "as", "b" } },
        { "f_acoustic",         { "c",  "",   "d",  "ef", "",   "f",  "",   "g",  "",   "a",  "",   "b" } },
        { "fs_acoustic",        { "bs", "cs", "",   "ds", "e",  "",   "fs", "",   "gs", "",   "as", "" } },
        { "g_acoustic",         { "",   "cs", "d",  "",   "e",  "f",  "",   "g",  "",   "a",  "",   "b" } },
        { "gs_acoustic",        { "c",  "",   "d",  "ef", "",   "f",  "gf", "",   "af", "",   "bf", "" } },
        { "a_acoustic",         { "",   "cs", "",   "ds", "e",  "",   "fs", "g",  "",   "a",  "",   "b" } },
        { "as_acoustic",        { "c",  "",   "d",  "",   "e",  "f",  "",   "g",  "af", "",   "bf", "" } },
        { "b_acoustic",         { "",   "cs", "",   "ds", "",   "es", "fs", "",   "gs", "a",  "",   "b" } },
        { "c_diatonic",         { "c",  "",   "d",  "",   "e",  "f",  "",   "g",  "",   "a",  "",   "b" } },
        { "cs_diatonic",        { "c",  "df", "",   "ef", "",   "f",  "gf", "",   "af", "",   "bf", "" } },
        { "d_diatonic",         { "",   "cs", "d",  "",   "e",  "",   "fs", "g",  "",   "a",  "",   "b" } },
        { "ds_diatonic",        { "c",  "",   "d",  "ef", "",   "f",  "",   "g",  "af", "",   "bf", "" } },
        { "e_diatonic",         { "",   "cs", "",   "ds", "e",  "",   "fs", "",   "gs", "a",  "",   "b" } },
        { "f_diatonic",         { "c",  "",   "d",  "",   "e",  "f",  "",   "g",  "",   "a",  "bf", "" } },
        { "fs_diatonic",        { "",   "cs", "",   "ds", "",   "es", "fs", "",   "gs", "",   "as", "b" } },
        { "g_diatonic",         { "c",  "",   "d",  "",   "e",  "",   "fs", "g",  "",   "a",  "",   "b" } },
        { "gs_diatonic",        { "c",  "df", "",   "ef", "",   "f",  "",   "g",  "af", "",   "bf", "" } },
        { "a_diatonic",         { "",   "cs", "d",  "",   "e",  "",   "fs", "",   "gs", "a",  "",   "b" } },
        { "as_diatonic",        { "c",  "",   "d",  "ef", "",   "f",  "",   "g",  "",   "a",  "bf", "" } },
        { "b_diatonic",         { "",   "cs", "",   "ds", "e",  "",   "fs", "",   "gs", "",   "as", "b" } },
        { "c_harmonic_major",   { "c",  "",   "d",  "",   "e",  "f",  "",   "g",  "af", "",   "",   "b" } },
        { "cs_harmonic_major",  { "c",  "df", "",   "ef", "",   "f",  "gf", "",   "af", "bff","",   "" } },
        { "d_harmonic_major",   { "",   "cs", "d",  "",   "e",  "",   "fs", "g",  "",   "a",  "bf", "" } },
        { "ds_harmonic_major",  { "",   "",   "d",  "ef", "",   "f",  "",   "g",  "af", "",   "bf", "cf" } },
        { "e_harmonic_major",   { "c",  "",   "",   "ds", "e",  "",   "fs", "",   "gs", "a",  "",   "b" } },
        { "f_harmonic_major",   { "c",  "df", "",   "",   "e",  "f",  "",   "g",  "",   "a",  "bf", "" } },
        { "fs_harmonic_major",  { "",   "cs", "d",  "",   "",   "es", "fs", "",   "gs", "",   "as", "b" } },
        { "g_harmonic_major",   { "c",  "",   "d",  "ef", "",   "",   "fs", "g",  "",   "a",  "",   "b" } },
        { "gs_harmonic_major",  { "c",  "df", "",   "ef", "ff", "",   "",   "g",  "af", "",   "bf", "" } },
        { "a_harmonic_major",   { "",   "cs", "d",  "",   "e",  "f",  "",   "",   "gs", "a",  "",   "b" } },
        { "as_harmonic_major",  { "c",  "",   "d",  "ef", "",   "f",  "gf", "",   "",   "a",  "bf", "" } },
        { "b_harmonic_major",   { "",   "cs", "",   "ds", "e",  "",   "fs", "g",  "",   "",   "as", "b" } },
        { "c_harmonic_minor",   { "c",  "",   "d",  "ef", "",   "f",  "",   "g",  "af", "",   "",   "b" } },
        { "cs_harmonic_minor",  { "c",  "df", "",   "ef", "ff", "",   "gf", "",   "af", "bff","",   "" } },
        { "d_harmonic_minor",   { "",   "cs", "d",  "",   "e",  "f",  "",   "g",  "",   "a",  "bf", "" } },
        { "ds_harmonic_minor",  { "",   "",   "d",  "ef", "",   "f",  "gf", "",   "af", "",   "bf", "cf" } },
        { "e_harmonic_minor",   { "c",  "",   "",   "ds", "e",  "",   "fs", "g",  "",   "a",  "",   "b" } },
        { "f_harmonic_minor",   { "c",  "df", "",   "",   "e",  "f",  "",   "g",  "af", "",   "bf", "" } },
        { "fs_harmonic_minor",  { "",   "cs", "d",  "",   "",   "es", "fs", "",   "gs", "a",  "",   "b" } },
        { "g_harmonic_minor",   { "c",  "",   "d",  "ef", "",   "",   "fs", "g",  "",   "a",  "bf", "" } },
        { "gs_harmonic_minor",  { "",   "df", "",   "ef", "ff", "",   "",   "g",  "af", "",   "bf", "cf" } },
        { "a_harmonic_minor",   { "c",  "",   "d",  "",   "e",  "f",  "",   "",   "gs", "a",  "",   "b" } },
        { "as_harmonic_minor",  { "c",  "df", "",   "ef", "",   "f",  "gf", "",   "",   "a",  "bf", "" } },
        { "b_harmonic_minor",   { "",   "cs", "d",  "",   "e",  "",   "fs", "g",  "",   "",   "as", "b" } },
    };
    // clang-format on

    using SpellingTable = std::map<juce::String, std::vector<juce::String>>;

    // Copies each row into a map from name to a vector of twelve Strings; if a name repeats,
    // emplace keeps the first row.
    SpellingTable buildSpellingTable()
    {
        SpellingTable table;

        for (const auto& row : spellingRows)
            table.emplace (row.scaleName, std::vector<juce::String> (row.spellings.begin(), row.spellings.end()));

        return table;
    }

    const SpellingTable& getSpellingTable()
    {
        // A function-local static: it is built on the first call, and any concurrent first callers
        // wait for that one initialisation, as the language requires; after that it is only read.
        static const SpellingTable table = buildSpellingTable();
        return table;
    }
}

juce::String formatSpelling (const juce::String& spelling)
{
    // Any one-character text is only upper-cased: "e" gives E.
    if (spelling.length() == 1)
        return spelling.toUpperCase();

    // The first character is the letter and the rest selects the sign: "ef" splits into head E and
    // tail "f", giving E followed by the flat sign.
    const auto head = spelling.substring (0, 1).toUpperCase();
    const auto tail = spelling.substring (1);

    if (tail == "ss")
        return head + getDoubleSharpSign();
    if (tail == "ff")
        return head + getDoubleFlatSign();
    if (tail == "s")
        return head + getSharpSign();
    if (tail == "f")
        return head + getFlatSign();

    // Tails other than the four handled above come back upper-cased with no sign, so "gx" gives
    // GX.
    return spelling.toUpperCase();
}

std::vector<juce::String> getScaleSpellings (const juce::String& scaleName)
{
    // The map is shared by every call, but the found vector is returned by value, so each caller
    // gets its own copy.
    const auto& table = getSpellingTable();
    const auto found = table.find (scaleName);

    // The lookup is exact and case-sensitive. An unknown name, such as any symmetric-class name,
    // gives twelve empty Strings, so callers can still index 0 to 11.
    if (found == table.end())
        return std::vector<juce::String> ((size_t) ScaleUtils::numPitchClasses);

    return found->second;
}

juce::String getSpelledNoteName (int pitchClass, const juce::String& scaleName)
{
    // Checked before indexing the twelve-entry vector, so out-of-range values never reach it.
    if (pitchClass < 0 || pitchClass >= ScaleUtils::numPitchClasses)
        return {};

    // The whole row is copied to read a single entry.
    const auto spellings = getScaleSpellings (scaleName);
    const auto& spelling = spellings[(size_t) pitchClass];

    // Example: pitch class 1 in "cs_diatonic" finds "df" and shows D with the flat sign. Pitch
    // class 1 in "c_diatonic" finds the empty text and uses getDefaultNoteName (1).
    return spelling.isNotEmpty() ? formatSpelling (spelling) : getDefaultNoteName (pitchClass);
}

juce::String makeScaleName (int root, const juce::String& classText)
{
    if (root < 0 || root >= ScaleUtils::numPitchClasses)
        return {};

    // The root indexes scaleRootIds directly: root 10 with "diatonic" gives "as_diatonic".
    return juce::String (scaleRootIds[(size_t) root]) + "_" + classText;
}
