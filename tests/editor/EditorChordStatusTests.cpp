// The chord status line and the keyboard picture of the published chord.
#include "EditorTests.h"

#include "ChordRecognizer.h"
#include "../processor/ReadInterleaver.h"

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

namespace
{
class ChordStatusWindow : public EditorHarness
{
};

std::array<int, 12> cDiatonicMap() { return pitchMapOf (0, ScaleUtils::ScaleClass::Diatonic); }
} // namespace

//==============================================================================
namespace
{
struct StatusCase
{
    const char* name;
    int root;
    int scaleClass;
    juce::uint16 mask;
    int chordRoot;
    const char* chordType;
    std::string expected;
};

class ChordStatus : public ChordStatusWindow, public testing::WithParamInterface<StatusCase>
{
};
} // namespace

TEST_P (ChordStatus, NamesThePublishedChord)
{
    const auto& c = GetParam();
    setRoot (c.root);
    setScaleClass (c.scaleClass);
    setChordMode (true);
    auto view = open();

    publisher.publish (c.root, c.scaleClass, c.mask, c.chordRoot, c.chordType);

    EXPECT_EQ (editor->buildChordStatusText().toStdString(), c.expected);

    // The tick sees the new mask and shows the same text.
    editor->timerCallback();
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), c.expected);
}

const std::vector<StatusCase> statusCases{
    { "MaskZero", 0, 1, 0, 4, "7", emDash },
    { "PublishedType", 0, 1, maskOf ({ 9, 0, 1, 4, 7 }), 9, "_13#9-110", "A 13" + sharpSign + "9" },
    { "PublishedTypeForASetTheTableLacks", 0, 1, threeSemitones, 2, "m7b5", "D m7" + flatSign + "5" },
    { "PublishedTypeWithTheRootSpelledByTheScale", 2, 1, dFlatSeventh, 1, "7", "C" + sharpSign + " 7" },
    { "KnownSetRootSpelledByTheScale", 2, 1, dFlatSeventh, 1, "", "C" + sharpSign + " 7" },
    { "KnownSetInAScaleWithoutThatTone", 0, 1, dFlatSeventh, 1, "", "D" + flatSign + " 7" },
    { "UnknownSet", 0, 1, threeSemitones, 0, "", "C (unknown)" },
    { "UnknownSetRootOutsideTheOctave", 0, 1, threeSemitones, 12, "", " (unknown)" },
    { "KnownSetRootOutsideTheOctave", 0, 1, dFlatSeventh, -1, "", " 7" },
    { "OnlyBits12To15", 0, 1, 0xf000, 0, "", "C (unknown)" },
};

INSTANTIATE_TEST_SUITE_P (Cases, ChordStatus, testing::ValuesIn (statusCases), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });

TEST_F (ChordStatusWindow, TheTableNamesTheKnownSetWithItsOwnRootSpelling)
{
    // The status above rewrites this name's root; make sure the table really spells it D-flat.
    EXPECT_EQ (getChordRecognizer().getChordName (1, dFlatSeventh).toStdString(), "D" + flatSign + " 7");
}

TEST_F (ChordStatusWindow, ChordRootOrTypeAloneIsShownAtTheNextTick)
{
    setChordMode (true);
    auto view = open();
    publisher.publish (0, 1, dFlatSeventh, 1, "7");
    editor->timerCallback();
    ASSERT_EQ (view.chordStatusLabel.getText().toStdString(), "D" + flatSign + " 7");

    // The same notes, published anew: the new stamp tells the window.
    publisher.publish (0, 1, dFlatSeventh, 1, "9");
    editor->timerCallback();
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "D" + flatSign + " 9");

    publisher.publish (0, 1, dFlatSeventh, 4, "9");
    editor->timerCallback();
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "E 9");

    // A type text rewritten without a new stamp is not a publication; it shows at the next change.
    const char eleven[] = "11";
    std::memcpy (publisher.block->chordType, eleven, sizeof (eleven));
    editor->timerCallback();
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "E 9");

    setRoot (2); // the selector's handler refreshes the status
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "E 11");
}

//==============================================================================
namespace
{
struct MappingCase
{
    const char* name;
    bool chordMode;
    juce::uint16 mask;
    std::array<int, 12> mapping;
};

class KeyboardMapping : public ChordStatusWindow, public testing::WithParamInterface<MappingCase>
{
};

constexpr std::array<int, 12> identity{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

} // namespace

TEST_P (KeyboardMapping, ShowsTheChordInChordModeAndTheScaleOtherwise)
{
    const auto& c = GetParam();
    setChordMode (c.chordMode);
    auto view = open();
    publisher.publish (0, 1, c.mask, 0, "");
    editor->timerCallback();

    const auto expected = c.mapping == std::array<int, 12>{} ? cDiatonicMap() : c.mapping;
    EXPECT_EQ (view.keyLabels(), labelsFor (expected, "c_diatonic"));

    std::vector<int> unchanged;
    for (int pc = 0; pc < 12; ++pc)
        if (expected[(size_t) pc] == pc)
            unchanged.push_back (pc);
    EXPECT_EQ (view.highlightedKeys(), unchanged);
}

// An all-zero mapping stands for "C diatonic's pitch map".
const std::vector<MappingCase> mappingCases{
    { "ChordModeCEG", true, cMajorTriad, { 0, 0, 0, 4, 4, 4, 7, 7, 7, 7, 0, 0 } },
    { "ChordModeOnlyBits12To15", true, 0xf000, identity },
    { "ChordModeFSharpOnly", true, maskOf ({ 6 }), { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6 } },
    { "ChordModeMaskZero", true, 0, {} },
    { "ScaleModeWithAChord", false, cMajorTriad, {} },
};

INSTANTIATE_TEST_SUITE_P (Cases, KeyboardMapping, testing::ValuesIn (mappingCases), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });

