/*
 * Groups the chord table's JSON entries under a key made of their prime-form pitch classes joined
 * by commas. A played mask is named by building the same key from its set bits and looking it up.
 * Among entries sharing a key, one whose root equals the given root wins, else the first one
 * filed. The chosen entry's type is rewritten for display and put after the root's flat note name.
 */
#include "ChordRecognizer.h"

#include "NoteNames.h"
#include "TonelatchResources.h"

namespace
{
    // Example: {0, 4, 7} gives "0,4,7", and an empty vector gives the empty text. Table keys and
    // mask keys both come from here, but a mask key is always ascending, so an entry is only
    // reachable if its prime form is stored in ascending order.
    juce::String joinPitchClasses (const std::vector<int>& pitchClasses)
    {
        juce::String key;

        for (size_t i = 0; i < pitchClasses.size(); ++i)
        {
            if (i > 0)
                key << ",";

            key << pitchClasses[i];
        }

        return key;
    }

    // Empty text passes, so a bare trailing dash is stripped too: "m7-" becomes "m7".
    bool isAllDigits (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (! juce::CharacterFunctions::isDigit (p.getAndAdvance()))
                return false;

        return true;
    }

    // A publishing program may send "_m7b5-25", "m7b5" or "7#9"; all read the same on screen.
    juce::String formatChordType (juce::String type)
    {
        if (type.startsWithChar ('_'))
            type = type.substring (1);

        // Requiring the dash at index 1 or later keeps a type that is only "-digits". Example:
        // "_m7b5-25" loses the underscore, then the dash at index 4 is followed by "25", all
        // digits, giving "m7b5".
        const auto lastDash = type.lastIndexOfChar ('-');

        if (lastDash >= 1 && isAllDigits (type.substring (lastDash + 1)))
            type = type.substring (0, lastDash);

        // Copied to a vector so the loop below can look two characters ahead.
        std::vector<juce::juce_wchar> chars;

        for (auto p = type.getCharPointer(); ! p.isEmpty();)
            chars.push_back (p.getAndAdvance());

        juce::String display;

        for (size_t i = 0; i < chars.size(); ++i)
        {
            const auto c = chars[i];

            // UTF-8 flat or sharp that was decoded byte by byte as Latin-1 somewhere upstream.
            if (c == 0xe2 && i + 2 < chars.size() && chars[i + 1] == 0x99
                && (chars[i + 2] == 0xad || chars[i + 2] == 0xaf))
            {
                // 0xad picks the flat and 0xaf the sharp; skipping two more consumes the whole
                // three-character run.
                display += chars[i + 2] == 0xad ? getFlatSign() : getSharpSign();
                i += 2;
            }
            else if (c == '#' || c == 0x266f)
            {
                display += getSharpSign();
            }
            else if (c == 0x266d || (c == 'b' && display.isNotEmpty()))
            {
                // A leading "b" is a letter, as in "b9"; anywhere else it is a flat.
                display += getFlatSign();
            }
            else
            {
                // Everything else, including a "b" at the very start, is kept as it is. Example:
                // "7#9" becomes "7" + sharp sign + "9".
                display += c;
            }
        }

        return display;
    }
}

ChordRecognizer::ChordRecognizer()
{
    loadChordTable();
}

ChordRecognizer::ChordRecognizer (const juce::String& chordTableJson)
{
    loadChordTable (chordTableJson);
}

void ChordRecognizer::loadChordTable()
{
    const auto* start = reinterpret_cast<const char*> (TonelatchResources::chords_no_supersets_json);
    loadChordTable (juce::String (juce::CharPointer_UTF8 (start),
                                  juce::CharPointer_UTF8 (start + TonelatchResources::chords_no_supersets_jsonSize)));
}

void ChordRecognizer::loadChordTable (const juce::String& chordTableJson)
{
    const auto parsed = juce::JSON::parse (chordTableJson);
    const auto* members = parsed.getDynamicObject();

    // Invalid JSON or a top-level array leaves the table empty.
    if (members == nullptr)
        return;

    const juce::Identifier chordTypeKey ("chord_type"), rootKey ("root"), primeFormKey ("prime_form_kinda");

    for (const auto& member : members->getProperties())
    {
        const auto& value = member.value;

        // Arrays count as objects here and add an entry with empty fields; scalars add nothing.
        if (! value.isObject())
            continue;

        ChordEntry entry;
        entry.chordType = value[chordTypeKey].toString();
        // A missing root reads as 0 and a missing chord_type as empty text.
        entry.root = static_cast<int> (value[rootKey]);

        // A missing or non-array prime form leaves the vector empty, so the entry is filed under
        // the empty key.
        if (const auto* primeForm = value[primeFormKey].getArray())
            for (const auto& pitchClass : *primeForm)
                entry.primeForm.push_back (static_cast<int> (pitchClass));

        // Entries with equal prime forms are appended to the same vector rather than replacing one
        // another.
        chordsByPitchClassSet[joinPitchClasses (entry.primeForm)].push_back (std::move (entry));
    }
}

// The root is ignored and bits 12-15 are dropped. Example: mask 0x089 sets bits 0, 3 and 7, giving
// "0,3,7".
juce::String ChordRecognizer::makePitchClassSetKey (int /*root*/, juce::uint16 mask)
{
    std::vector<int> pitchClasses;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if ((mask & (1u << pitchClass)) != 0)
            pitchClasses.push_back (pitchClass);

    return joinPitchClasses (pitchClasses);
}

juce::String ChordRecognizer::getChordName (int root, juce::uint16 mask) const
{
    if (mask == 0)
        return {};

    const auto found = chordsByPitchClassSet.find (makePitchClassSetKey (root, mask));

    if (found == chordsByPitchClassSet.end() || found->second.empty())
        return {};

    const auto& entries = found->second;
    // If no entry sits on the given root, the first one is used but still named after the given
    // root.
    const auto onRoot = std::find_if (entries.begin(), entries.end(), [root] (const ChordEntry& e) { return e.root == root; });
    const auto& chosen = onRoot != entries.end() ? *onRoot : entries.front();

    return formatChordName (getFlatNoteName (root), chosen);
}

juce::String ChordRecognizer::formatChordName (const juce::String& noteName, const ChordEntry& entry)
{
    return noteName + " " + formatChordType (entry.chordType);
}

juce::String ChordRecognizer::getChordNameForEntry (int pitchClass, const ChordEntry& entry)
{
    return formatChordName (getFlatNoteName (pitchClass), entry);
}

const ChordRecognizer& getChordRecognizer()
{
    // A function-local static, so the first caller's construction is done once even under
    // concurrent first calls.
    static const ChordRecognizer recognizer;
    return recognizer;
}
