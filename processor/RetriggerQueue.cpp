/*
 * Keeps the block's retrigger records and two lookups, slot to record index and channel-pitch
 * strike count, which add, cancelStrike and clear keep in step.
 */
#include "RetriggerQueue.h"

RetriggerQueue::RetriggerQueue()
{
    list.reserve ((size_t) HeldNotes::capacity);
    indexOfSlot.fill (-1);
}

void RetriggerQueue::add (HeldNotes::Slot heldSlot, const NoteMapping& note) noexcept
{
    jassert (list.size() < list.capacity());
    indexOfSlot[heldSlot] = (std::int16_t) list.size();
    // The default off is a note-off status on the note's channel (channel 1 gives 0x80) with
    // velocity 0.
    list.push_back ({ note, heldSlot, (juce::uint8) (0x80 + note.channel - 1), 0, true });
    ++strikingAt[(size_t) pitchIndex (note.channel, note.toNote)];
}

void RetriggerQueue::cancelStrike (Retrigger& retrigger) noexcept
{
    if (retrigger.strikes)
    {
        retrigger.strikes = false;
        --strikingAt[(size_t) pitchIndex (retrigger.note.channel, retrigger.note.toNote)];
    }
}

void RetriggerQueue::clear() noexcept
{
    for (auto& retrigger : list)
    {
        cancelStrike (retrigger);
        indexOfSlot[retrigger.heldSlot] = -1;
    }

    list.clear();
}
