/*
 * Tests how the processor takes up scales and chords published into the shared block through the
 * harness's TestPublisher: a publication counts only when it comes with a changed, nonzero stamp,
 * values are clamped to range, and the host is told of ROOT and SCALE_CLASS. Held notes are struck
 * again when a publication moves them. HostListener counts notifications per parameter index. The
 * last test uses ReadInterleaver to land a publication between any two of the processor's reads of
 * the block.
 */
#include "ProcessorHarness.h"
#include "ReadInterleaver.h"

namespace
{
    // Counts what the host is told about parameter changes.
    struct HostListener : juce::AudioProcessorListener
    {
        // Counts notifications per parameter index and keeps the last value the host was told.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            ++changes[index];
            told[index] = value;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, int> changes;
        std::map<int, float> told;
    };
}

using Publication = ProcessorHarness;

TEST_F (Publication, StampZeroIsNeverAdopted)
{
    // The fields are written directly while reset has left the stamp at zero, so the block must
    // keep C diatonic: root 0, class 1.
    publisher.block->scaleRoot = 4;
    publisher.block->scaleClass = 3;
    publisher.block->chordMask = 0x10;
    process ({});

    EXPECT_EQ (rootIndex(), 0);
    EXPECT_EQ (scaleClassIndex(), 1);
}

TEST_F (Publication, NewStampIsAdoptedInBothModesAndTheHostIsTold)
{
    HostListener host;
    processor->addListener (&host);

    for (bool chordMode : { false, true })
    {
        SCOPED_TRACE (chordMode ? "chord mode" : "scale mode");
        setChordMode (chordMode);
        // Cleared for each mode, so each pass expects exactly one notification per parameter.
        host.changes.clear();

        publisher.publish (chordMode ? 9 : 4, chordMode ? 3 : 6, 0);
        process ({});

        EXPECT_EQ (rootIndex(), chordMode ? 9 : 4);
        EXPECT_EQ (scaleClassIndex(), chordMode ? 3 : 6);
        EXPECT_EQ (host.changes[2], 1); // ROOT
        EXPECT_EQ (host.changes[3], 1); // SCALE_CLASS
    }

    processor->removeListener (&host);
}

struct ClampCase
{
    int publishedRoot, publishedClass, root, scaleClass;
};

class PublishedOutOfRange : public ProcessorHarness, public testing::WithParamInterface<ClampCase> {};

TEST_P (PublishedOutOfRange, IsClampedAndTheHostIsToldTheClampedValue)
{
    HostListener host;
    processor->addListener (&host);
    publisher.publish (GetParam().publishedRoot, GetParam().publishedClass, 0);
    process ({});
    processor->removeListener (&host);

    EXPECT_EQ (rootIndex(), GetParam().root);
    EXPECT_EQ (scaleClassIndex(), GetParam().scaleClass);
    // For example, a published root of 15 clamps to 11 and the host is told 11/11 = 1.0; a class
    // of 9 clamps to 6, which is 6/6 = 1.0.
    EXPECT_EQ (host.told[2], (float) GetParam().root / 11.0f); // ROOT
    EXPECT_EQ (host.told[3], (float) GetParam().scaleClass / 6.0f); // SCALE_CLASS
}

INSTANTIATE_TEST_SUITE_P (Publication, PublishedOutOfRange, testing::Values (
    ClampCase { 15, 9, 11, 6 },
    ClampCase { -3, -1, 0, 0 },
    ClampCase { 1000000, -1000000, 11, 0 },
    ClampCase { std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, 6 }));

TEST_F (Publication, UnchangedValuesNotifyTheHostButStrikeNothing)
{
    publisher.publish (2, 1, 0);
    process ({ noteOn (0, 1, 61, 90) });

    HostListener host;
    processor->addListener (&host);
    // Same values under a new stamp: the host is notified again, but the held 61 is already in D
    // diatonic, so nothing is struck.
    publisher.restamp();
    EXPECT_TRUE (process ({}).empty());
    EXPECT_EQ (host.changes[2], 1);
    EXPECT_EQ (host.changes[3], 1);
    processor->removeListener (&host);
}

