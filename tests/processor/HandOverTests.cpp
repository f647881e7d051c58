// The held notes cross from the audio thread to the window's timer. One thread plays the audio
// thread; another polls getActiveNotePairs as the window does and checks that every snapshot is
// one the audio thread actually published. Built with ThreadSanitizer, it also proves the
// hand-over free of data races.
#include "PitchMapTable.h"
#include "ProcessorHarness.h"
#include "ScaleDatabase.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <sstream>
#include <thread>

namespace
{
    // The notes are pressed in a fixed sequence and released oldest first, so the held list is
    // always a run of consecutive entries of the sequence: consecutive pitch classes, each moved
    // by the map of one root. Within any run of `maxHeld` entries no note repeats on its channel.
    constexpr int maxHeld = 64;
    constexpr int diatonic = 1;

    int sequenceNote (int index) { return 36 + index % maxHeld; }
    int sequenceChannel (int index) { return 1 + (index / maxHeld) % 16; }

    struct SnapshotCheck
    {
        const PitchMapTable& maps;

        // Empty when the snapshot could have been published, else what is wrong with it.
        std::string problemWith (const std::vector<std::pair<int, int>>& pairs) const
        {
            if (pairs.size() > (size_t) maxHeld)
                return "more pairs than were ever held";

            for (size_t i = 1; i < pairs.size(); ++i)
                if (pairs[i].first != (pairs[i - 1].first + 1) % 12)
                    return "input pitch classes are not a run of held notes";

            for (int root = 0; root < 12; ++root)
            {
                const auto& map = maps.get (root, diatonic);
                if (std::all_of (pairs.begin(), pairs.end(), [&] (auto p) { return map[(size_t) p.first] == p.second; }))
                    return {};
            }

            return "output pitch classes follow no single scale";
        }
    };

    std::string describe (const std::vector<std::pair<int, int>>& pairs)
    {
        std::ostringstream os;
        for (const auto& p : pairs)
            os << " (" << p.first << "," << p.second << ")";
        return os.str();
    }
}

using HandOver = ProcessorHarness;

TEST_F (HandOver, EverySnapshotIsOneThatWasPublished)
{
    constexpr std::uint32_t seed = 0x4a4d0001u;
    constexpr int numBlocks = 100000;

    const PitchMapTable maps (loadScaleDatabase());
    const SnapshotCheck check { maps };
    setInterrupt (true);
    setScaleClass (diatonic);

    std::atomic<bool> audioDone { false }, pollerHasEnough { false };
    std::string audioProblem;

    std::thread audioThread ([&]
    {
        std::mt19937 random (seed);
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);
        int oldest = 0, next = 0, root = 0;
        bool growing = true;

        // At least numBlocks, and on a busy machine more, until the poller has seen enough
        // (within a generous time limit, after which the coverage checks below report it).
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        for (int block = 0; audioProblem.empty()
                            && (block < numBlocks || (! pollerHasEnough && juce::Time::getMillisecondCounter() < deadline));
             ++block)
        {
            // The host moves ROOT now and then; every held note is struck again on the new scale.
            if (block % 37 == 0)
            {
                root = (root + 5) % 12;
                processor->parameters.getParameter (ParamIDs::root)->setValueNotifyingHost ((float) root / 11.0f);
            }

            midi.clear();
            for (int n = 1 + (int) (random() % 8); --n >= 0;)
            {
                if (growing && next - oldest < maxHeld)
                {
                    const auto e = noteOn (0, sequenceChannel (next), sequenceNote (next), 100);
                    midi.addEvent (e.bytes.data(), 3, e.position);
                    ++next;
                }
                else if (! growing && oldest < next)
                {
                    const auto e = noteOff (0, sequenceChannel (oldest), sequenceNote (oldest));
                    midi.addEvent (e.bytes.data(), 3, e.position);
                    ++oldest;
                }
                else
                {
                    growing = ! growing;
                }
            }

            processor->processBlock (audio, midi);

            // Seen from the audio thread itself, the snapshot is exactly the held run.
            const auto pairs = processor->getActiveNotePairs();
            const auto& map = maps.get (root, diatonic);
            auto exact = pairs.size() == (size_t) (next - oldest);
            for (size_t i = 0; exact && i < pairs.size(); ++i)
            {
                const auto pitchClass = sequenceNote (oldest + (int) i) % 12;
                exact = pairs[i] == std::make_pair (pitchClass, map[(size_t) pitchClass]);
            }
            if (! exact)
                audioProblem = "block " + std::to_string (block) + ":" + describe (pairs);
        }

        audioDone = true;
    });

    // The window's side: poll as fast as possible while the audio thread runs.
    int snapshots = 0, nonEmpty = 0, sizesSeen = 0;
    std::vector<bool> seenSize (maxHeld + 1);
    std::string pollProblem;

    while (! audioDone && pollProblem.empty())
    {
        const auto pairs = processor->getActiveNotePairs();
        juce::ignoreUnused (processor->parameters.getParameter (ParamIDs::root)->getValue());
        ++snapshots;
        nonEmpty += pairs.empty() ? 0 : 1;

        if (const auto problem = check.problemWith (pairs); ! problem.empty())
            pollProblem = problem + ":" + describe (pairs);
        else if (! seenSize[pairs.size()])
        {
            seenSize[pairs.size()] = true;
            ++sizesSeen;
        }

        if (nonEmpty > 100 && sizesSeen > 16)
            pollerHasEnough = true;
    }

    audioThread.join();

    SCOPED_TRACE (testing::Message() << "seed " << seed);
    EXPECT_EQ (audioProblem, "");
    EXPECT_EQ (pollProblem, "");
    EXPECT_GT (nonEmpty, 100) << "the poller barely overlapped the audio thread: " << snapshots << " snapshots";
    EXPECT_GT (sizesSeen, 16) << "the poller saw too few different held lists";
}
