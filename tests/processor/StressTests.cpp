// Random traffic of notes, parameter changes and publications, checked after every block
// against a model of the notes the host is holding down.
#include "ParameterLayout.h"
#include "PitchMapTable.h"
#include "ProcessorHarness.h"
#include "ReferenceBlockProcessor.h"
#include "ScaleDatabase.h"

#include <algorithm>
#include <iostream>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace
{
    // When something happened: block, sample position, place among the block's incoming events.
    // Re-strikes take place -1: their note-offs come first at sample 0, their note-ons first at 1.
    struct Moment
    {
        int block = -1, position = 0, order = 0;

        bool operator> (const Moment& other) const
        {
            return std::tie (block, position, order) > std::tie (other.block, other.position, other.order);
        }
    };

    // A key the host holds down: where it sounds, and since when.
    struct HeldInput
    {
        int note, channel;
        int pitch = note;
        Moment struck {};
        int pitchBeforeRestrike = -1; // in a block that strikes it again, the pitch it sounded until then
    };

    using ChannelPitch = std::pair<int, int>;

    // The host's keys and the rules a player expects of them, worked out from the scale, chord
    // and parameters the processor used; and an instrument that plays the processor's output,
    // ending a (channel, pitch) on any note-off and a channel on all-notes-off.
    class StressHarness : public ProcessorHarness
    {
    public:
        void SetUp() override
        {
            ProcessorHarness::SetUp();
            if (HasFatalFailure())
                return;
            maps = std::make_unique<PitchMapTable> (loadScaleDatabase());
            reference = std::make_unique<ReferenceBlockProcessor> (*maps);
        }

        // Plays one block on the processor and on the plain algorithm, which must agree event for
        // event, then follows the keys and the instrument.
        std::vector<Event> play (const std::vector<Event>& input, int numSamples, bool bypassed)
        {
            ++playedBlocks;
            seen.bypassedBlocks += bypassed ? 1 : 0;
            const auto output = process (input, numSamples, bypassed);

            juce::MidiBuffer expected;
            for (const auto& e : input)
                expected.addEvent (e.bytes.data(), (int) e.bytes.size(), e.position);

            if (bypassed)
                reference->processBypassed (expected);
            else
                reference->process (expected, settingsUsed());

            EXPECT_EQ (output, eventsOf (expected)) << "the processor and the plain algorithm differ";

            if (! bypassed)
                strikeAgainWhereTheTargetsChanged();

            // What a full block could not take is as if the host had not sent it.
            const auto& played = reference->playedInLastBlock();
            for (int i = 0; i < (int) input.size(); ++i)
            {
                if (played[(size_t) i])
                    followKeys (input[(size_t) i], { playedBlocks, input[(size_t) i].position, i }, bypassed);
                else
                    ++(input.size() > 2048 ? seen.beyondTheHostsLimit : seen.noteOnsWithoutRoom);
            }

            for (auto& key : tracked)
                key.pitchBeforeRestrike = -1;

            for (const auto& e : output)
                playOnInstrument (e);

            return output;
        }

        // Every key the processor follows is in its list in order, with its output pitch class;
        // nothing sounds that no held key explains; every held key sounds unless another key on
        // its pitch was let go after it was struck; no note struck again is ended where it starts.
        void checkAgainstModel (const std::vector<Event>& input, const std::vector<Event>& output)
        {
            // Within what the client passes to the host; only note endings the host itself sent
            // beyond it can take more.
            const auto incomingNoteEndings = std::count_if (input.begin(), input.end(), [] (const Event& e)
                                                            { return isNoteOff (e) || endsAllNotes (e.bytes); });
            ASSERT_LE ((long) output.size(), std::max (2048L, (long) incomingNoteEndings)) << "more events than the client passes on";

            const auto pairs = processor->getActiveNotePairs();
            ASSERT_EQ (pairs.size(), tracked.size());

            for (size_t i = 0; i < pairs.size(); ++i)
                ASSERT_EQ (pairs[i], std::make_pair (tracked[i].note % 12, tracked[i].pitch % 12)) << "held entry " << i;

            const auto keys = allKeys();
            std::set<ChannelPitch> heldPitches;
            for (const auto& k : keys)
                heldPitches.insert ({ k.channel, k.pitch });

            for (const auto& sound : soundingNow)
                ASSERT_TRUE (heldPitches.count (sound) > 0)
                    << "channel " << sound.first << " pitch " << sound.second << " hangs: no held key sounds there";

            for (const auto& k : keys)
            {
                const ChannelPitch at { k.channel, k.pitch };
                const auto released = lastRelease.find (at);
                ASSERT_TRUE (soundingNow.count (at) > 0 || (released != lastRelease.end() && released->second > k.struck))
                    << "key " << k.note << " on channel " << k.channel << " is held but its pitch " << k.pitch << " is silent";
            }

            // The re-struck note-ons are the first note-ons at sample 1, before the incoming ones.
            const auto isOnAtOne = [] (const Event& e) { return e.position == 1 && (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] != 0; };
            auto restrikes = std::count_if (output.begin(), output.end(), isOnAtOne) - std::count_if (input.begin(), input.end(), isOnAtOne);

            for (size_t i = 0; i < output.size() && restrikes > 0; ++i)
            {
                if (! isOnAtOne (output[i]))
                    continue;
                --restrikes;
                for (auto j = i + 1; j < output.size() && output[j].position == 1; ++j)
                    ASSERT_FALSE (isNoteOff (output[j]) && output[j].bytes[0] % 16 == output[i].bytes[0] % 16 && output[j].bytes[1] == output[i].bytes[1])
                        << "a note struck again is ended at its own sample position";
            }

            ASSERT_LE (soundingCount(), (int) keys.size());
            if (keys.empty())
            {
                ASSERT_EQ (soundingCount(), 0) << "every input note is released, yet output notes still sound";
            }
        }

        std::vector<HeldInput> allKeys() const
        {
            auto keys = tracked;
            keys.insert (keys.end(), untracked.begin(), untracked.end());
            return keys;
        }

        std::vector<Event> releaseEverything() const
        {
            std::vector<Event> offs;
            for (const auto& h : allKeys())
                offs.push_back (noteOff (0, h.channel, h.note));
            return offs;
        }

        // The same, in blocks the client passes on whole.
        std::vector<std::vector<Event>> releaseEverythingInBlocks() const
        {
            std::vector<std::vector<Event>> blocks;
            for (const auto& off : releaseEverything())
            {
                if (blocks.empty() || blocks.back().size() == 2000)
                    blocks.emplace_back();
                blocks.back().push_back (off);
            }
            return blocks;
        }

        // Where a key's note goes under the scale and chord of the last block.
        int mapNoteNow (int note) const { return reference->mapNote (note); }

        static bool isNoteOff (const Event& e)
        {
            const auto kind = e.bytes[0] & 0xf0;
            return e.bytes.size() >= 3 && (kind == 0x80 || (kind == 0x90 && e.bytes[2] == 0));
        }

        // Keys the processor follows, in its order; keys pressed while the host's bypass was on,
        // which sound where they were played.
        std::vector<HeldInput> tracked, untracked;

        // How often the traffic reached what it is meant to test.
        struct
        {
            int bypassedBlocks = 0, allNotesOff = 0, releasesBeforeRestrike = 0;
            int blocksLeavingRetriggersWaiting = 0, mostHeld = 0, beyondTheHostsLimit = 0, noteOnsWithoutRoom = 0;
        } seen;

    private:
        static std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
        {
            std::vector<Event> events;
            for (const auto m : midi)
                events.push_back ({ m.samplePosition, std::vector<juce::uint8> (m.data, m.data + m.numBytes) });
            return events;
        }

        // What the processor used in the block just processed: none of it changes within a block.
        ReferenceBlockProcessor::Settings settingsUsed() const
        {
            const auto value = [this] (const char* id) { return processor->parameters.getParameter (id)->getValue(); };
            return { ParameterScaling::rootIndexFromValue (value (ParamIDs::root)),
                     ParameterScaling::scaleClassIndexFromValue (value (ParamIDs::scaleClass)),
                     processor->getModeIndex() == 1,
                     ParameterScaling::isInterruptOn (value (ParamIDs::interrupt)),
                     publisher.block->chordMask };
        }

        int mapNote (int note) const { return reference->mapNote (note); }

        // Held keys move to their new targets, oldest first, as many as the block struck again;
        // the others keep sounding where they are and move in a following block.
        void strikeAgainWhereTheTargetsChanged()
        {
            const auto used = settingsUsed();
            const auto changed = used.root != root || used.scaleClass != scaleClass || used.chordMask != chordMask;
            root = used.root;
            scaleClass = used.scaleClass;
            chordMask = used.chordMask;

            if (! used.interrupt)
                retriggersWaiting = false;

            if (! used.interrupt || ! (changed || retriggersWaiting))
                return;

            auto struckAgain = reference->retriggersInLastBlock();
            retriggersWaiting = false;

            for (auto& key : tracked)
            {
                const auto target = mapNote (key.note);
                if (target == key.pitch)
                    continue;

                if (struckAgain == 0)
                {
                    retriggersWaiting = true;
                    ++seen.blocksLeavingRetriggersWaiting;
                    break;
                }

                --struckAgain;
                endSound ({ key.channel, key.pitch }, { playedBlocks, 0, -1 });
                key.pitchBeforeRestrike = key.pitch;
                key.pitch = target;
                key.struck = { playedBlocks, 1, -1 };
            }
        }

        void followKeys (const Event& e, Moment at, bool bypassed)
        {
            const auto channel = (e.bytes[0] & 0x0f) + 1;
            const auto note = (int) e.bytes[1];

            if (endsAllNotes (e.bytes))
            {
                ++seen.allNotesOff;
                const auto onChannel = [&] (const HeldInput& k) { return k.channel == channel; };
                tracked.erase (std::remove_if (tracked.begin(), tracked.end(), onChannel), tracked.end());
                untracked.erase (std::remove_if (untracked.begin(), untracked.end(), onChannel), untracked.end());
            }
            else if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] != 0)
            {
                if (bypassed)
                {
                    untracked.push_back ({ note, channel, note, at });
                    return;
                }

                // At the limit the oldest held note is ended just before the new one.
                if ((int) tracked.size() == TonariumAudioProcessor::maxHeldNotes)
                    release (tracked.begin(), at);

                tracked.push_back ({ note, channel, mapNote (note), at });
                seen.mostHeld = std::max (seen.mostHeld, (int) tracked.size());
            }
            else if (isNoteOff (e))
            {
                const auto match = std::find_if (tracked.begin(), tracked.end(), [&] (const HeldInput& k)
                                                 { return k.note == note && k.channel == channel; });
                if (match != tracked.end())
                {
                    release (match, at);
                    return;
                }

                // Unknown to the processor, it passes unchanged.
                endSound ({ channel, note }, at);
                const auto played = std::find_if (untracked.begin(), untracked.end(), [&] (const HeldInput& k)
                                                  { return k.note == note && k.channel == channel; });
                if (played != untracked.end())
                    untracked.erase (played);
            }
        }

        // A key let go before its re-strike sounds ends its old pitch in the re-strike's place.
        void release (std::vector<HeldInput>::iterator key, Moment at)
        {
            if (key->pitchBeforeRestrike >= 0 && at.block == playedBlocks && at.position <= 1)
            {
                endSound ({ key->channel, key->pitchBeforeRestrike }, { playedBlocks, 0, -1 });
                ++seen.releasesBeforeRestrike;
            }
            else
                endSound ({ key->channel, key->pitch }, at);

            tracked.erase (key);
        }

        void endSound (ChannelPitch at, Moment when)
        {
            auto& last = lastRelease[at];
            if (when > last)
                last = when;
        }

        void playOnInstrument (const Event& e)
        {
            const auto channel = (e.bytes[0] & 0x0f) + 1;

            if (endsAllNotes (e.bytes))
            {
                for (auto it = soundingNow.begin(); it != soundingNow.end();)
                    it = it->first == channel ? soundingNow.erase (it) : std::next (it);
            }
            else if (isNoteOff (e))
                soundingNow.erase ({ channel, (int) e.bytes[1] });
            else if ((e.bytes[0] & 0xf0) == 0x90)
                soundingNow.insert ({ channel, (int) e.bytes[1] });
        }

        std::unique_ptr<PitchMapTable> maps;
        std::unique_ptr<ReferenceBlockProcessor> reference;
        int root = -1, scaleClass = -1;
        juce::uint16 chordMask = 0;
        bool retriggersWaiting = false;
        int playedBlocks = 0;
        std::map<ChannelPitch, Moment> lastRelease;
        std::set<ChannelPitch> soundingNow;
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

        // After a change, keys are often let go, and pressed again, right where the re-strikes land.
        std::vector<Event> block (int numSamples, const std::vector<HeldInput>& held, bool afterChange)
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
                    const auto number = chance (0.1) ? (chance (0.5) ? 123 : 120 + below (8)) : below (128); // all-notes-off among them
                    events.push_back ({ position, { status, (juce::uint8) number, (juce::uint8) below (128) } });
                    if ((status & 0xf0) == 0xc0)
                        events.back().bytes.pop_back();
                }
            }

            if (afterChange && ! held.empty() && chance (0.7))
            {
                for (int i = 1 + below (3); --i >= 0;)
                {
                    const auto key = held[(size_t) below ((int) held.size())];
                    const auto position = std::min (below (2), numSamples - 1);
                    events.push_back (noteOff (position, key.channel, key.note, below (128)));
                    if (chance (0.5))
                        events.push_back (noteOn (std::min (position + below (2), numSamples - 1), key.channel, key.note, 1 + below (127)));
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
    bool bypassed = false;

    for (int blockIndex = 0; blockIndex < blocksPerSeed; ++blockIndex)
    {
        const auto changed = traffic.chance (0.1);
        if (changed)
            traffic.change (*this);

        // The host's bypass goes on now and then, for stretches of blocks.
        if (traffic.chance (bypassed ? 0.05 : 0.01))
            bypassed = ! bypassed;

        const auto numSamples = traffic.blockSize();
        // Now and then the host lets go of every key, so the balance is checked at a known silence.
        const auto input = blockIndex % 2000 == 1999 ? releaseEverything() : traffic.block (numSamples, allKeys(), changed);

        const auto output = play (input, numSamples, bypassed);
        checkAgainstModel (input, output);

        if (HasFailure())
            FAIL() << "seed " << seed << ", block " << blockIndex << " of " << numSamples << " samples"
                   << (bypassed ? ", bypassed" : "") << ", input:\n" << describe (input) << "output:\n" << describe (output);
    }

    const auto lastOffs = releaseEverything();
    checkAgainstModel (lastOffs, play (lastOffs, 512, false));
    EXPECT_TRUE (processor->getActiveNotePairs().empty()) << "seed " << seed;
    EXPECT_EQ (soundingCount(), 0) << "seed " << seed;
    EXPECT_GT (seen.bypassedBlocks, 2000) << "seed " << seed;
    EXPECT_GT (seen.allNotesOff, 200) << "seed " << seed;
    EXPECT_GT (seen.releasesBeforeRestrike, 200) << "seed " << seed;
    std::cout << "seed " << std::hex << seed << std::dec << ": " << seen.bypassedBlocks << " blocks bypassed, " << seen.allNotesOff
              << " all-notes-off, " << seen.releasesBeforeRestrike << " keys let go before their re-strike\n";
}

INSTANTIATE_TEST_SUITE_P (Processor, RandomStress, testing::Values (0x5eed0001u, 0x5eed0002u, 0x5eed0003u, 0x5eed0004u));

namespace
{
    // Traffic that holds hundreds or thousands of notes: bursts of note-ons up to the held-note
    // limit and past it, bursts of releases, now and then a block at the client's limit of events
    // or beyond it, and changes that strike every held note again.
    class CrowdedTraffic : public RandomTraffic
    {
    public:
        using RandomTraffic::RandomTraffic;

        std::vector<Event> block (int numSamples, const std::vector<HeldInput>& held, bool afterChange)
        {
            const auto kind = below (20);

            if (kind < 5)
                return sorted (noteOns (numSamples, 100 + below (1100)));

            if (kind < 10 && ! held.empty())
                return sorted (releases (numSamples, held, 50 + below (800)));

            if (kind == 10)
            {
                // Around the client's limit: note-ons (past the held-note limit too), releases and controllers.
                const auto count = 1900 + below (400);
                auto events = noteOns (numSamples, count / 2);
                const auto offs = releases (numSamples, held, count / 3);
                events.insert (events.end(), offs.begin(), offs.end());
                while ((int) events.size() < count)
                    events.push_back (controller (below (numSamples), 1 + below (16), chance (0.02) ? 123 : below (100), below (128)));
                return sorted (events);
            }

            return RandomTraffic::block (numSamples, held, afterChange);
        }

    private:
        std::vector<Event> noteOns (int numSamples, int count)
        {
            std::vector<Event> events;
            for (int i = 0; i < count; ++i)
                events.push_back (noteOn (below (numSamples), channel(), note(), 1 + below (127)));
            return events;
        }

        std::vector<Event> releases (int numSamples, const std::vector<HeldInput>& held, int count)
        {
            std::vector<Event> events;
            for (int i = 0; i < count && ! held.empty(); ++i)
            {
                const auto& key = held[(size_t) below ((int) held.size())];
                events.push_back (noteOff (below (numSamples), key.channel, key.note, below (128)));
            }
            return events;
        }

        static std::vector<Event> sorted (std::vector<Event> events)
        {
            std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.position < b.position; });
            return events;
        }
    };

    constexpr int crowdedBlocksPerSeed = 1500;
}

