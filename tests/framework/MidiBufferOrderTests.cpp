// The framework's MidiBuffer, as we patch it to append events that arrive in time order
// without a scan, keeps exactly the order it always had: a new event goes after every
// event whose time is at or before its own. Checked event for event against a plain list
// kept by that rule, over random sequences mixed with every other way of changing a buffer.

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
struct Event
{
    int time;
    std::vector<juce::uint8> bytes;

    bool operator== (const Event& other) const { return time == other.time && bytes == other.bytes; }
};

using Events = std::vector<Event>;

void addByTheRule (Events& events, const Event& e)
{
    const auto after = std::upper_bound (events.begin(), events.end(), e.time,
                                         [] (int t, const Event& existing) { return t < existing.time; });
    events.insert (after, e);
}

Events eventsOf (const juce::MidiBuffer& buffer)
{
    Events events;

    for (const auto metadata : buffer)
        events.push_back ({ metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });

    return events;
}

// One buffer under test and the list the ordering rule says it must hold.
struct Pair
{
    juce::MidiBuffer buffer;
    Events expected;

    int lastTime() const { return expected.empty() ? 0 : expected.back().time; }
};

// The raw bytes are the buffer's own: nothing outside it, in the framework or in this project, can
// change them under the position of the last event it remembers, so the member functions exercised
// below are every way a buffer changes.
template <typename Buffer, typename = void>
constexpr bool rawDataIsReachable = false;

template <typename Buffer>
constexpr bool rawDataIsReachable<Buffer, std::void_t<decltype (std::declval<Buffer&>().data)>> = true;

static_assert (! rawDataIsReachable<juce::MidiBuffer>, "MidiBuffer's data must stay private to it");

using Rng = std::mt19937;

int between (Rng& rng, int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); }

// Messages of different lengths, so the records in the buffer differ in size.
std::vector<juce::uint8> randomMessage (Rng& rng)
{
    switch (between (rng, 0, 4))
    {
        case 0:  return { (juce::uint8) (0x90 | between (rng, 0, 15)), (juce::uint8) between (rng, 0, 127), (juce::uint8) between (rng, 1, 127) };
        case 1:  return { (juce::uint8) (0x80 | between (rng, 0, 15)), (juce::uint8) between (rng, 0, 127), (juce::uint8) between (rng, 0, 127) };
        case 2:  return { (juce::uint8) (0xc0 | between (rng, 0, 15)), (juce::uint8) between (rng, 0, 127) };
        case 3:  return { 0xf8 };
        default:
        {
            std::vector<juce::uint8> sysex { 0xf0 };

            for (auto n = between (rng, 0, 40); --n >= 0;)
                sysex.push_back ((juce::uint8) between (rng, 0, 127));

            sysex.push_back (0xf7);
            return sysex;
        }
    }
}

struct TimingCase
{
    std::string name;
    std::function<int (Rng&, int lastTime)> nextTime;
};

void PrintTo (const TimingCase& c, std::ostream* os) { *os << c.name; }

const std::vector<TimingCase> timingCases {
    { "InOrder", [] (Rng& rng, int last) { return last + between (rng, 0, 3); } },
    { "OutOfOrder", [] (Rng& rng, int) { return between (rng, -4, 600); } },
    { "EqualTimes", [] (Rng& rng, int) { return between (rng, 0, 2); } },
    { "MostlyInOrder", [] (Rng& rng, int last) { return between (rng, 0, 9) < 8 ? last + between (rng, 0, 2) : between (rng, -4, std::max (-4, last + 1)); } },
};

class MidiBufferOrder : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P (MidiBufferOrder, KeepsTheOrderOfTheRuleThroughEveryChange)
{
    const auto& timing = GetParam();

