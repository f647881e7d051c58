#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What one block may send the host. The VST3 client passes at most maxEventsPerBlock events to the
// host in a block and drops the rest; the MIDI buffers a block travels in (the client's, which the
// client reserves as large, and the processor's own) hold midiBufferBytes without growing.
//
// Every note-off and all-notes-off goes out, and every other event the host sends, as long as the
// host keeps to the limit itself. What the plug-in adds takes the room that is left: first the note-off that makes
// room at the held-note limit (a note-on that needs one and finds no room is not played), then the
// note-off and note-on of each held note struck again, oldest first; a held note that does not fit
// keeps sounding where it is and is struck again in a following block.
class BlockRoom
{
public:
    static constexpr int maxEventsPerBlock = 2048;
    static constexpr int midiBufferBytes = 64 * 1024;

    // The host's events of one block. Note endings are note-offs and all-notes-off messages.
    struct Incoming
    {
        int events = 0, noteOns = 0, noteEndings = 0, bytes = 0;

        static Incoming count (const juce::MidiBuffer& midi) noexcept;
    };

    BlockRoom() = default;
    BlockRoom (const Incoming& incoming, int heldNotes, int heldNoteCapacity) noexcept;

    // How many more held notes can be struck again in this block, leaving room for every note-off
    // that the block's note-ons may need at the held-note limit.
    int retriggersThatFit() const noexcept { return juce::jmax (0, additions - evictionsAtMost) / 2; }
    void takeRetrigger() noexcept { additions -= 2; }

    // A note-on finds every held slot taken: whether the oldest held note's note-off fits. If it
    // doesn't, the note-on is not played, which leaves its own place to what follows.
    bool fitsNoteOffForRoom() noexcept;

    // A host block of more events than the client passes on keeps every event that ends notes
    // (note-offs, all-notes-off) and, in order, as many of the others as fit beside them. spare
    // takes the host's events in exchange.
    static void keepWithinLimit (juce::MidiBuffer& midi, Incoming& incoming, juce::MidiBuffer& spare) noexcept;

private:
    int additions = 0, evictionsAtMost = 0;
};