class CrowdedStress : public StressHarness, public testing::WithParamInterface<std::uint32_t> {};

TEST_P (CrowdedStress, EveryHeldNoteIsStruckAgainWithinTheLimitAndNothingHangs)
{
    const auto seed = GetParam();
    CrowdedTraffic traffic (seed);
    setInterrupt (true);
    bool bypassed = false;
    int blocksAtTheLimit = 0, blocksWithManyHeld = 0;

    for (int blockIndex = 0; blockIndex < crowdedBlocksPerSeed; ++blockIndex)
    {
        // Changes come often, and with thousands held each strikes most of them again.
        const auto changed = traffic.chance (0.2);
        if (changed)
            traffic.change (*this);

        if (traffic.chance (bypassed ? 0.1 : 0.02))
            bypassed = ! bypassed;

        const auto numSamples = traffic.blockSize();
        const auto releasingAll = blockIndex % 300 == 299;
        const auto inputs = releasingAll ? releaseEverythingInBlocks() : std::vector<std::vector<Event>> { traffic.block (numSamples, allKeys(), changed) };

        for (const auto& input : inputs)
        {
            blocksAtTheLimit += input.size() > 1800 ? 1 : 0;
            blocksWithManyHeld += tracked.size() > 3000 ? 1 : 0;

            const auto output = play (input, numSamples, bypassed);
            checkAgainstModel (input, output);

            if (HasFailure())
                FAIL() << "seed " << seed << ", block " << blockIndex << " of " << numSamples << " samples"
                       << (bypassed ? ", bypassed" : "") << ", " << input.size() << " events in, " << output.size() << " out";
        }
    }

    for (const auto& offs : releaseEverythingInBlocks())
        checkAgainstModel (offs, play (offs, 512, false));

    EXPECT_TRUE (processor->getActiveNotePairs().empty()) << "seed " << seed;
    EXPECT_EQ (soundingCount(), 0) << "seed " << seed;
    EXPECT_EQ (seen.mostHeld, TonariumAudioProcessor::maxHeldNotes) << "seed " << seed;
    EXPECT_GT (blocksWithManyHeld, 200) << "seed " << seed;
    EXPECT_GT (blocksAtTheLimit, 40) << "seed " << seed;
    EXPECT_GT (seen.blocksLeavingRetriggersWaiting, 40) << "seed " << seed;
    EXPECT_GT (seen.beyondTheHostsLimit, 0) << "seed " << seed;
    EXPECT_GT (seen.noteOnsWithoutRoom, 0) << "seed " << seed;
    std::cout << "seed " << std::hex << seed << std::dec << ": " << blocksWithManyHeld << " blocks with more than 3,000 held, "
              << blocksAtTheLimit << " blocks of more than 1,800 events, " << seen.blocksLeavingRetriggersWaiting
              << " leaving held notes to strike again in a following block, " << seen.noteOnsWithoutRoom
              << " note-ons at the held-note limit without room, " << seen.beyondTheHostsLimit << " events left out of host blocks beyond the limit, "
              << seen.bypassedBlocks << " bypassed, " << seen.allNotesOff << " all-notes-off, "
              << seen.releasesBeforeRestrike << " keys let go before their re-trigger\n";
}

