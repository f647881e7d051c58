#pragma once

#include <cstdint>

// The small pieces of arithmetic the note mapping is made of, kept free of state so that the
// processor and the window agree on them.
namespace NoteMoves
{
    // n's pitch class, 0..11, for any n.
    constexpr int pitchClassOf (int note) noexcept
    {
        const auto pc = note % 12;
        return pc < 0 ? pc + 12 : pc;
    }

    // Moves a note to the target pitch class by the smaller step: up 1..5, or down 1..6,
    // so a tritone is taken downward. The result may leave 0..127.
    constexpr int moveByShorterWay (int note, int targetPitchClass) noexcept
    {
        const auto up = pitchClassOf (targetPitchClass - pitchClassOf (note));

        if (up == 0)
            return note;

        return up <= 5 ? note + up : note - (12 - up);
    }

    // The pitch class of the mask (bits 0..11) nearest to pc round the octave; pc itself when
    // its bit is set; the lower-numbered one on a tie; -1 when no bit 0..11 is set.
    constexpr int nearestMaskPitchClass (int pitchClass, std::uint16_t mask) noexcept
    {
        const auto pc = pitchClassOf (pitchClass);

        if ((mask >> pc) & 1u)
            return pc;

        int best = -1, bestDistance = 13;

        for (int i = 0; i < 12; ++i)
        {
            if (((mask >> i) & 1u) == 0)
                continue;

            const auto up = pitchClassOf (i - pc), down = pitchClassOf (pc - i);
            const auto distance = up < down ? up : down;

            if (distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }

        return best;
    }

    // A moved note can fall outside MIDI's range near its ends (down to -6, up to 132).
    // It is folded back by an octave, which keeps its pitch class.
    constexpr int foldIntoMidiRange (int note) noexcept
    {
        while (note < 0)
            note += 12;
        while (note > 127)
            note -= 12;
        return note;
    }
}
