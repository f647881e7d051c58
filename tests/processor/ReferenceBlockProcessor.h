#pragma once

// The note processor's block algorithm written the plain way, for the tests to hold the real one
// to: every output event goes through MidiBuffer::addEvent, which finds its place by position,
// so the order of the output needs no care. It follows the scale, chord and parameters it is told
// the processor used for the block.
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

    explicit ReferenceBlockProcessor (const PitchMapTable& mapsToUse) : maps (mapsToUse) {}

    void process (juce::MidiBuffer& midi, const Settings& newSettings)
    {
        const auto changed = newSettings.root != settings.root || newSettings.scaleClass != settings.scaleClass
                          || newSettings.chordMask != settings.chordMask;
        settings = newSettings;
        restrikes.clear();

        if (changed && settings.interrupt)
        {
            for (auto& held : heldNotes)
            {
                const auto target = mapNote (held.fromNote);
                if (target != held.toNote)
                {
                    held.restrike = (int) restrikes.size();
                    restrikes.push_back ({ held.toNote, target, held.channel, held.velocity, 0x80 + held.channel - 1, 0, true });
                    held.toNote = target;
                }
            }
        }

        juce::MidiBuffer incoming;

        for (const auto metadata : midi)
        {
            const auto* bytes = metadata.data;
            const auto position = metadata.samplePosition;

            if (metadata.numBytes >= 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0)
            {
                if ((int) heldNotes.size() >= maxHeldNotes)
                {
                    const auto oldest = heldNotes.front();
                    const juce::uint8 off[] { (juce::uint8) (0x80 + oldest.channel - 1), (juce::uint8) oldest.toNote, 0 };
                    release (0, off, position, incoming);
                }

                const auto toNote = mapNote (bytes[1]);
                heldNotes.push_back ({ bytes[1], toNote, (bytes[0] & 0x0f) + 1, (float) bytes[2] / 127.0f, -1 });
                const juce::uint8 moved[] { bytes[0], (juce::uint8) toNote, bytes[2] };
                incoming.addEvent (moved, 3, position);
            }
            else if (isNoteOff (bytes, metadata.numBytes))
            {
                const auto match = findHeld (bytes);
                if (match < heldNotes.size())
                    release (match, bytes, position, incoming);
                else
                    incoming.addEvent (bytes, 3, position);
            }
            else
            {
                if (isAllNotesOff (bytes, metadata.numBytes))
                    forgetChannel ((bytes[0] & 0x0f) + 1, position);
                incoming.addEvent (bytes, metadata.numBytes, position);
            }
        }

        juce::MidiBuffer output;

        for (const auto& r : restrikes)
        {
            const juce::uint8 off[] { (juce::uint8) r.offStatus, (juce::uint8) r.oldPitch, (juce::uint8) r.offVelocity };
            output.addEvent (off, 3, 0);
        }

        for (const auto metadata : incoming)
            if (endsRestrike (metadata))
                output.addEvent (metadata.data, metadata.numBytes, 1);

        for (const auto& r : restrikes)
            if (r.strikes)
                output.addEvent (juce::MidiMessage::noteOn (r.channel, r.newPitch, (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (r.velocity * 127.0f))), 1);

        for (const auto metadata : incoming)
            if (! endsRestrike (metadata))
                output.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        for (auto& held : heldNotes)
            held.restrike = -1;

        midi = output;
    }

    void processBypassed (juce::MidiBuffer& midi)
    {
        juce::MidiBuffer output;

        for (const auto metadata : midi)
        {
            const auto* bytes = metadata.data;
            juce::uint8 changed[] { bytes[0], metadata.numBytes > 1 ? bytes[1] : (juce::uint8) 0, metadata.numBytes > 2 ? bytes[2] : (juce::uint8) 0 };

            if (isNoteOff (bytes, metadata.numBytes))
            {
                const auto match = findHeld (bytes);
                if (match < heldNotes.size())
                {
                    changed[1] = (juce::uint8) heldNotes[match].toNote;
                    heldNotes.erase (heldNotes.begin() + (std::ptrdiff_t) match);
                    output.addEvent (changed, 3, metadata.samplePosition);
                    continue;
                }
            }
            else if (isAllNotesOff (bytes, metadata.numBytes))
            {
                forgetChannel ((bytes[0] & 0x0f) + 1, metadata.samplePosition);
            }

            output.addEvent (bytes, metadata.numBytes, metadata.samplePosition);
        }

        midi = output;
    }

private:
    struct Held
    {
        int fromNote, toNote, channel;
        float velocity;
        int restrike;
    };

    struct Restrike
    {
        int oldPitch, newPitch, channel;
        float velocity;
        int offStatus, offVelocity;
        bool strikes;
    };

    static bool isNoteOff (const juce::uint8* bytes, int numBytes)
    {
        return numBytes >= 3 && ((bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes[2] == 0));
    }

    static bool isAllNotesOff (const juce::uint8* bytes, int numBytes)
    {
        return numBytes >= 3 && (bytes[0] & 0xf0) == 0xb0 && (bytes[1] == 120 || bytes[1] >= 123);
    }

public:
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
    size_t findHeld (const juce::uint8* bytes) const
    {
        size_t i = 0;
        while (i < heldNotes.size() && ! (heldNotes[i].fromNote == bytes[1] && heldNotes[i].channel == (bytes[0] & 0x0f) + 1))
            ++i;
        return i;
    }

    // A key let go before its re-strike would sound ends its old pitch in the re-strike's place.
    void release (size_t index, const juce::uint8* bytes, int position, juce::MidiBuffer& incoming)
    {
        auto& held = heldNotes[index];

        if (held.restrike >= 0 && position <= 1)
        {
            auto& r = restrikes[(size_t) held.restrike];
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
            if (held.channel == channel && held.restrike >= 0 && position <= 1)
                restrikes[(size_t) held.restrike].strikes = false;

        heldNotes.erase (std::remove_if (heldNotes.begin(), heldNotes.end(), [&] (const Held& h) { return h.channel == channel; }),
                         heldNotes.end());
    }

    bool endsRestrike (const juce::MidiMessageMetadata& e) const
    {
        return e.samplePosition == 1 && isNoteOff (e.data, e.numBytes)
            && std::any_of (restrikes.begin(), restrikes.end(), [&] (const Restrike& r)
                            { return r.strikes && r.newPitch == e.data[1] && r.channel == (e.data[0] & 0x0f) + 1; });
    }

    const PitchMapTable& maps;
    Settings settings { -1, -1, false, false, 0 };
    std::vector<Held> heldNotes;
    std::vector<Restrike> restrikes;
};
