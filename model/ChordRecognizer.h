#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// One chord of the chord table.
struct ChordEntry
{
    juce::String chordType;     // as stored, e.g. "_13#9-110"
    int root = 0;               // pitch class of the chord's root
    std::vector<int> primeForm; // absolute pitch classes, in stored order
};

// Names pitch-class masks (bit n = pitch class n, bits 12-15 name nothing) from the
// compiled-in chord table. Filled once on construction and read-only afterwards, so one
// instance can be read from any thread without locking.
class ChordRecognizer
{
public:
    // Keys are pitch-class-set keys such as "0,3,7,10"; entries keep the file's order.
    using ChordTable = std::map<juce::String, std::vector<ChordEntry>>;

    // Loads the compiled-in table.
    ChordRecognizer();

    // Loads the given JSON text instead; text that is not a JSON object leaves the table empty.
    explicit ChordRecognizer (const juce::String& chordTableJson);

    const ChordTable& getChordsByPitchClassSet() const noexcept { return chordsByPitchClassSet; }

    // The lookup key of a played chord: the set pitch classes 0-11 of the mask, ascending,
    // joined by ",". They stay absolute (not moved to the root), so the table entry that matches
    // on the published root is the chord as played. The root only chooses among entries later.
    static juce::String makePitchClassSetKey (int root, juce::uint16 mask);

    // Note name of the root, a blank and the display type, e.g. "A 13#9" with real signs;
    // the empty text for a zero mask or a set the table does not know. An entry on the given
    // root is preferred; otherwise the key's first entry, still named after the given root.
    juce::String getChordName (int root, juce::uint16 mask) const;

    // noteName, a blank and the entry's chord type rewritten for display: the leading "_" and the
    // trailing "-<variant>" dropped, "#" and "b" (not at the start) written as sharp and flat signs.
    static juce::String formatChordName (const juce::String& noteName, const ChordEntry& entry);

    // formatChordName with the flat note name of pitchClass.
    static juce::String getChordNameForEntry (int pitchClass, const ChordEntry& entry);

private:
    void loadChordTable();
    void loadChordTable (const juce::String& chordTableJson);

    ChordTable chordsByPitchClassSet;

    JUCE_DECLARE_NON_COPYABLE (ChordRecognizer)
};

// The process-wide recogniser, built from the compiled-in table on first use (thread-safe).
const ChordRecognizer& getChordRecognizer();
