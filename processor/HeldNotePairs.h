#pragma once

#include "NoteMoves.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// Hands the held notes' (input, output) pitch-class pairs from the audio thread to the window, in
// the order the notes arrived. The audio thread mirrors each change of its held notes here as it
// makes it: one slot per held note, each naming the slot of the next newer note, so a change costs
// the same however many notes are held. The audio thread never waits, locks or allocates (a
// sequence lock over atomics); the reader retries until it has a snapshot no change overlapped.
// Release stores and acquire loads of the slots order them against the sequence number, so a reader
// that sees any slot written during a change also sees the odd number.
class HeldNotePairs
{
public:
    using Slot = std::uint16_t;
    static constexpr int capacity = 4096;
    static constexpr Slot none = 0xffff;

    // A held note's input and output note numbers (each a MIDI data byte) in 16 bits; the
    // reader works out their pitch classes.
    static constexpr std::uint16_t notesOf (int fromNote, int toNote) noexcept
    {
        return (std::uint16_t) ((fromNote & 0xff) | ((toNote & 0xff) << 8));
    }

    // Audio thread only. What is written between beginChanges and endChanges is seen together.
    void beginChanges() noexcept
    {
        published.store (published.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed); // odd: being written
    }

    void endChanges() noexcept
    {
        published.store (published.load (std::memory_order_relaxed) + 1, std::memory_order_release); // even: complete
    }

    // A held note's notes (notesOf) and the slot of the next newer held note (none for the newest).
    void setSlot (Slot slot, std::uint16_t notes, Slot newer) noexcept
    {
        slots[slot].store ((std::uint32_t) notes | ((std::uint32_t) newer << 16), std::memory_order_release);
    }

    void setOldest (Slot slot) noexcept { oldest.store (slot, std::memory_order_release); }

    // Any thread. A consistent copy of the last complete publication, oldest note first.
    std::vector<std::pair<int, int>> snapshot() const;

private:
    std::atomic<std::uint32_t> published { 0 };
    std::atomic<Slot> oldest { none };
    std::array<std::atomic<std::uint32_t>, capacity> slots {};
};
