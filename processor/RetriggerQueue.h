#pragma once

#include "HeldNotes.h"
#include "NoteMapping.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// One held note struck again in this block: a note-off of its old pitch at sample 0 and a note-on
// of its new pitch at sample 1.
struct Retrigger
{
    NoteMapping note; // fromNote: the pitch sounding until now; toNote: the new pitch
    HeldNotes::Slot heldSlot;
    // The note-off that ends the old pitch at sample 0: ours, or the key's own when the key is let
    // go before the new note-on sounds (at sample 0 or 1).
    juce::uint8 offStatus, offVelocity;
    bool strikes; // whether the new note-on is sent: not once the key is let go or its channel silenced
};

// The held notes struck again in the current block, in the order of the held notes; filled when
// the targets change (or held notes still wait to be struck again) and emptied when the block is
// done. Each record is found from its held note's slot, and a note-off at sample 1 learns in one
// look whether it would end a new note-on there.
class RetriggerQueue
{
public:
    RetriggerQueue();

    bool empty() const noexcept { return list.empty(); }
    auto begin() const noexcept { return list.cbegin(); }
    auto end() const noexcept { return list.cend(); }

    // note: fromNote the output note sounding until now, toNote the new one.
    void add (HeldNotes::Slot heldSlot, const NoteMapping& note) noexcept;

    // A held note is let go: its record if it is struck again in this block, else nullptr. The
    // record no longer follows the slot, which a note held later in the block may take.
    Retrigger* letGo (HeldNotes::Slot heldSlot) noexcept
    {
        const auto index = indexOfSlot[heldSlot];

        if (index < 0)
            return nullptr;

        indexOfSlot[heldSlot] = -1;
        return &list[(size_t) index];
    }

    // The key is let go, or its channel silenced, before the new note-on: it is not sent.
    void cancelStrike (Retrigger& retrigger) noexcept;

    // Whether a note-on struck again in this block sounds on this channel (1..16) and pitch.
    bool strikesAt (int channel, int pitch) const noexcept
    {
        return strikingAt[(size_t) pitchIndex (channel, pitch)] > 0;
    }

    void clear() noexcept;

private:
    static int pitchIndex (int channel, int pitch) noexcept { return (channel - 1) * 128 + (pitch & 0x7f); }

    std::vector<Retrigger> list;
    std::array<std::int16_t, HeldNotes::capacity> indexOfSlot;
    std::array<std::uint16_t, 16 * 128> strikingAt {};
};
