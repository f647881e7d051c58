// Random traffic of notes, parameter changes and publications, checked after every block
// against a model of the notes the host is holding down.
#include "ProcessorHarness.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace
{
    struct HeldInput
    {
        int note, channel;
    };

    // The harness starts every suite from a fresh block; in one process that may happen only once,
    // since the processor keeps its first mapping of the block for good.
    class StressHarness : public ProcessorHarness
    {
    public:
        // Applies one block's events to the model the way the host sees its own keys:
        // a note-on adds a held note (while the processor has room), a note-off ends the first match.
        void updateModel (const std::vector<Event>& input)
        {
            for (const auto& e : input)
            {
                const auto kind = e.bytes[0] & 0xf0;
                const auto channel = (e.bytes[0] & 0x0f) + 1;
                const auto note = (int) e.bytes[1];

                if (kind == 0x90 && e.bytes[2] != 0)
                {
                    if ((int) held.size() < TonariumAudioProcessor::maxHeldNotes)
                        held.push_back ({ note, channel });
                }
                else if (kind == 0x80 || kind == 0x90)
                {
                    const auto match = std::find_if (held.begin(), held.end(), [&] (const HeldInput& h)
                                                     { return h.note == note && h.channel == channel; });
                    if (match != held.end())
                        held.erase (match);
                }
            }
        }

        // The held list is exactly the model's notes in order, and nothing sounds that no held note explains.
        void checkAgainstModel()
        {
            const auto pairs = processor->getActiveNotePairs();
            ASSERT_EQ (pairs.size(), held.size());

            for (size_t i = 0; i < pairs.size(); ++i)
            {
                ASSERT_EQ (pairs[i].first, held[i].note % 12) << "held entry " << i;
                ASSERT_TRUE (pairs[i].second >= 0 && pairs[i].second < 12) << "held entry " << i;
            }

            ASSERT_LE (soundingCount(), (int) held.size());
            if (held.empty())
            {
                ASSERT_EQ (soundingCount(), 0) << "every input note is released, yet output notes still sound";
            }
        }

        std::vector<Event> releaseEverything()
        {
            std::vector<Event> offs;
            for (const auto& h : held)
                offs.push_back (noteOff (0, h.channel, h.note));
            return offs;
        }

        std::vector<HeldInput> held;
    };

    std::string describe (const std::vector<Event>& events)
    {
        std::ostringstream os;
        for (const auto& e : events)
        {
            PrintTo (e, &os);
            os << "\n";
        }
        return os.str();
    }

    class RandomTraffic
    {
    public:
        explicit RandomTraffic (std::uint32_t seed) : random (seed) {}

        int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }
        bool chance (double p) { return std::bernoulli_distribution (p) (random); }

        int blockSize()
        {
            if (chance (0.15))
                return 1;
            return chance (0.3) ? 512 : 1 + below (1024);
        }

        int note()
        {
            if (chance (0.2)) // near the ends, where moved notes fold back into range
                return chance (0.5) ? below (7) : 121 + below (7);
            if (chance (0.3)) // a narrow range, so the same note is often held twice
                return 58 + below (9);
            return below (128);
        }

        int channel() { return chance (0.5) ? 1 + below (2) : 1 + below (16); }

        std::vector<Event> block (int numSamples, const std::vector<HeldInput>& held)
        {
            std::vector<Event> events;
            const auto count = chance (0.3) ? 0 : 1 + below (chance (0.1) ? 40 : 8);
            const auto noteOnShare = held.size() > 48 ? 0.3 : 0.55;

            for (int i = 0; i < count; ++i)
            {
                const auto position = chance (0.25) ? 0 : (chance (0.15) ? std::min (1, numSamples - 1) : below (numSamples));

                if (chance (noteOnShare))
                {
                    const auto velocity = chance (0.05) ? 0 : below (128);
                    events.push_back (noteOn (position, channel(), note(), velocity));
                }
                else if (chance (0.85))
                {
                    auto on = HeldInput { note(), channel() };
                    if (! held.empty() && chance (0.8))
                        on = held[(size_t) below ((int) held.size())];

                    events.push_back (chance (0.2) ? noteOn (position, on.channel, on.note, 0)
                                                   : noteOff (position, on.channel, on.note, below (128)));
                }
                else
                {
                    const auto status = (juce::uint8) (0xa0 + 0x10 * below (3) + below (16)); // aftertouch, controller, program
                    const auto controller = chance (0.3) ? 123 : below (128);                  // all notes off among them
                    events.push_back ({ position, { status, (juce::uint8) controller, (juce::uint8) below (128) } });
                    if ((status & 0xf0) == 0xc0)
                        events.back().bytes.pop_back();
                }
            }

            // The host's buffer is ordered by position; events at one position keep their order.
            std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.position < b.position; });
            return events;
        }

        // Between blocks, the host or the publishing program may change something.
        void change (StressHarness& harness)
        {
            switch (below (7))
            {
                case 0: harness.setRoot (below (12)); break;
                case 1: harness.setScaleClass (below (7)); break;
                case 2: harness.set (chance (0.5) ? ParamIDs::root : ParamIDs::scaleClass, std::uniform_real_distribution<float> (0.0f, 1.0f) (random)); break;
                case 3: harness.setChordMode (chance (0.5)); break;
                case 4: harness.setInterrupt (chance (0.8)); break;
                case 5: harness.publisher.restamp(); break;
                default:
                {
                    const auto mask = chance (0.2) ? 0 : (chance (0.1) ? 0x1000 << below (4) : below (0x10000));
                    harness.publisher.publish (below (16) - 2, below (9) - 1, (juce::uint16) mask);
                    break;
                }
            }
        }

        std::mt19937 random;
    };

    constexpr int blocksPerSeed = 30000;
}

