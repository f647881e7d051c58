/*
 * Checks how the processor moves incoming note numbers and keeps held notes in step with them. A
 * table of cases sets ROOT, scale class, chord mode and a published chord, sends one note-on and
 * its note-off, and expects both on the same moved number with nothing left sounding. Fixed tests
 * then cover other messages passing untouched, velocity-zero note-ons, repeated presses ending
 * oldest first, restrikes on ROOT changes with and without interrupt, and notes folded back an
 * octave at the ends of the MIDI range.
 */
#include "ProcessorHarness.h"

using NoteMapping_ = ProcessorHarness;

namespace
{
    // Sets bit n for each pitch class n; {0, 4, 7} gives 1 + 16 + 128 = 0x91. constexpr so masks
    // can appear in the case table.
    constexpr juce::uint16 maskOf (std::initializer_list<int> pitchClasses)
    {
        juce::uint16 mask = 0;
        for (auto pc : pitchClasses)
            mask = (juce::uint16) (mask | (1u << pc));
        return mask;
    }

    struct MappingCase
    {
        const char* name;
        int root, scaleClass;
        bool chordMode;
        juce::uint16 mask; // published chord; 0 publishes none
        int input, expected;
    };

    void PrintTo (const MappingCase& c, std::ostream* os) { *os << c.name; }
}

class NoteOnMapping : public ProcessorHarness, public testing::WithParamInterface<MappingCase> {};

// Position and velocity differ between the on and the off so a mapping that lost either would
// show; soundingCount of zero proves the off ended the note the on started.
TEST_P (NoteOnMapping, MovesTheNoteAndItsNoteOffAlike)
{
    const auto& c = GetParam();
    setRoot (c.root);
    setScaleClass (c.scaleClass);
    setChordMode (c.chordMode);
    if (c.mask != 0)
        publisher.publish (c.root, c.scaleClass, c.mask);

    EXPECT_EQ (process ({ noteOn (7, 2, c.input, 100) }), (std::vector<Event> { noteOn (7, 2, c.expected, 100) }));
    EXPECT_EQ (process ({ noteOff (3, 2, c.input, 64) }), (std::vector<Event> { noteOff (3, 2, c.expected, 64) }));
    EXPECT_EQ (soundingCount(), 0);
}

constexpr auto ceg = maskOf ({ 0, 4, 7 });

