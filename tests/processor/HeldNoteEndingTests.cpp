// How held notes end: all-notes-off, the host's bypass, keys let go or pressed again at the start
// of a block that strikes held notes again, and the limit of held notes. Each case is a few blocks
// played in order, each with its expected output; a player's last keys are let go at the end.
#include "ProcessorHarness.h"

namespace
{
    // Scale class 1 is the one the other tests call diatonic; with root C it moves 61 to 60 and 66
    // to 65.
    constexpr int diatonic = 1;

    // One block: what changes before it, whether the host's bypass is on, what comes in and out.
    struct Step
    {
        int root = -1;      // ROOT index set before the block; -1 leaves it
        int chordMask = -1; // chord published before the block; -1 publishes none
        bool bypassed = false;
        std::vector<Event> input, expected;
    };

    // One named scenario: the ROOT, chord mode and chord set up before its steps, then its blocks
    // in order.
    struct EndingCase
    {
        const char* name;
        int root;
        bool chordMode;
        juce::uint16 chordMask; // published before the first block; 0 publishes none
        std::vector<Step> steps;
    };

    // Lets GoogleTest name a failing case by its name instead of printing the struct's bytes.
    void PrintTo (const EndingCase& c, std::ostream* os) { *os << c.name; }

    // Restrikes come at sample 1, one after the note-offs at sample 0 that end the old pitch, so a
    // held note's old pitch always ends before its new one starts.
    Event restrikeOn (int channel, int note, int velocity) { return noteOn (1, channel, note, velocity); }
    // A note-on of velocity zero is a release; the cases check it is routed like a note-off.
    Event noteOnVelocityZero (int position, int channel, int note) { return noteOn (position, channel, note, 0); }

    // Pitch-class masks: bit 2 is D and bit 4 is E.
    constexpr juce::uint16 dAndE = (1 << 2) | (1 << 4), eOnly = 1 << 4;
}

class HeldNoteEnding : public ProcessorHarness, public testing::WithParamInterface<EndingCase> {};

// Interrupt is on in every case, so a ROOT or chord change strikes held notes again; each step's
// output must match exactly, and the message names the failing block.
TEST_P (HeldNoteEnding, EndsEveryNoteWhereItSounds)
{
    const auto& c = GetParam();
    setInterrupt (true);
    setRoot (c.root);
    setScaleClass (diatonic);
    setChordMode (c.chordMode);
    if (c.chordMask != 0)
        publisher.publish (c.root, diatonic, c.chordMask);

    // Steps run in order on one processor, so held notes and the published chord carry over from
    // block to block.
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const auto& step = c.steps[i];
        if (step.root >= 0)
            setRoot (step.root);
        // The chord is published for whatever root is current, so a step that sets both moves the
        // chord with the new root.
        if (step.chordMask >= 0)
            publisher.publish (rootIndex(), diatonic, (juce::uint16) step.chordMask);

        // Every block is 512 samples long, so all positions used in the cases fall inside it.
        EXPECT_EQ (process (step.input, 512, step.bypassed), step.expected) << "block " << i;
    }

    // After the last step nothing may be held or sounding: each case has to end every note it
    // started, by release or by forgetting.
    EXPECT_TRUE (processor->getActiveNotePairs().empty());
    EXPECT_EQ (soundingCount(), 0);
}

