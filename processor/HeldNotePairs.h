#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// Hands the held notes' (input, output) pitch-class pairs from the audio thread to the window.
// The audio thread publishes without ever waiting, locking or allocating (a sequence lock over
// atomics); the reader retries until it has a snapshot that no publication overlapped.
// Release stores and acquire loads of the pairs themselves order them against the sequence
// number, so a reader that sees any pair of a publication under way also sees the odd number.
class HeldNotePairs
{
public:
    static constexpr int capacity = 4096;

    // Audio thread only. Takes anything with fromNote and toNote; pairs beyond the capacity are left out.
    template <typename Range>
    void publish (const Range& heldNotes) noexcept
    {
        const auto sequence = published.load (std::memory_order_relaxed) + 1;
        published.store (sequence, std::memory_order_relaxed); // odd: being written

        std::uint32_t count = 0;
        for (const auto& note : heldNotes)
        {
            if (count == (std::uint32_t) capacity)
                break;
            pairs[count++].store (pack (note.fromNote, note.toNote), std::memory_order_release);
        }
        size.store (count, std::memory_order_release);

        published.store (sequence + 1, std::memory_order_release); // even: complete
    }

    // Any thread. A consistent copy of the last complete publication.
    std::vector<std::pair<int, int>> snapshot() const;

private:
    static std::uint16_t pack (int fromNote, int toNote) noexcept;

    std::atomic<std::uint32_t> published { 0 };
    std::atomic<std::uint32_t> size { 0 };
    std::array<std::atomic<std::uint16_t>, capacity> pairs {};
};
