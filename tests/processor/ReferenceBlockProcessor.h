#pragma once

// The note processor's block algorithm written the plain way, for the tests to hold the real one
// to: every output event goes through MidiBuffer::addEvent, which finds its place by position,
// so the order of the output needs no care. It follows the scale, chord and parameters it is told
// the processor used for the block, and keeps within what a block may send the host.
#include "NoteMoves.h"
#include "PitchMapTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

class ReferenceBlockProcessor
{
public:
    struct Settings
    {
        int root, scaleClass;
        bool chordMode, interrupt;
        juce::uint16 chordMask;
    };

    static constexpr int maxHeldNotes = 4096;
    // What the VST3 client passes to the host in a block, and what the MIDI buffers hold.
    static constexpr int maxEvents = 2048, bufferBytes = 64 * 1024;

    explicit ReferenceBlockProcessor (const PitchMapTable& mapsToUse) : maps (mapsToUse) {}

    void process (juce::MidiBuffer& midi, const Settings& newSettings)
    {
        const auto changed = newSettings.root != settings.root || newSettings.scaleClass != settings.scaleClass
                          || newSettings.chordMask != settings.chordMask;
        settings = newSettings;
        retriggers.clear();

        const auto events = eventsWithinLimit (midi);

        // What the plug-in may add to the host's events: as many as the limit leaves, as many
        // three-byte messages as the buffers have room for.
        int storedBytes = 0, noteOns = 0;
        for (const auto& e : events)
        {
            storedBytes += (int) e.bytes.size() + 6;
            noteOns += isNoteOn (e.bytes.data(), (int) e.bytes.size()) ? 1 : 0;
        }

        auto additions = std::min (maxEvents - (int) events.size(), (bufferBytes - storedBytes) / 9);
        const auto evictionsAtMost = std::max (0, (int) heldNotes.size() + noteOns - maxHeldNotes);

        // Held notes are struck again, oldest first, while the room left after every possible
        // eviction holds a note-off and a note-on; the rest wait for a following block.
        if (! settings.interrupt)
            waiting = false;

        if (settings.interrupt && (changed || waiting))
        {
            waiting = false;

            for (auto& held : heldNotes)
            {
                const auto target = mapNote (held.fromNote);
                if (target == held.toNote)
                    continue;

                if (additions - evictionsAtMost < 2)
                {
                    waiting = true;
                    break;
                }

                additions -= 2;
                held.retrigger = (int) retriggers.size();
                retriggers.push_back ({ held.toNote, target, held.channel, held.velocity, 0x80 + held.channel - 1, 0, true });
                held.toNote = target;
            }
        }

        juce::MidiBuffer incoming;

        for (const auto& e : events)
        {
            const auto* bytes = e.bytes.data();
            const auto numBytes = (int) e.bytes.size();
            const auto position = e.position;

            if (isNoteOn (bytes, numBytes))
            {
                if ((int) heldNotes.size() >= maxHeldNotes)
                {
                    // The oldest note's note-off must fit; if not, the note-on is not played.
                    if (additions <= 0)
                    {
                        ++additions;
                        played[(size_t) e.inputIndex] = false;
                        continue;
                    }

                    --additions;
                    const auto oldest = heldNotes.front();
                    const juce::uint8 off[] { (juce::uint8) (0x80 + oldest.channel - 1), (juce::uint8) oldest.toNote, 0 };
                    release (0, off, position, incoming);
                }

                const auto toNote = mapNote (bytes[1]);
                heldNotes.push_back ({ bytes[1], toNote, (bytes[0] & 0x0f) + 1, (float) bytes[2] / 127.0f, -1 });
                const juce::uint8 moved[] { bytes[0], (juce::uint8) toNote, bytes[2] };
                incoming.addEvent (moved, 3, position);
            }
            else if (isNoteOff (bytes, numBytes))
            {
                const auto match = findHeld (bytes);
                if (match < heldNotes.size())
                    release (match, bytes, position, incoming);
                else
                    incoming.addEvent (bytes, 3, position);
            }
            else
            {
                if (isAllNotesOff (bytes, numBytes))
                    forgetChannel ((bytes[0] & 0x0f) + 1, position);
                incoming.addEvent (bytes, numBytes, position);
            }
        }

        juce::MidiBuffer output;

        for (const auto& r : retriggers)
        {
            const juce::uint8 off[] { (juce::uint8) r.offStatus, (juce::uint8) r.oldPitch, (juce::uint8) r.offVelocity };
            output.addEvent (off, 3, 0);
        }

        for (const auto metadata : incoming)
            if (endsRetrigger (metadata))
                output.addEvent (metadata.data, metadata.numBytes, 1);

        for (const auto& r : retriggers)
            if (r.strikes)
                output.addEvent (juce::MidiMessage::noteOn (r.channel, r.newPitch, (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (r.velocity * 127.0f))), 1);

        for (const auto metadata : incoming)
            if (! endsRetrigger (metadata))
                output.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        for (auto& held : heldNotes)
            held.retrigger = -1;

        midi = output;
    }