    for (std::uint32_t seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        Rng rng (seed);
        Pair pairs[2];

        auto add = [&] (Pair& p)
        {
            const Event e { timing.nextTime (rng, p.lastTime()), randomMessage (rng) };
            EXPECT_TRUE (p.buffer.addEvent (e.bytes.data(), (int) e.bytes.size(), e.time));
            addByTheRule (p.expected, e);
        };

        for (int step = 0; step < 600; ++step)
        {
            const auto which = between (rng, 0, 1);
            auto& p = pairs[which];
            auto& other = pairs[1 - which];
            const auto choice = between (rng, 0, 99);
            std::string what;

            if (choice < 70)
            {
                what = "addEvent";
                add (p);
            }
            else if (choice < 73)
            {
                what = "clear";
                p.buffer.clear();
                p.expected.clear();
            }
            else if (choice < 79)
            {
                what = "clear range";
                const auto start = between (rng, -2, std::max (-2, p.lastTime() + 2));
                const auto num = between (rng, -1, 40);
                p.buffer.clear (start, num);
                p.expected.erase (std::remove_if (p.expected.begin(), p.expected.end(),
                                                  [&] (const Event& e) { return start <= e.time && e.time < start + num; }),
                                  p.expected.end());
            }
            else if (choice < 85)
            {
                what = "addEvents";
                const auto start = between (rng, -2, 300);
                const auto num = between (rng, -1, 300);
                const auto delta = between (rng, -20, 40);
                p.buffer.addEvents (other.buffer, start, num, delta);

                for (const auto& e : other.expected)
                    if (e.time >= start && (num < 0 || e.time < start + num))
                        addByTheRule (p.expected, { e.time + delta, e.bytes });
            }
            else if (choice < 90)
            {
                what = "swapWith";
                p.buffer.swapWith (other.buffer);
                std::swap (p.expected, other.expected);
            }
            else if (choice < 93)
            {
                what = "copy";
                p.buffer = other.buffer;
                p.expected = other.expected;
            }
            else if (choice < 95)
            {
                what = "move";
                juce::MidiBuffer moved (std::move (other.buffer));
                p.buffer = std::move (moved);
                p.expected = other.expected;
                other.expected.clear();

                // A buffer moved from is left empty, and goes on from there cleared or not.
                if (between (rng, 0, 1) == 0)
                    other.buffer.clear();
            }
            else
            {
                what = "ensureSize";
                p.buffer.ensureSize ((size_t) between (rng, 0, 4096));
            }

            ASSERT_EQ (eventsOf (p.buffer), p.expected) << "after " << what << " at step " << step;
            ASSERT_EQ (eventsOf (other.buffer), other.expected) << "after " << what << " at step " << step;
            ASSERT_EQ (p.buffer.getNumEvents(), (int) p.expected.size());
            ASSERT_EQ (p.buffer.getLastEventTime(), p.lastTime());
        }
    }
}

INSTANTIATE_TEST_SUITE_P (MidiBuffer, MidiBufferOrder, ::testing::ValuesIn (timingCases),
                          [] (const auto& testInfo) { return testInfo.param.name; });

// A long run of events in time order, then one out of place: it still lands after every event
// at or before its time, and appending in order carries on after it.
TEST (MidiBufferOrder, PlacesAnEarlierEventAmongThoseAppendedInOrder)
{
    juce::MidiBuffer buffer;
    Events expected;
    const juce::uint8 noteOn[] { 0x90, 60, 100 };

    auto add = [&] (int time, juce::uint8 note)
    {
        const Event e { time, { noteOn[0], note, noteOn[2] } };
        buffer.addEvent (e.bytes.data(), 3, time);
        addByTheRule (expected, e);
    };

    for (int i = 0; i < 256; ++i)
        add (i * 2, (juce::uint8) (i % 128));

    add (100, 1);
    add (0, 2);
    add (510, 3);
    add (511, 4);

    EXPECT_EQ (eventsOf (buffer), expected);
    EXPECT_EQ (buffer.getLastEventTime(), 511);
}
} // namespace
