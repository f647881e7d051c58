// Publications that land while the audio thread reads the block. One thread plays the audio
// thread, processing block after block; another publishes two scales back to back, again and
// again, starting at ever different moments of the audio thread's reads, and after each pair
// waits for one block that began after it. That block must have adopted the second scale of the
// pair, whatever the overlap. Built with ThreadSanitizer, it also shows the reads free of data
// races against a publisher that writes as the README asks.
#include "ProcessorHarness.h"

#include <atomic>
#include <random>
#include <thread>

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int pairs = 40000;
#else
    constexpr int pairs = 400000;
#endif

    struct Scale
    {
        int root, scaleClass;
    };
}

// A publisher of scales alone: the two fields, then the new stamp (each written whole, the
// stamp last with release order), as quick as a publication can be.
class PublicationRace : public ProcessorHarness
{
public:
    void publishScale (Scale scale)
    {
        auto* block = publisher.block;
        __atomic_store_n (&block->scaleRoot, scale.root, __ATOMIC_RELAXED);
        __atomic_store_n (&block->scaleClass, scale.scaleClass, __ATOMIC_RELAXED);
        __atomic_store_n (&block->changeStamp, ++stamp, __ATOMIC_RELEASE);
    }

private:
    juce::uint64 stamp = 1;
};

TEST_F (PublicationRace, TheLastOfTwoBackToBackPublicationsIsAlwaysAdopted)
{
    processor->prepareToPlay (44100.0, 64);
    std::atomic<bool> stop { false };
    std::atomic<juce::uint64> blocksBegun { 0 }, blocksDone { 0 };

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 64);
                           juce::MidiBuffer midi;

                           while (! stop.load())
                           {
                               ++blocksBegun;
                               midi.clear();
                               processor->processBlock (buffer, midi);
                               ++blocksDone;
                           }
                       });

    std::mt19937 random (20260216);
    int lost = 0;
    Scale previous { 0, 1 };

    for (int pair = 0; pair < pairs; ++pair)
    {
        // Two scales on roots unlike each other's and unlike the last one adopted.
        const Scale first { (previous.root + 1 + (int) (random() % 10)) % 12, (int) (random() % 7) };
        const Scale second { (first.root + 1 + (int) (random() % 10)) % 12, (int) (random() % 7) };

        // Start at a different moment of the audio thread's block each time.
        for (auto spin = random() % 256; spin > 0; --spin)
            std::atomic_signal_fence (std::memory_order_seq_cst);

        publishScale (first);
        publishScale (second);

        // Read the count with a read-modify-write, which is ordered after the publication: the
        // next block to begin is one that can see it.
        const auto begunBefore = blocksBegun.fetch_add (0);
        while (blocksDone.load() <= begunBefore)
            std::this_thread::yield();

        // The audio thread has finished a block that began after the second publication.
        if (rootIndex() != second.root || scaleClassIndex() != second.scaleClass)
        {
            ++lost;

            // Let it catch up, so the next pair starts from the second scale again.
            publishScale (second);
            const auto begun = blocksBegun.fetch_add (0);
            while (blocksDone.load() <= begun)
                std::this_thread::yield();
        }

        previous = second;
    }

    stop = true;
    audio.join();

    std::printf ("%d of %d back-to-back pairs ended on the first publication\n", lost, pairs);
    RecordProperty ("pairsLost", lost);
    EXPECT_EQ (lost, 0) << "of " << pairs << " pairs";
}
