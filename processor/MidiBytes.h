#pragma once

#include <juce_core/juce_core.h>

// What the note processor reads in a MIDI message's raw bytes.
namespace MidiBytes
{
    inline bool isNoteOn (const juce::uint8* bytes, int numBytes) noexcept
    {
        return numBytes >= 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0;
    }

    // A note-off, or a note-on with velocity 0.
    inline bool isNoteOff (const juce::uint8* bytes, int numBytes) noexcept
    {
        const auto kind = numBytes >= 3 ? (bytes[0] & 0xf0) : 0;
        return kind == 0x80 || (kind == 0x90 && bytes[2] == 0);
    }

    // Controllers 120 and 123, and the channel-mode messages 124..127, which all end every note
    // of their channel.
    inline bool isAllNotesOff (const juce::uint8* bytes, int numBytes) noexcept
    {
        return numBytes >= 3 && (bytes[0] & 0xf0) == 0xb0 && (bytes[1] == 120 || bytes[1] >= 123);
    }

    // 1..16
    inline int channelOf (const juce::uint8* bytes) noexcept { return (bytes[0] & 0x0f) + 1; }
}
