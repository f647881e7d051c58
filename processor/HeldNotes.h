#pragma once

#include "HeldNotePairs.h"
#include "NoteMapping.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

// The held notes, in the order their note-ons arrived: the order in which a note-off finds its
// note (the first held note of its channel and key), in which held notes are struck again and in
// which the oldest makes room at the limit. Each note keeps its slot while it is held; the notes
// are linked from oldest to newest, and per channel and key, so finding, adding and letting go of
// a note cost the same however many are held. Fixed room, no allocation. Every change is mirrored
// for the window as it is made, and shown to it at publishChanges().
class HeldNotes
{
public:
    using Slot = HeldNotePairs::Slot;
    static constexpr int capacity = HeldNotePairs::capacity;
    static constexpr Slot none = HeldNotePairs::none;

    HeldNotes() noexcept;

    int size() const noexcept { return count; }
    bool isFull() const noexcept { return count == capacity; }

    const NoteMapping& operator[] (Slot slot) const noexcept { return entries[slot].note; }

    // Holds a note as the newest; there must be room.
    Slot hold (int fromNote, int toNote, int channel, float velocity) noexcept
    {
        jassert (! isFull());
        beginChange();

        const auto slot = freeSlots[(size_t) (capacity - 1 - count)];
        const auto previous = last;
        const auto notes = HeldNotePairs::notesOf (fromNote, toNote);
        ++count;
        last = slot;

        // Written field by field into its slot: a record built aside and copied in stalls on the copy.
        auto& entry = entries[slot];
        entry.note.fromNote = fromNote;
        entry.note.toNote = toNote;
        entry.note.channel = channel;
        entry.note.velocity = velocity;
        entry.notes = notes;
        entry.older = previous;
        entry.newer = none;
        entry.nextOfKey = none;
        pairs.setSlot (slot, notes, none);

        if (previous == none)
        {
            first = slot;
            pairs.setOldest (slot);
        }
        else
        {
            auto& newest = entries[previous];
            newest.newer = slot;
            pairs.setSlot (previous, newest.notes, slot);
        }

        const auto index = keyIndex (channel, fromNote);
        const auto lastHeld = lastOfKey[index];
        lastOfKey[index] = slot;

        if (lastHeld == none)
            firstOfKey[index] = slot;
        else
            entries[lastHeld].nextOfKey = slot;

        return slot;
    }

    // The first held note of a channel (1..16) and input key, or none.
    Slot findFirst (int channel, int key) const noexcept { return firstOfKey[keyIndex (channel, key)]; }
    Slot oldest() const noexcept { return first; }

    // Sends a held note to a new output note.
    void moveTo (Slot slot, int toNote) noexcept;

    // Lets go of the first held note of its channel and key (what findFirst and oldest give).
    void release (Slot slot) noexcept
    {
        const auto& note = entries[slot].note;
        releaseFirstOfKey (keyIndex (note.channel, note.fromNote));
    }

    // Lets go of the first held note of a channel and input key: its output note, or -1 when
    // none is held.
    int releaseFirst (int channel, int key) noexcept
    {
        const auto index = keyIndex (channel, key);
        const auto slot = firstOfKey[index];

        if (slot == none)
            return -1;

        const auto toNote = entries[slot].note.toNote;
        releaseFirstOfKey (index);
        return toNote;
    }

    // Lets go of every note of a channel, calling beforeRelease (slot) for each. Looks at every
    // key of the channel: the same few hundred steps however many notes are held.
    template <typename Callback>
    void releaseChannel (int channel, Callback&& beforeRelease) noexcept
    {
        beginChange();

        for (int key = 0; key < keysPerChannel; ++key)
        {
            const auto index = keyIndex (channel, key);

            for (auto slot = firstOfKey[index]; slot != none;)
            {
                const auto next = entries[slot].nextOfKey;
                beforeRelease (slot);
                unlink (slot);
                slot = next;
            }

            firstOfKey[index] = lastOfKey[index] = none;
        }
    }

    // The slots from the oldest held note to the newest.
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Slot;
        using difference_type = std::ptrdiff_t;
        using pointer = const Slot*;
        using reference = Slot;

        Iterator (const HeldNotes& notes, Slot at) noexcept
            : owner (&notes)
            , slot (at)
        {
        }
        Slot operator*() const noexcept { return slot; }
        Iterator& operator++() noexcept
        {
            slot = owner->entries[slot].newer;
            return *this;
        }
        bool operator== (const Iterator& other) const noexcept { return slot == other.slot; }
        bool operator!= (const Iterator& other) const noexcept { return slot != other.slot; }

    private:
        const HeldNotes* owner;
        Slot slot;
    };

    Iterator begin() const noexcept { return { *this, first }; }
    Iterator end() const noexcept { return { *this, none }; }

    // Audio thread: shows the changes made since the last call to the window, all at once.
    void publishChanges() noexcept
    {
        if (changing)
        {
            pairs.endChanges();
            changing = false;
        }
    }

    // Any thread: the (input, output) pitch classes of the held notes, oldest first, as last published.
    std::vector<std::pair<int, int>> snapshotPairs() const { return pairs.snapshot(); }

private:
    // Input keys are a MIDI data byte as the host sent it: 0..127, or up to 255 when malformed.
    static constexpr int keysPerChannel = 256;

    static size_t keyIndex (int channel, int key) noexcept { return (size_t) ((channel - 1) * keysPerChannel + (key & 0xff)); }

    void beginChange() noexcept
    {
        if (! changing)
        {
            pairs.beginChanges();
            changing = true;
        }
    }

    void releaseFirstOfKey (size_t index) noexcept
    {
        const auto slot = firstOfKey[index];
        const auto next = entries[slot].nextOfKey;
        beginChange();
        firstOfKey[index] = next;

        if (next == none)
            lastOfKey[index] = none;

        unlink (slot);
    }

    // Takes a note out of the oldest-to-newest links and frees its slot.
    void unlink (Slot slot) noexcept
    {
        const auto older = entries[slot].older, newer = entries[slot].newer;

        if (older == none)
        {
            first = newer;
            pairs.setOldest (newer);
        }
        else
        {
            auto& olderEntry = entries[older];
            olderEntry.newer = newer;
            pairs.setSlot (older, olderEntry.notes, newer);
        }

        if (newer == none)
            last = older;
        else
            entries[newer].older = older;

        --count;
        freeSlots[(size_t) (capacity - 1 - count)] = slot;
    }

    struct Entry
    {
        NoteMapping note;
        Slot older = none, newer = none, nextOfKey = none;
        std::uint16_t notes = 0; // as HeldNotePairs packs them
    };

    std::array<Entry, capacity> entries;
    std::array<Slot, capacity> freeSlots;
    std::array<Slot, 16 * keysPerChannel> firstOfKey, lastOfKey;
    Slot first = none, last = none;
    int count = 0;
    bool changing = false;
    HeldNotePairs pairs;
};
