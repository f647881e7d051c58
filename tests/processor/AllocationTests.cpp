// Counts every trip to the heap that processBlock makes on the audio thread. This executable
// replaces the global operator new and delete, and also malloc, calloc and realloc, because JUCE's
// containers (MidiBuffer among them) go to malloc directly.
#include "ProcessorHarness.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define TONELATCH_COUNTS_ALLOCATIONS 0
#else
    #define TONELATCH_COUNTS_ALLOCATIONS 1
#endif

namespace
{
    // Only the thread that sets the flag is counted, and only while it is set.
    thread_local bool countingThisThread = false;
    std::atomic<long> operatorNewCalls { 0 };
    std::atomic<long> mallocCalls { 0 };
}

#if TONELATCH_COUNTS_ALLOCATIONS
namespace
{
    void countIf (std::atomic<long>& counter) noexcept
    {
        if (countingThisThread)
            counter.fetch_add (1, std::memory_order_relaxed);
    }
}

extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void __libc_free (void*) noexcept;

    void* malloc (std::size_t size) noexcept
    {
        countIf (mallocCalls);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countIf (mallocCalls);
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, std::size_t size) noexcept
    {
        countIf (mallocCalls);
        return __libc_realloc (block, size);
    }
}

namespace
{
    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        countIf (operatorNewCalls);
        const auto bytes = size == 0 ? 1 : size;
        if (auto* block = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, bytes) : __libc_malloc (bytes))
            return block;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocate (size, (std::size_t) alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocate (size, (std::size_t) alignment); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
void operator delete (void* block) noexcept { __libc_free (block); }
void operator delete[] (void* block) noexcept { __libc_free (block); }
void operator delete (void* block, std::size_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::size_t) noexcept { __libc_free (block); }
void operator delete (void* block, std::align_val_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::align_val_t) noexcept { __libc_free (block); }
void operator delete (void* block, std::size_t, std::align_val_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept { __libc_free (block); }
#endif

namespace
{
    struct HeapCalls
    {
        long operatorNew = 0, mallocFamily = 0;
        int blocks = 0;

        long total() const { return operatorNew + mallocFamily; }
    };

    std::ostream& operator<< (std::ostream& os, const HeapCalls& calls)
    {
        return os << calls.operatorNew << " operator new and " << calls.mallocFamily << " malloc/calloc/realloc calls in "
                  << calls.blocks << " blocks";
    }

    // What each kind of block cost, so a failure says which kind allocates. Blocks that strike
    // held notes again are counted also under the change that caused it.
    struct Tally
    {
        HeapCalls steady, adopting, scaleChanging, modeChanging, restriking, bypassed, allNotesOff, releasedAtRestrike;
    };

    // Audio and MIDI buffers kept for the life of the test, as a host keeps them: the MIDI buffer
    // is sized as JUCE's VST3 client sizes it and refilled in place for every block.
    class HostLikeBlocks
    {
    public:
        HostLikeBlocks() { midi.ensureSize (2048); }

        void fill (const std::vector<Event>& events)
        {
            midi.clear();
            for (const auto& e : events)
                midi.addEvent (e.bytes.data(), (int) e.bytes.size(), e.position);
        }

        HeapCalls process (TonariumAudioProcessor& processor, bool bypassed = false)
        {
            const auto newBefore = operatorNewCalls.load(), mallocBefore = mallocCalls.load();
            countingThisThread = true;
            if (bypassed)
                processor.processBlockBypassed (audio, midi);
            else
                processor.processBlock (audio, midi);
            countingThisThread = false;
            return { operatorNewCalls.load() - newBefore, mallocCalls.load() - mallocBefore, 1 };
        }

        juce::AudioBuffer<float> audio { 2, 512 };
        juce::MidiBuffer midi;
    };

    void add (HeapCalls& into, const HeapCalls& calls)
    {
        into.operatorNew += calls.operatorNew;
        into.mallocFamily += calls.mallocFamily;
        into.blocks += calls.blocks;
    }

    bool isNoteOn (const juce::uint8* bytes) { return (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0; }

    int countNoteOns (const std::vector<Event>& events)
    {
        return (int) std::count_if (events.begin(), events.end(), [] (const Event& e) { return isNoteOn (e.bytes.data()); });
    }

    int countNoteOns (const juce::MidiBuffer& midi)
    {
        int count = 0;
        for (const auto metadata : midi)
            count += isNoteOn (metadata.data) ? 1 : 0;
        return count;
    }

    class AllocationHarness : public ProcessorHarness
    {
    public:
        void SetUp() override
        {
            if (! TONELATCH_COUNTS_ALLOCATIONS)
                GTEST_SKIP() << "a sanitizer owns the allocator in this build";
            ProcessorHarness::SetUp();
        }
    };
}

using Allocation = AllocationHarness;

TEST_F (Allocation, CountingSeesTheHeap)
{
    // The counter itself must notice what it is meant to catch, by both routes into the heap.
    HostLikeBlocks host;
    std::vector<Event> many;
    for (int i = 0; i < 400; ++i)
        many.push_back (noteOn (i, 1, 60, 0)); // velocity-0 note-ons: 3,600 bytes, more than the buffer holds

    const auto newBefore = operatorNewCalls.load(), mallocBefore = mallocCalls.load();
    countingThisThread = true;
    auto vector = std::make_unique<std::vector<int>> (10);
    host.fill (many);
    countingThisThread = false;

    EXPECT_GE (operatorNewCalls.load() - newBefore, 2);
    EXPECT_GE (mallocCalls.load() - mallocBefore, 1);
}

TEST_F (Allocation, ProcessBlockNeverTouchesTheHeap)
{
    constexpr std::uint32_t seed = 0xa110c8edu;
    std::mt19937 random (seed);
    const auto below = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };
    const auto chance = [&] (double p) { return std::bernoulli_distribution (p) (random); };

    HostLikeBlocks host;
    Tally tally;
    std::vector<std::pair<int, int>> held; // (channel, note) the host is holding down
    bool bypassed = false;
    setInterrupt (true);

    // A thread of its own plays the audio thread; the parameter changes and publications happen
    // on it between blocks, as the host and the publishing program would make them.
    std::thread audioThread ([&]
    {
        for (int blockIndex = 0; blockIndex < 30000; ++blockIndex)
        {
            auto* kind = &tally.steady;

            if (chance (0.05))
            {
                publisher.publish (below (12), below (7), (juce::uint16) (chance (0.3) ? 0 : below (0x1000)));
                kind = &tally.adopting;
            }
            else if (chance (0.05))
            {
                if (chance (0.5))
                    setRoot (below (12));
                else
                    setScaleClass (below (7));
                kind = &tally.scaleChanging;
            }
            else if (chance (0.02))
            {
                setChordMode (chance (0.5));
                kind = &tally.modeChanging;
            }

            if (chance (0.02))
                bypassed = ! bypassed;

            // Positions in ascending order, so each note-off comes after its note-on.
            std::vector<int> positions ((size_t) below (12));
            for (auto& position : positions)
                position = chance (0.2) ? 0 : below (512);
            std::sort (positions.begin(), positions.end());

            std::vector<Event> events;
            auto* extraKind = kind;

            // After a change, keys let go and pressed again where the re-strikes land.
            if (kind != &tally.steady && ! held.empty() && chance (0.5))
            {
                const auto which = held.begin() + below ((int) held.size());
                events.push_back (noteOff (below (2), which->first, which->second));
                events.push_back (noteOn (1, which->first, which->second, 1 + below (127)));
                extraKind = &tally.releasedAtRestrike;
            }
            else if (chance (0.03))
            {
                const auto channel = 1 + below (16);
                events.push_back ({ 0, { (juce::uint8) (0xb0 + channel - 1), (juce::uint8) (chance (0.5) ? 123 : 120), 0 } });
                held.erase (std::remove_if (held.begin(), held.end(), [&] (auto h) { return h.first == channel; }), held.end());
                extraKind = &tally.allNotesOff;
            }

            for (const auto position : positions)
            {
                if (held.size() < 24 && chance (0.5))
                {
                    held.push_back ({ 1 + below (16), below (128) });
                    events.push_back (noteOn (position, held.back().first, held.back().second, 1 + below (127)));
                }
                else if (! held.empty())
                {
                    const auto which = held.begin() + below ((int) held.size());
                    events.push_back (noteOff (position, which->first, which->second));
                    held.erase (which);
                }
                else
                {
                    events.push_back ({ position, { 0xb0, (juce::uint8) below (120), (juce::uint8) below (128) } });
                }
            }

            host.fill (events);
            const auto calls = host.process (*processor, bypassed);
            add (bypassed ? tally.bypassed : *kind, calls);
            if (extraKind != kind)
                add (*extraKind, calls);

            // A block that sends more note-ons than it was given struck held notes again.
            if (countNoteOns (host.midi) > countNoteOns (events))
                add (tally.restriking, calls);
        }
    });
    audioThread.join();

    SCOPED_TRACE (testing::Message() << "seed " << seed);
    EXPECT_GT (tally.adopting.blocks, 500);
    EXPECT_GT (tally.scaleChanging.blocks, 500);
    EXPECT_GT (tally.restriking.blocks, 500);
    EXPECT_GT (tally.bypassed.blocks, 500);
    EXPECT_GT (tally.allNotesOff.blocks, 200);
    EXPECT_GT (tally.releasedAtRestrike.blocks, 200);
    EXPECT_EQ (tally.steady.total(), 0) << tally.steady;
    EXPECT_EQ (tally.adopting.total(), 0) << "adopting a publication: " << tally.adopting;
    EXPECT_EQ (tally.scaleChanging.total(), 0) << "ROOT or SCALE_CLASS changed: " << tally.scaleChanging;
    EXPECT_EQ (tally.modeChanging.total(), 0) << "MODE changed: " << tally.modeChanging;
    EXPECT_EQ (tally.restriking.total(), 0) << "held notes struck again: " << tally.restriking;
    EXPECT_EQ (tally.bypassed.total(), 0) << "the host's bypass on: " << tally.bypassed;
    EXPECT_EQ (tally.allNotesOff.total(), 0) << "all notes off: " << tally.allNotesOff;
    EXPECT_EQ (tally.releasedAtRestrike.total(), 0) << "keys let go where re-strikes land: " << tally.releasedAtRestrike;
}

TEST_F (Allocation, NoteOnsAtTheLimitOfHeldNotesNeverTouchTheHeap)
{
    HostLikeBlocks host;
    host.midi.ensureSize (256 * 1024); // the host's buffer has room for every held note struck again
    setInterrupt (true);
    host.fill ({});
    host.process (*processor); // the first block looks the scale up

    // Fill every slot, then keep pressing: each note-on ends the oldest held note first.
    for (int block = 0; block < 24; ++block)
    {
        std::vector<Event> ons;
        for (int i = 0; i < 200; ++i)
            ons.push_back (noteOn (i, 1 + (block + i) % 16, (block * 200 + i) % 128, 100));

        host.fill (ons);
        if (block == 23)
            setRoot (3); // and strike them all again in the same block

        const auto calls = host.process (*processor);
        EXPECT_EQ (calls.total(), 0) << "block " << block << ": " << calls;
        if (block < 23)
        {
            EXPECT_EQ (countNoteOns (host.midi), 200);
        }
    }
}
