#include "HeldNotePairs.h"

#include "NoteMoves.h"

#include <thread>

std::uint16_t HeldNotePairs::pack (int fromNote, int toNote) noexcept
{
    return (std::uint16_t) ((NoteMoves::pitchClassOf (fromNote) << 8) | NoteMoves::pitchClassOf (toNote));
}

std::vector<std::pair<int, int>> HeldNotePairs::snapshot() const
{
    std::vector<std::pair<int, int>> result;

    for (;;)
    {
        const auto before = published.load (std::memory_order_acquire);

        if ((before & 1u) == 0)
        {
            const auto count = size.load (std::memory_order_acquire);
            result.resize (count);

            for (std::uint32_t i = 0; i < count; ++i)
            {
                const auto packed = pairs[i].load (std::memory_order_acquire);
                result[i] = { packed >> 8, packed & 0xff };
            }

            if (published.load (std::memory_order_relaxed) == before)
                return result;
        }

        // A publication is under way on the audio thread; it finishes within microseconds.
        std::this_thread::yield();
    }
}