TEST_F (ChordStatusWindow, KeyboardFollowsTheModeSelector)
{
    auto view = open();
    publisher.publish (0, 1, cMajorTriad, 0, "");
    editor->timerCallback();
    EXPECT_EQ (view.keyLabels(), labelsFor (cDiatonicMap(), "c_diatonic"));

    setChordMode (true);
    EXPECT_EQ (view.highlightedKeys(), (std::vector<int>{ 0, 4, 7 }));
    EXPECT_TRUE (view.chordStatusLabel.isVisible());

    setChordMode (false);
    EXPECT_EQ (view.keyLabels(), labelsFor (cDiatonicMap(), "c_diatonic"));
    EXPECT_FALSE (view.chordStatusLabel.isVisible());
}

// A chord that lands between any two of the window's reads of the block in a tick, or after the
// last, is shown at the next tick, even on the same notes as the chord before it.
TEST_F (ChordStatusWindow, AChordLandingBetweenAnyTwoReadsIsShownAtTheNextTick)
{
    setChordMode (true);
    auto view = open();
    const auto* block = getSharedState().view;

    publisher.publish (0, 1, dFlatSeventh, 2, "m7");
    int reads = 0;
    {
        ReadInterleaver counting (block, 0, {});
        editor->timerCallback();
        reads = counting.getAccesses();
    }
    ASSERT_GE (reads, 5) << "the stamp, the chord mask, the chord root and the type text";

    for (int after = 1; after <= reads; ++after)
    {
        SCOPED_TRACE ("publication after read " + std::to_string (after) + " of " + std::to_string (reads));
        publisher.publish (0, 1, dFlatSeventh, 2, "m7");
        {
            ReadInterleaver interleaving (block, after, [this] { publisher.publish (0, 1, dFlatSeventh, 9, "13"); });
            editor->timerCallback();
        }

        editor->timerCallback();
        EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "A 13");
    }
}

//==============================================================================
// Chords published one after the other by another thread while the window's timer ticks: two
// chords on the same notes, with different roots and type texts, the second landing anywhere
// in the tick that the first sets off, so that a status read across both would name a root of
// one and a type of the other. Once a tick has begun after the second, the window shows it.
TEST_F (ChordStatusWindow, AChordPublishedWhileTheStatusIsReadIsShownAtTheNextTick)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int pairs = 1000;
#else
    constexpr int pairs = 5000;
#endif
    const std::array<int, 4> roots { 0, 2, 7, 9 };
    const std::array<const char*, 4> types { "7", "m7", "maj7", "13" };
    const std::array<juce::uint16, 3> masks { cMajorTriad, dFlatSeventh, threeSemitones };

    setChordMode (true);
    auto view = open();

    // Each chord's status, read while nothing else is published.
    std::map<std::pair<int, int>, std::string> statusOf;
    for (size_t r = 0; r < roots.size(); ++r)
        for (size_t t = 0; t < types.size(); ++t)
        {
            publisher.publish (0, 1, cMajorTriad, roots[r], types[t]);
            statusOf[{ (int) r, (int) t }] = editor->buildChordStatusText().toStdString();
        }

    std::atomic<int> pairsPublished { 0 }, pairsChecked { 0 };
    std::mt19937 random (20260216);
    struct Chord
    {
        int root, type;
    };
    std::vector<std::pair<Chord, Chord>> chords;

    for (int pair = 0; pair < pairs; ++pair)
    {
        const Chord first { (int) (random() % 4), (int) (random() % 4) };
        const Chord second { (first.root + 1 + (int) (random() % 3)) % 4, (first.type + 1 + (int) (random() % 3)) % 4 };
        chords.emplace_back (first, second);
    }

    std::thread publishing ([&]
                            {
                                std::mt19937 gaps (7);

                                for (int pair = 0; pair < pairs; ++pair)
                                {
                                    const auto& [first, second] = chords[(size_t) pair];
                                    const auto mask = masks[(size_t) pair % masks.size()];
                                    publisher.publish (0, 1, mask, roots[(size_t) first.root], types[(size_t) first.type]);

                                    // The second lands somewhere in the tick that the first set off.
                                    const auto gap = std::chrono::nanoseconds (gaps() % 100000);
                                    for (const auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < gap;)
                                    {
                                    }

                                    publisher.publish (0, 1, mask, roots[(size_t) second.root], types[(size_t) second.type]);
                                    pairsPublished = pair + 1;

                                    while (pairsChecked.load() <= pair)
                                        std::this_thread::yield();
                                }
                            });

    int missed = 0;
    std::string example;

    while (pairsChecked.load() < pairs)
    {
        const auto published = pairsPublished.load();
        editor->timerCallback();

        if (published > pairsChecked.load())
        {
            // This tick began after the pair was complete.
            const auto& [first, second] = chords[(size_t) published - 1];
            const auto shown = view.chordStatusLabel.getText().toStdString();

            if (shown != statusOf[{ second.root, second.type }])
            {
                ++missed;
                example = shown + " for " + statusOf[{ second.root, second.type }];
            }

            pairsChecked = published;
        }
    }

    publishing.join();

    std::printf ("%d of %d pairs did not show the second chord at the next tick (%s)\n", missed, pairs, example.c_str());
    EXPECT_EQ (missed, 0) << "of " << pairs << " pairs; for example " << example;
}