    void processBypassed (juce::MidiBuffer& midi)
    {
        juce::MidiBuffer output;

        for (const auto& e : eventsWithinLimit (midi))
        {
            const auto* bytes = e.bytes.data();
            const auto numBytes = (int) e.bytes.size();
            juce::uint8 changed[] { bytes[0], numBytes > 1 ? bytes[1] : (juce::uint8) 0, numBytes > 2 ? bytes[2] : (juce::uint8) 0 };

            if (isNoteOff (bytes, numBytes))
            {
                const auto match = findHeld (bytes);
                if (match < heldNotes.size())
                {
                    changed[1] = (juce::uint8) heldNotes[match].toNote;
                    heldNotes.erase (heldNotes.begin() + (std::ptrdiff_t) match);
                    output.addEvent (changed, 3, e.position);
                    continue;
                }
            }
            else if (isAllNotesOff (bytes, numBytes))
            {
                forgetChannel ((bytes[0] & 0x0f) + 1, e.position);
            }

            output.addEvent (bytes, numBytes, e.position);
        }

        midi = output;
    }

    // Of the last block's incoming events, in order, whether each was played: false for those
    // beyond the limit and for note-ons that found no room.
    const std::vector<bool>& playedInLastBlock() const { return played; }

    // How many held notes the last block struck again.
    int retriggersInLastBlock() const { return (int) retriggers.size(); }

    // Where a note-on goes under the settings of the last block processed.
    int mapNote (int note) const
    {
        const auto pitchClass = NoteMoves::pitchClassOf (note);
        auto moved = NoteMoves::moveByShorterWay (note, maps.get (settings.root, settings.scaleClass)[(size_t) pitchClass]);

        if (settings.chordMode && settings.chordMask != 0)
        {
            const auto target = NoteMoves::nearestMaskPitchClass (pitchClass, settings.chordMask);
            moved = target < 0 ? note : NoteMoves::moveByShorterWay (note, target);
        }

        return NoteMoves::foldIntoMidiRange (moved);
    }

private:
    struct Held
    {
        int fromNote, toNote, channel;
        float velocity;
        int retrigger;
    };

    struct Retrigger
    {
        int oldPitch, newPitch, channel;
        float velocity;
        int offStatus, offVelocity;
        bool strikes;
    };

    struct Incoming
    {
        int position;
        std::vector<juce::uint8> bytes;
        int inputIndex;
    };

    static bool isNoteOn (const juce::uint8* bytes, int numBytes)
    {
        return numBytes >= 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0;
    }

    static bool isNoteOff (const juce::uint8* bytes, int numBytes)
    {
        return numBytes >= 3 && ((bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes[2] == 0));
    }

    static bool isAllNotesOff (const juce::uint8* bytes, int numBytes)
    {
        return numBytes >= 3 && (bytes[0] & 0xf0) == 0xb0 && (bytes[1] == 120 || bytes[1] >= 123);
    }

    // The host's events; of more than the limit, every note-off and all-notes-off and, in order,
    // as many others as fit beside them.
    std::vector<Incoming> eventsWithinLimit (const juce::MidiBuffer& midi)
    {
        std::vector<Incoming> all;
        for (const auto metadata : midi)
            all.push_back ({ metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes }, (int) all.size() });

        played.assign (all.size(), true);

        if ((int) all.size() <= maxEvents)
            return all;

        const auto endsNotes = [] (const Incoming& e)
        {
            return isNoteOff (e.bytes.data(), (int) e.bytes.size()) || isAllNotesOff (e.bytes.data(), (int) e.bytes.size());
        };

        auto room = maxEvents - (int) std::count_if (all.begin(), all.end(), endsNotes);
        std::vector<Incoming> kept;

        for (const auto& e : all)
        {
            if (endsNotes (e))
                kept.push_back (e);
            else if (room > 0)
            {
                kept.push_back (e);
                --room;
            }
            else
                played[(size_t) e.inputIndex] = false;
        }

        return kept;
    }

    size_t findHeld (const juce::uint8* bytes) const
    {
        size_t i = 0;
        while (i < heldNotes.size() && ! (heldNotes[i].fromNote == bytes[1] && heldNotes[i].channel == (bytes[0] & 0x0f) + 1))
            ++i;
        return i;
    }

    // A key let go before its re-trigger would sound ends its old pitch in the re-trigger's place.
    void release (size_t index, const juce::uint8* bytes, int position, juce::MidiBuffer& incoming)
    {
        auto& held = heldNotes[index];

        if (held.retrigger >= 0 && position <= 1)
        {
            auto& r = retriggers[(size_t) held.retrigger];
            r.offStatus = bytes[0];
            r.offVelocity = bytes[2];
            r.strikes = false;
        }
        else
        {
            const juce::uint8 routed[] { bytes[0], (juce::uint8) held.toNote, bytes[2] };
            incoming.addEvent (routed, 3, position);
        }

        heldNotes.erase (heldNotes.begin() + (std::ptrdiff_t) index);
    }

    void forgetChannel (int channel, int position)
    {
        for (const auto& held : heldNotes)
            if (held.channel == channel && held.retrigger >= 0 && position <= 1)
                retriggers[(size_t) held.retrigger].strikes = false;

        heldNotes.erase (std::remove_if (heldNotes.begin(), heldNotes.end(), [&] (const Held& h) { return h.channel == channel; }),
                         heldNotes.end());
    }

    bool endsRetrigger (const juce::MidiMessageMetadata& e) const
    {
        return e.samplePosition == 1 && isNoteOff (e.data, e.numBytes)
            && std::any_of (retriggers.begin(), retriggers.end(), [&] (const Retrigger& r)
                            { return r.strikes && r.newPitch == e.data[1] && r.channel == (e.data[0] & 0x0f) + 1; });
    }

    const PitchMapTable& maps;
    Settings settings { -1, -1, false, false, 0 };
    std::vector<Held> heldNotes;
    std::vector<Retrigger> retriggers;
    bool waiting = false;
    std::vector<bool> played;
};