TEST_F (Publication, PublishedScaleMovesHeldNotes)
{
    // Under the default C diatonic, 61 is played as 60.
    process ({ noteOn (0, 5, 61, 70) });
    publisher.publish (2, 1, 0);
    // D diatonic keeps 61, so 60 ends at position 0 and 61 is struck at 1 with the key's velocity.
    EXPECT_EQ (process ({}), (std::vector<Event> { noteOff (0, 5, 60), noteOn (1, 5, 61, 70) }));
}

TEST_F (Publication, ChordChangeRestrikesInChordModeOnly)
{
    setChordMode (true);
    // Mask bit 0 is pitch class C, so the 62 pressed next plays as 60; bit 4 (E) then moves it to
    // 64.
    publisher.publish (0, 1, 1u << 0);
    process ({ noteOn (0, 1, 62, 100) });

    publisher.publish (0, 1, 1u << 4);
    EXPECT_EQ (process ({}), (std::vector<Event> { noteOff (0, 1, 60), noteOn (1, 1, 64, 100) }));

    setChordMode (false); // back to C diatonic: 62 is a scale tone, but a mode change strikes nothing
    EXPECT_TRUE (process ({}).empty());
    publisher.publish (0, 1, 1u << 7);
    // The new stamp strikes again under the scale, and C diatonic keeps 62, so 64 ends and 62
    // sounds.
    EXPECT_EQ (process ({}), (std::vector<Event> { noteOff (0, 1, 64), noteOn (1, 1, 62, 100) }));
    // Releasing the key ends the pitch it is now sounding, 62, and leaves nothing sounding.
    EXPECT_EQ (process ({ noteOff (0, 1, 62) }), (std::vector<Event> { noteOff (0, 1, 62) }));
    EXPECT_EQ (soundingCount(), 0);
}

TEST_F (Publication, ChordMaskWithoutNewStampDoesNotReachTheMapping)
{
    setChordMode (true);
    publisher.publish (0, 1, 1u << 4);
    process ({});
    // The mask changes with no new stamp, so the mask for E still applies and 62 goes to 64.
    publisher.block->chordMask = 1u << 7;
    EXPECT_EQ (process ({ noteOn (0, 1, 62, 100) }), (std::vector<Event> { noteOn (0, 1, 64, 100) }));
}

// A publication that lands between any two of the processor's reads of the block, or after the
// last, is adopted whole at the next block: the stamp that the processor keeps is the one it read
// before the fields, so a later publication always shows as a changed stamp.
TEST_F (Publication, OneLandingBetweenAnyTwoReadsIsAdoptedAtTheNextBlock)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds back the signals that interleave the reads";
#endif
    const auto* view = getSharedState().view;

    publisher.publish (1, 2, 0);
    int reads = 0;
    {
        // With afterAccess 0, this only counts the block's reads so the loop knows how many to
        // try.
        ReadInterleaver counting (view, 0, {});
        process ({});
        reads = counting.getAccesses();
    }
    ASSERT_GE (reads, 4) << "the stamp, the root, the class and the chord mask";

    for (int after = 1; after <= reads; ++after)
    {
        SCOPED_TRACE ("publication after read " + std::to_string (after) + " of " + std::to_string (reads));
        // The block first gets a fresh stamp for 3, 4, so the one that lands mid-read (5, 6) is
        // always a change from it.
        publisher.publish (3, 4, 0);
        {
            ReadInterleaver interleaving (view, after, [this] { publisher.publish (5, 6, 0); });
            process ({});
            // The landing adds no reads of its own, because the publisher writes through its own
            // mapping.
            EXPECT_EQ (interleaving.getAccesses(), reads);
        }

        // The next block must take up 5, 6 whole, wherever the publication landed.
        process ({});
        EXPECT_EQ (rootIndex(), 5);
        EXPECT_EQ (scaleClassIndex(), 6);
    }
}