// With C, E and G published in chord mode, 63 is one semitone from E and three from C, so it goes
// up to 64, while 62 is two from each and the tie takes C at 60. With only F# published, 60 goes
// down six to 54 rather than up six, and note 0, which cannot go down, folds up to 6. Bits 12 to
// 15 are not pitch classes, so 0xf000 alone moves nothing.
INSTANTIATE_TEST_SUITE_P (Processor, NoteOnMapping, testing::Values (
    MappingCase { "c_diatonic_c_sharp_down", 0, 1, false, 0, 61, 60 },
    MappingCase { "c_diatonic_f_sharp_down", 0, 1, false, 0, 66, 65 },
    MappingCase { "c_diatonic_scale_tone_stays", 0, 1, false, 0, 64, 64 },
    MappingCase { "b_diatonic_c_down_across_octave", 11, 1, false, 0, 60, 59 },
    MappingCase { "cs_harmonic_major_b_up_across_octave", 1, 2, false, 0, 59, 60 },
    MappingCase { "cs_harmonic_major_e_up", 1, 2, false, 0, 64, 65 },
    MappingCase { "octatonic_ties_go_up", 0, 4, false, 0, 62, 63 },
    MappingCase { "whole_tone_2_c_down", 1, 6, false, 0, 60, 59 },
    MappingCase { "cs_acoustic_note_0_folds_up", 1, 0, false, 0, 0, 11 },
    MappingCase { "b_diatonic_note_0_folds_up", 11, 1, false, 0, 0, 11 },
    MappingCase { "c_hexatonic_note_127_folds_down", 0, 5, false, 0, 127, 116 },
    MappingCase { "chord_tie_takes_lower_pitch_class", 0, 1, true, ceg, 62, 60 },
    MappingCase { "chord_d_sharp_up_to_e", 0, 1, true, ceg, 63, 64 },
    MappingCase { "chord_f_sharp_up_to_g", 0, 1, true, ceg, 66, 67 },
    MappingCase { "chord_a_down_to_g", 0, 1, true, ceg, 69, 67 },
    MappingCase { "chord_b_flat_up_to_c", 0, 1, true, ceg, 70, 72 },
    MappingCase { "chord_f_and_g_tie_takes_f", 0, 1, true, maskOf ({ 5, 7 }), 66, 65 },
    MappingCase { "chord_c_sharp_and_b_tie_takes_c_sharp", 0, 1, true, maskOf ({ 1, 11 }), 60, 61 },
    MappingCase { "chord_tritone_taken_downward", 0, 1, true, maskOf ({ 6 }), 60, 54 },
    MappingCase { "chord_single_tone_stays", 0, 1, true, maskOf ({ 6 }), 66, 66 },
    MappingCase { "chord_note_0_folds_up", 0, 1, true, maskOf ({ 6 }), 0, 6 },
    MappingCase { "chord_only_high_bits_moves_nothing", 0, 1, true, 0xf000, 61, 61 },
    MappingCase { "chord_high_bits_ignored_for_tones", 0, 1, true, (juce::uint16) (0xf000 | maskOf ({ 4 })), 61, 64 },
    MappingCase { "scale_mode_ignores_published_chord", 0, 1, false, maskOf ({ 6 }), 61, 60 },
    MappingCase { "chord_mode_without_chord_uses_scale", 0, 1, true, 0, 61, 60 }),
    [] (const testing::TestParamInfo<MappingCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (NoteMapping_, EmptyBlockStaysEmpty)
{
    EXPECT_TRUE (process ({}).empty());
    EXPECT_TRUE (processor->getActiveNotePairs().empty());
}

TEST_F (NoteMapping_, OtherMessagesPassUnchangedAtTheirPositions)
{
    process ({ noteOn (0, 1, 61, 90) });

    const std::vector<Event> others {
        { 2, { 0xa0, 61, 33 } },         // poly aftertouch for the moved note keeps its number
        { 3, { 0xb1, 123, 0 } },         // all notes off on another channel leaves the held note alone
        { 4, { 0xb5, 64, 127 } },
        { 5, { 0xc0, 7 } },
        { 6, { 0xd3, 40 } },
        { 7, { 0xe0, 0, 64 } },
        { 8, { 0xf0, 0x7d, 1, 2, 3, 0xf7 } },
        { 9, { 0xf8 } },
    };
    // Everything returns byte for byte at its own position, and the note held as 60 is still the
    // only pair.
    EXPECT_EQ (process (others), others);
    EXPECT_EQ (processor->getActiveNotePairs(), (std::vector<std::pair<int, int>> { { 1, 0 } }));
}

TEST_F (NoteMapping_, VelocityZeroNoteOnIsRoutedLikeANoteOff)
{
    process ({ noteOn (0, 1, 61, 90) });
    // The message stays a velocity-zero note-on but is moved to the held note's sounding number,
    // and the note is no longer held.
    EXPECT_EQ (process ({ noteOn (5, 1, 61, 0) }), (std::vector<Event> { noteOn (5, 1, 60, 0) }));
    EXPECT_TRUE (processor->getActiveNotePairs().empty());
}

TEST_F (NoteMapping_, DuplicateNotesEndInOrderAndForeignNoteOffsPass)
{
    setRoot (0);
    process ({ noteOn (0, 1, 61, 90) });
    setRoot (2); // D diatonic: 61 stays
    setInterrupt (false);
    // With interrupt off the ROOT change strikes nothing, so the first press still sounds as 60
    // while the new one, which D diatonic leaves alone, sounds as 61.
    process ({ noteOn (1, 1, 61, 80) });
    EXPECT_EQ (processor->getActiveNotePairs(), (std::vector<std::pair<int, int>> { { 1, 0 }, { 1, 1 } }));

    // A note-off on channel 2 and one for 62 match no held note and pass unchanged.
    EXPECT_EQ (process ({ noteOff (0, 2, 61), noteOff (1, 1, 62) }),
               (std::vector<Event> { noteOff (0, 2, 61), noteOff (1, 1, 62) }));
    // Two presses of 61 on channel 1 end oldest first: 60, then 61.
    EXPECT_EQ (process ({ noteOff (0, 1, 61) }), (std::vector<Event> { noteOff (0, 1, 60) }));
    EXPECT_EQ (process ({ noteOff (0, 1, 61) }), (std::vector<Event> { noteOff (0, 1, 61) }));
    EXPECT_EQ (soundingCount(), 0);
}

TEST_F (NoteMapping_, InterruptRestrikesHeldNoteOnItsNewPitch)
{
    process ({ noteOn (10, 3, 61, 90) });
    setRoot (2);

    // The old pitch ends at sample 0 and the key's own number starts at sample 1, keeping velocity
    // 90 and channel 3.
    EXPECT_EQ (process ({}), (std::vector<Event> { noteOff (0, 3, 60), noteOn (1, 3, 61, 90) }));
    EXPECT_EQ (process ({ noteOff (4, 3, 61) }), (std::vector<Event> { noteOff (4, 3, 61) }));
    EXPECT_EQ (soundingCount(), 0);
}

TEST_F (NoteMapping_, RestrikeKeepsEveryVelocityAndUsesSampleOneInAOneSampleBlock)
{
    std::vector<Event> input;
    // Channels 1 + velocity % 16 cycle through all 16, so each channel holds several presses of
    // 61.
    for (int velocity = 1; velocity <= 127; ++velocity)
        input.push_back (noteOn (0, 1 + velocity % 16, 61, velocity));
    process (input);

    setRoot (2);
    const auto output = process ({}, 1);
    // 127 note-offs then 127 restrikes: velocity v's off is at index v - 1 and its restrike at 126
    // + v.
    ASSERT_EQ (output.size(), 254u);

    for (int velocity = 1; velocity <= 127; ++velocity)
    {
        const auto& off = output[(size_t) velocity - 1];
        const auto& on = output[(size_t) 126 + (size_t) velocity];
        EXPECT_EQ (off, noteOff (0, 1 + velocity % 16, 60));
        EXPECT_EQ (on, noteOn (1, 1 + velocity % 16, 61, velocity));
    }
}

TEST_F (NoteMapping_, WithoutInterruptHeldNotesKeepTheirPitchUntilTheNextChange)
{
    setInterrupt (false);
    process ({ noteOn (0, 1, 61, 90) });
    setRoot (2);
    EXPECT_TRUE (process ({}).empty());

    setInterrupt (true);
    // Turning interrupt on after the change strikes nothing either, and the release still ends the
    // note on 60.
    EXPECT_TRUE (process ({}).empty());
    EXPECT_EQ (process ({ noteOff (0, 1, 61) }), (std::vector<Event> { noteOff (0, 1, 60) }));
}

TEST_F (NoteMapping_, ModeChangeAloneStrikesNothing)
{
    publisher.publish (0, 1, maskOf ({ 4 }));
    process ({ noteOn (0, 1, 61, 90) });
    setChordMode (true);
    // With E published, chord mode would move 61 to 64, yet switching modes alone strikes nothing;
    // the release ends the note on 60, where it sounded.
    EXPECT_TRUE (process ({}).empty());
    EXPECT_EQ (process ({ noteOff (0, 1, 61) }), (std::vector<Event> { noteOff (0, 1, 60) }));
}

TEST_F (NoteMapping_, FoldedNotesAreStruckAgainAndEndedOnTheSameNumbers)
{
    // In B diatonic note 0 would move down to -1 and in C hexatonic note 127 up to 128:
    // both fold back an octave, keeping their pitch class.
    setRoot (11);
    setScaleClass (1);
    EXPECT_EQ (process ({ noteOn (0, 1, 0, 50) }), (std::vector<Event> { noteOn (0, 1, 11, 50) }));
    setRoot (0);
    setScaleClass (5);
    // In one block the scale change restrikes held note 0, which C hexatonic leaves in place,
    // while 127 folds to 116. The pairs are input and output pitch classes: 0 stays 0, and 127 %
    // 12 = 7 sounds as 116 % 12 = 8.
    EXPECT_EQ (process ({ noteOn (0, 1, 127, 60) }), (std::vector<Event> { noteOff (0, 1, 11), noteOn (0, 1, 127 - 11, 60), noteOn (1, 1, 0, 50) }));
    EXPECT_EQ (processor->getActiveNotePairs(), (std::vector<std::pair<int, int>> { { 0, 0 }, { 7, 8 } }));

    setScaleClass (1); // C diatonic: both notes are scale tones again
    // Back in C diatonic 127 is a scale tone, so only it is struck again, at its own number; note
    // 0 already sounded as 0 and is left alone.
    EXPECT_EQ (process ({}), (std::vector<Event> { noteOff (0, 1, 116), noteOn (1, 1, 127, 60) }));
    EXPECT_EQ (process ({ noteOff (0, 1, 0), noteOff (0, 1, 127) }), (std::vector<Event> { noteOff (0, 1, 0), noteOff (0, 1, 127) }));
    EXPECT_EQ (soundingCount(), 0);
}
