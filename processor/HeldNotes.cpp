#include "HeldNotes.h"

#include <juce_core/juce_core.h>

HeldNotes::HeldNotes() noexcept
{
    // Slots are handed out from the end of the free list: the lowest first.
    for (int i = 0; i < capacity; ++i)
        freeSlots[(size_t) i] = (Slot) (capacity - 1 - i);

    firstOfKey.fill (none);
    lastOfKey.fill (none);
}

void HeldNotes::moveTo (Slot slot, int toNote) noexcept
{
    beginChange();
    auto& entry = entries[slot];
    entry.note.toNote = toNote;
    entry.notes = HeldNotePairs::notesOf (entry.note.fromNote, toNote);
    pairs.setSlot (slot, entry.notes, entry.newer);
}