INSTANTIATE_TEST_SUITE_P (Processor, CrowdedStress, testing::Values (0xc20d0001u, 0xc20d0002u, 0xc20d0003u, 0xc20d0004u));

using HeldNoteCapacity = StressHarness;
static_assert (ReferenceBlockProcessor::maxHeldNotes == TonariumAudioProcessor::maxHeldNotes);

TEST_F (HeldNoteCapacity, ANoteOnBeyondItEndsTheOldestHeldNoteFirst)
{
    // Every (channel, note) twice and then some, in blocks the client passes on whole: the last
    // note-ons find every slot taken.
    const auto total = TonariumAudioProcessor::maxHeldNotes + 100;
    constexpr int perBlock = 2000;
    std::vector<Event> sentOns;
    int evicted = 0;

    for (int first = 0; first < total; first += perBlock)
    {
        std::vector<Event> ons;
        for (int i = first; i < std::min (total, first + perBlock); ++i)
            ons.push_back (noteOn ((i - first) / 4, 1 + (i / 128) % 16, i % 128, 1 + i % 127));

        // Root C, class diatonic: the oldest notes sound where the output of their own note-on put them.
        const auto output = play (ons, 512, false);
        checkAgainstModel (ons, output);

        for (size_t i = 0; i < output.size(); ++i)
        {
            const auto& e = output[i];
            if (isNoteOff (e))
            {
                // The oldest held note's note-off, at the position of the note-on that follows it.
                const auto& oldest = sentOns[(size_t) evicted++];
                ASSERT_LT (i + 1, output.size());
                EXPECT_EQ (e, noteOff (output[i + 1].position, oldest.bytes[0] - 0x90 + 1, oldest.bytes[1]));
            }
            else
            {
                sentOns.push_back (e);
            }
        }
    }

    EXPECT_EQ (sentOns.size(), (size_t) total) << "every note-on is sent";
    EXPECT_EQ (evicted, 100);

    // Every held note is struck again: as many in each block as it can send, oldest first, the
    // others sounding where they were until their turn.
    std::vector<int> pitchesBefore;
    for (const auto& key : tracked)
        pitchesBefore.push_back (key.pitch);

    setRoot (6);
    auto waiting = -1;
    for (int block = 0; block < 5; ++block)
    {
        const auto output = play ({}, 512, false);
        checkAgainstModel ({}, output);
        EXPECT_EQ (soundingCount(), TonariumAudioProcessor::maxHeldNotes);

        int stillToMove = 0;
        for (size_t i = 0; i < tracked.size(); ++i)
            stillToMove += tracked[i].pitch != mapNoteNow (tracked[i].note) ? 1 : 0;

        const auto struck = (int) output.size() / 2;
        EXPECT_EQ (struck, waiting < 0 ? std::min (1024, struck + stillToMove) : std::min (1024, waiting)) << "block " << block;
        waiting = stillToMove;
    }
    EXPECT_EQ (waiting, 0);

    int moved = 0;
    for (size_t i = 0; i < tracked.size(); ++i)
        moved += tracked[i].pitch != pitchesBefore[i] ? 1 : 0;
    EXPECT_GT (moved, 3 * 1024) << "the held notes take four blocks to strike again";

    for (const auto& offs : releaseEverythingInBlocks())
        checkAgainstModel (offs, play (offs, 512, false));

    EXPECT_TRUE (tracked.empty());
    EXPECT_EQ (soundingCount(), 0);
}
