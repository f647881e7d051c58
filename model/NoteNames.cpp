/*
 * Spells pitch classes 0-11 as note names, writing black keys as a letter plus a flat sign. The
 * default spelling differs from the flat one only at pitch class 6, which is F sharp. Each sign is
 * a text built once on first use and handed out by reference. Out-of-range input gives empty text,
 * "?" or "C", depending on the function.
 */
#include "NoteNames.h"

namespace
{
    // The letter of each pitch class when black keys are written as flats.
    constexpr std::array<const char*, ScaleUtils::numPitchClasses> flatLetters {
        "C", "D", "D", "E", "E", "F", "G", "G", "A", "A", "B", "B"
    };

    // These five are the only pitch classes that take a sign.
    bool isBlackKey (int pitchClass)
    {
        return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
    }

    bool isPitchClass (int value)
    {
        return value >= 0 && value < ScaleUtils::numPitchClasses;
    }

    juce::String flatName (int pitchClass)
    {
        // Indexes the table without a check; both callers test isPitchClass first. Example: 10
        // gives "B" plus the flat sign.
        const juce::String letter (flatLetters[(size_t) pitchClass]);
        return isBlackKey (pitchClass) ? letter + getFlatSign() : letter;
    }
}

const juce::String& getFlatSign()
{
    // A function-local static, so the returned reference stays valid for the whole run.
    static const juce::String sign (juce::CharPointer_UTF8 ("\xe2\x99\xad"));
    return sign;
}

const juce::String& getSharpSign()
{
    static const juce::String sign (juce::CharPointer_UTF8 ("\xe2\x99\xaf"));
    return sign;
}

const juce::String& getDoubleFlatSign()
{
    static const juce::String sign (juce::CharPointer_UTF8 ("\xf0\x9d\x84\xab"));
    return sign;
}

const juce::String& getDoubleSharpSign()
{
    static const juce::String sign (juce::CharPointer_UTF8 ("\xf0\x9d\x84\xaa"));
    return sign;
}

juce::String getDefaultNoteName (int pitchClass)
{
    if (! isPitchClass (pitchClass))
        return {};

    // Pitch class 6 is F# in every name but the flat names used in front of chord types.
    if (pitchClass == 6)
        return juce::String ("F") + getSharpSign();

    return flatName (pitchClass);
}

juce::String getNoteNameText (ScaleUtils::NoteName pitchClass)
{
    const auto name = getDefaultNoteName (static_cast<int> (pitchClass));
    // Out-of-range values show "?" rather than nothing.
    return name.isEmpty() ? juce::String ("?") : name;
}

juce::String getFlatNoteName (int pitchClass)
{
    // Out-of-range input falls back to "C", so a chord name always starts with a note.
    if (! isPitchClass (pitchClass))
        return "C";

    return flatName (pitchClass);
}