class RandomStress : public StressHarness, public testing::WithParamInterface<std::uint32_t> {};

TEST_P (RandomStress, HeldNotesFollowTheInputAndNothingHangs)
{
    const auto seed = GetParam();
    RandomTraffic traffic (seed);
    setInterrupt (true);

    for (int blockIndex = 0; blockIndex < blocksPerSeed; ++blockIndex)
    {
        if (traffic.chance (0.1))
            traffic.change (*this);

        const auto numSamples = traffic.blockSize();
        // Now and then the host lets go of every key, so the balance is checked at a known silence.
        const auto input = blockIndex % 2000 == 1999 ? releaseEverything() : traffic.block (numSamples, held);

        process (input, numSamples);
        updateModel (input);
        checkAgainstModel();

        if (HasFailure())
            FAIL() << "seed " << seed << ", block " << blockIndex << " of " << numSamples << " samples, input:\n"
                   << describe (input);
    }

    const auto lastOffs = releaseEverything();
    process (lastOffs);
    updateModel (lastOffs);
    checkAgainstModel();
    EXPECT_TRUE (processor->getActiveNotePairs().empty()) << "seed " << seed;
    EXPECT_EQ (soundingCount(), 0) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P (Processor, RandomStress, testing::Values (0x5eed0001u, 0x5eed0002u, 0x5eed0003u, 0x5eed0004u));

using HeldNoteCapacity = StressHarness;

TEST_F (HeldNoteCapacity, NoteOnsBeyondItAreNotSentAndEveryNoteEnds)
{
    // Every (channel, note) twice and then some: the last note-ons find no room.
    const auto total = TonariumAudioProcessor::maxHeldNotes + 100;
    std::vector<Event> ons, offs;
    for (int i = 0; i < total; ++i)
    {
        ons.push_back (noteOn (i / 16, 1 + (i / 128) % 16, i % 128, 1 + i % 127));
        offs.push_back (noteOff (i / 16, 1 + (i / 128) % 16, i % 128));
    }

    int sentOns = 0;
    for (const auto& e : process (ons))
        sentOns += (e.bytes[0] & 0xf0) == 0x90 ? 1 : 0;
    updateModel (ons);
    EXPECT_EQ (sentOns, TonariumAudioProcessor::maxHeldNotes);
    checkAgainstModel();

    setRoot (5); // every held note is struck again
    process ({});
    checkAgainstModel();
    EXPECT_EQ (soundingCount(), TonariumAudioProcessor::maxHeldNotes);

    process (offs);
    updateModel (offs);
    checkAgainstModel();
    EXPECT_TRUE (held.empty());
}