// Trace of key_released_at_sample_2_is_struck_again_first: 61 is held as 60 in C; ROOT D leaves 61
// unmoved, so the block opens with the off of 60 at 0 and the restrike of 61 at 1, and the release
// at 2 then ends 61. Released at 0 or 1 instead, the key ends on 60 and is not struck again. In
// the other-keys cases, C# diatonic keeps 60 and 61 and C moves key 61 to 60, so key 60's own
// release sits ahead of the restrike onto 60 at sample 1.
INSTANTIATE_TEST_SUITE_P (Processor, HeldNoteEnding, testing::Values (
    EndingCase { "controller_123_forgets_its_channels_notes", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90), noteOn (0, 2, 61, 80) }, { noteOn (0, 1, 60, 90), noteOn (0, 2, 60, 80) } },
        { -1, -1, false, { controller (5, 1, 123) }, { controller (5, 1, 123) } },
        { 2, -1, false, {}, { noteOff (0, 2, 60), restrikeOn (2, 61, 80) } },
        { -1, -1, false, { noteOff (2, 1, 61), noteOff (3, 2, 61) }, { noteOff (2, 1, 61), noteOff (3, 2, 61) } } } },
    EndingCase { "controller_120_forgets_its_channels_notes", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 3, 61, 90) }, { noteOn (0, 3, 60, 90) } },
        { -1, -1, false, { controller (0, 3, 120) }, { controller (0, 3, 120) } },
        { 2, -1, false, { noteOff (4, 3, 61) }, { noteOff (4, 3, 61) } } } },
    EndingCase { "notes_pressed_after_all_notes_off_are_kept", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90), controller (3, 1, 127), noteOn (3, 1, 66, 70) },
          { noteOn (0, 1, 60, 90), controller (3, 1, 127), noteOn (3, 1, 65, 70) } },
        { -1, -1, false, { noteOff (2, 1, 66) }, { noteOff (2, 1, 65) } } } },
    EndingCase { "all_notes_off_at_sample_0_silences_a_restrike", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { 2, -1, false, { controller (0, 1, 123) }, { noteOff (0, 1, 60), controller (0, 1, 123) } } } },
    EndingCase { "bypass_ends_a_moved_note_where_it_sounds", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { -1, -1, true, { noteOff (4, 1, 61, 30) }, { noteOff (4, 1, 60, 30) } },
        { 2, -1, false, {}, {} } } },
    EndingCase { "bypass_passes_the_rest_and_strikes_nothing", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { 2, -1, true, { noteOn (2, 1, 63, 70), controller (3, 1, 64, 127), { 4, { 0xe0, 0, 70 } }, noteOff (5, 2, 61) },
          { noteOn (2, 1, 63, 70), controller (3, 1, 64, 127), { 4, { 0xe0, 0, 70 } }, noteOff (5, 2, 61) } },
        { -1, -1, true, { noteOnVelocityZero (1, 1, 63) }, { noteOnVelocityZero (1, 1, 63) } },
        // The change made while bypassed strikes the held note again once processing resumes.
        { -1, -1, false, {}, { noteOff (0, 1, 60), restrikeOn (1, 61, 90) } },
        { -1, -1, false, { noteOff (7, 1, 61) }, { noteOff (7, 1, 61) } } } },
    EndingCase { "bypass_forgets_notes_on_all_notes_off", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { -1, -1, true, { controller (0, 1, 123) }, { controller (0, 1, 123) } },
        { -1, -1, false, { noteOff (0, 1, 61) }, { noteOff (0, 1, 61) } } } },
    EndingCase { "other_keys_release_at_sample_0_keeps_its_place", 1, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 60, 70), noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 70), noteOn (0, 1, 61, 90) } },
        { 0, -1, false, { noteOff (0, 1, 60) }, { noteOff (0, 1, 61), noteOff (0, 1, 60), restrikeOn (1, 60, 90) } },
        { -1, -1, false, { noteOff (5, 1, 61) }, { noteOff (5, 1, 60) } } } },
    EndingCase { "other_keys_release_at_sample_0_in_chord_mode", 0, true, dAndE, {
        { -1, -1, false, { noteOn (0, 1, 64, 80), noteOn (0, 1, 62, 70) }, { noteOn (0, 1, 64, 80), noteOn (0, 1, 62, 70) } },
        { -1, eOnly, false, { noteOff (0, 1, 64) }, { noteOff (0, 1, 62), noteOff (0, 1, 64), restrikeOn (1, 64, 70) } },
        { -1, -1, false, { noteOff (9, 1, 62) }, { noteOff (9, 1, 64) } } } },
    EndingCase { "other_keys_release_at_sample_1_goes_before_the_restrike", 1, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 60, 70), noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 70), noteOn (0, 1, 61, 90) } },
        { 0, -1, false, { noteOff (1, 1, 60) }, { noteOff (0, 1, 61), noteOff (1, 1, 60), restrikeOn (1, 60, 90) } },
        { -1, -1, false, { noteOff (5, 1, 61) }, { noteOff (5, 1, 60) } } } },
    EndingCase { "key_released_at_sample_0_is_not_struck_again", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { 2, -1, false, { noteOff (0, 1, 61, 40) }, { noteOff (0, 1, 60, 40) } } } },
    EndingCase { "key_released_at_sample_1_is_not_struck_again", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { 2, -1, false, { noteOnVelocityZero (1, 1, 61) }, { noteOnVelocityZero (0, 1, 60) } } } },
    EndingCase { "key_released_at_sample_2_is_struck_again_first", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { 2, -1, false, { noteOff (2, 1, 61) }, { noteOff (0, 1, 60), restrikeOn (1, 61, 90), noteOff (2, 1, 61) } } } },
    EndingCase { "key_released_and_pressed_again_at_sample_0_sounds_the_new_press", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { 2, -1, false, { noteOff (0, 1, 61), noteOn (0, 1, 61, 100) }, { noteOff (0, 1, 60), noteOn (0, 1, 61, 100) } },
        { -1, -1, false, { noteOff (3, 1, 61) }, { noteOff (3, 1, 61) } } } },
    EndingCase { "key_pressed_again_then_released_at_sample_0_ends_the_older_press", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90) }, { noteOn (0, 1, 60, 90) } },
        { 2, -1, false, { noteOn (0, 1, 61, 100), noteOff (0, 1, 61) }, { noteOff (0, 1, 60), noteOn (0, 1, 61, 100) } },
        { -1, -1, false, { noteOff (3, 1, 61) }, { noteOff (3, 1, 61) } } } },
    EndingCase { "other_channels_restrike_is_untouched", 0, false, 0, {
        { -1, -1, false, { noteOn (0, 1, 61, 90), noteOn (0, 2, 61, 80) }, { noteOn (0, 1, 60, 90), noteOn (0, 2, 60, 80) } },
        { 2, -1, false, { noteOff (0, 1, 61) }, { noteOff (0, 1, 60), noteOff (0, 2, 60), restrikeOn (2, 61, 80) } },
        { -1, -1, false, { noteOff (1, 2, 61) }, { noteOff (1, 2, 61) } } } }),
    [] (const testing::TestParamInfo<EndingCase>& caseInfo) { return std::string (caseInfo.param.name); });

