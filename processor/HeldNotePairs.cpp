#include "HeldNotePairs.h"

#include <thread>

std::vector<std::pair<int, int>> HeldNotePairs::snapshot() const
{
    std::vector<std::pair<int, int>> result;

    for (;;)
    {
        const auto before = published.load (std::memory_order_acquire);

        if ((before & 1u) == 0)
        {
            result.clear();

            // A slot read while a change overlaps may name any slot; the walk stays within the
            // slots and the sequence number below throws such a walk away.
            for (auto slot = oldest.load (std::memory_order_acquire); slot < capacity && result.size() < (size_t) capacity;)
            {
                const auto packed = slots[slot].load (std::memory_order_acquire);
                result.emplace_back (NoteMoves::pitchClassOf ((int) (packed & 0xff)), NoteMoves::pitchClassOf ((int) ((packed >> 8) & 0xff)));
                slot = (Slot) (packed >> 16);
            }

            if (published.load (std::memory_order_relaxed) == before)
                return result;
        }

        // A change is under way on the audio thread; it finishes within microseconds.
        std::this_thread::yield();
    }
}
