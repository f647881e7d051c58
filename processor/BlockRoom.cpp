/*
 * Budgets the events the plug-in may add to a host block. Incoming::count tallies the block's
 * events, stored bytes, note-ons and note endings. The constructor turns these into free event
 * places and the note-offs the held-note limit may need. fitsNoteOffForRoom and takeRetrigger then
 * spend those places.
 */
#include "BlockRoom.h"

#include "MidiBytes.h"

namespace
{
    // A buffer stores a message with its sample position and size.
    constexpr int storedSize (int numBytes) noexcept { return numBytes + (int) (sizeof (juce::int32) + sizeof (juce::uint16)); }

    bool endsNotes (const juce::MidiMessageMetadata& event) noexcept
    {
        return MidiBytes::isNoteOff (event.data, event.numBytes) || MidiBytes::isAllNotesOff (event.data, event.numBytes);
    }
}

BlockRoom::Incoming BlockRoom::Incoming::count (const juce::MidiBuffer& midi) noexcept
{
    Incoming incoming;

    for (const auto metadata : midi)
    {
        ++incoming.events;
        incoming.bytes += storedSize (metadata.numBytes);
        incoming.noteOns += MidiBytes::isNoteOn (metadata.data, metadata.numBytes) ? 1 : 0;
        incoming.noteEndings += endsNotes (metadata) ? 1 : 0;
    }

    return incoming;
}

// Each note-on beyond the free slots may find them all taken, and no more can.
BlockRoom::BlockRoom (const Incoming& incoming, int heldNotes, int heldNoteCapacity) noexcept
    : additions (juce::jmin (maxEventsPerBlock - incoming.events, (midiBufferBytes - incoming.bytes) / storedSize (3)))
    , evictionsAtMost (juce::jmax (0, heldNotes + incoming.noteOns - heldNoteCapacity))
{
}

bool BlockRoom::fitsNoteOffForRoom() noexcept
{
    if (additions > 0)
    {
        --additions;
        return true;
    }

    // The refused note-on is not played, so its own place becomes room for later additions.
    ++additions;
    return false;
}

void BlockRoom::keepWithinLimit (juce::MidiBuffer& midi, Incoming& incoming, juce::MidiBuffer& spare) noexcept
{
    if (incoming.events <= maxEventsPerBlock)
        return;

    // Example: 2100 events with 100 note endings leave 1948 places, so all 100 endings and the
    // first 1948 other events are kept, 2048 in all.
    auto placesBesideNoteEndings = maxEventsPerBlock - incoming.noteEndings;
    // The counts are rebuilt from the events kept, so a BlockRoom built afterwards sees the
    // trimmed block.
    incoming = {};
    spare.clear();

    for (const auto metadata : midi)
    {
        const auto endsSomeNotes = endsNotes (metadata);

        if (! endsSomeNotes)
        {
            if (placesBesideNoteEndings <= 0)
                continue;

            --placesBesideNoteEndings;
        }

        spare.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
        ++incoming.events;
        incoming.bytes += storedSize (metadata.numBytes);
        incoming.noteOns += MidiBytes::isNoteOn (metadata.data, metadata.numBytes) ? 1 : 0;
        incoming.noteEndings += endsSomeNotes ? 1 : 0;
    }

    // Swapping hands the kept events to the caller's buffer without copying them back.
    midi.swapWith (spare);
}