// Parameterised over controllers 120 and 123 to 127, each of which must forget the held notes of
// its own channel only.
class AllNotesOffController : public ProcessorHarness, public testing::WithParamInterface<int> {};

TEST_P (AllNotesOffController, PassesAndForgetsOnlyItsChannel)
{
    const auto number = GetParam();
    // On channel 4, 61 sounds as 60 and 62 stays; on channel 5, 66 sounds as 65.
    process ({ noteOn (0, 4, 61, 90), noteOn (0, 5, 66, 90), noteOn (1, 4, 62, 90) });

    // The controller passes at its position with value 0; afterwards only channel 5's note is
    // held, as the pair of input pitch class 6 and output pitch class 5.
    EXPECT_EQ (process ({ controller (9, 4, number, 0) }), (std::vector<Event> { controller (9, 4, number, 0) }));
    EXPECT_EQ (processor->getActiveNotePairs(), (std::vector<std::pair<int, int>> { { 6, 5 } }));
}

INSTANTIATE_TEST_SUITE_P (Processor, AllNotesOffController, testing::Values (120, 123, 124, 125, 126, 127));

using OtherControllers = ProcessorHarness;

// Sustain (64) and controllers 119, 121 and 122 lie outside the all-notes-off numbers above, so
// they pass and the held note stays.
TEST_F (OtherControllers, KeepTheHeldNotes)
{
    process ({ noteOn (0, 4, 61, 90) });

    const std::vector<Event> others { controller (1, 4, 64, 0), controller (2, 4, 119, 0), controller (3, 4, 121, 0), controller (4, 4, 122, 0) };
    EXPECT_EQ (process (others), others);
    // 61 held as 60 gives the pair of pitch classes 1 and 0.
    EXPECT_EQ (processor->getActiveNotePairs(), (std::vector<std::pair<int, int>> { { 1, 0 } }));
}
