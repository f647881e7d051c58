#pragma once

#include "NamedSharedMemory.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// The fields are read in the machine's own byte order, which must match the block's.
#if ! defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    #error "The shared-state block is little-endian; this reader assumes a little-endian machine."
#endif

// The 80-byte record that the publishing program writes into the named shared-memory block.
// Its layout is fixed by that program: no header, version or checksum.
struct SharedStateBlock
{
    static constexpr std::size_t chordTypeSize = 32;

    std::uint64_t changeStamp;
    std::int32_t scaleRoot;
    std::int32_t scaleClass;
    std::int32_t chordRoot;
    std::uint16_t chordMask;
    char chordType[chordTypeSize];
    std::uint8_t padding[2];
    std::uint64_t reservedA;
    std::uint64_t reservedB;
    std::uint64_t reservedC;
};

static_assert (sizeof (SharedStateBlock) == 80);
static_assert (offsetof (SharedStateBlock, changeStamp) == 0);
static_assert (offsetof (SharedStateBlock, scaleRoot) == 8);
static_assert (offsetof (SharedStateBlock, scaleClass) == 12);
static_assert (offsetof (SharedStateBlock, chordRoot) == 16);
static_assert (offsetof (SharedStateBlock, chordMask) == 20);
static_assert (offsetof (SharedStateBlock, chordType) == 22);
static_assert (offsetof (SharedStateBlock, padding) == 54);
static_assert (offsetof (SharedStateBlock, reservedA) == 56);
static_assert (offsetof (SharedStateBlock, reservedB) == 64);
static_assert (offsetof (SharedStateBlock, reservedC) == 72);

// The block's system-wide name; POSIX shared-memory names start with a slash.
constexpr const char* sharedStateName = "/TonariumSharedState";

// What the creator of the block writes into reservedA; everything else starts at zero.
constexpr std::uint64_t sharedStateInitialReservedA = 12000;

// The chord-type text copied out of the block, so the caller never looks at text that the
// publishing program may be rewriting. Always ends with a zero byte.
struct ChordTypeText
{
    char bytes[SharedStateBlock::chordTypeSize + 1] {};
    std::size_t length = 0;
};

// The process's view of the block. An empty view means the process has no block.
// The accessors read each field once, at its own width, and never allocate (except
// getChordType, which builds a juce::String for the editor). No read is moved across another,
// and the publishing program writes the stamp last: a reader that takes the stamp before the
// other fields finds them of that publication or a later one, whose new stamp it sees next time.
struct SharedStateMapping
{
    SharedStateBlock* view = nullptr;
    NamedSharedMemory::Handle handle = NamedSharedMemory::noHandle;
    bool createdNew = false;
    // The name the handle was opened by; the last holder removes it at release.
    const char* name = nullptr;
    // The process that took the hold. A forked child shares its descriptor, and with it the
    // lock, but never lets go of it.
    int holder = 0;

    std::uint64_t getChangeStamp() const noexcept;
    bool hasChangedSince (std::uint64_t stamp) const noexcept;
    std::int32_t getScaleRoot() const noexcept;
    std::int32_t getScaleClass() const noexcept;
    std::int32_t getChordRoot() const noexcept;
    std::uint16_t getChordMask() const noexcept;

    // The text up to the first zero byte, at most the field's 32 bytes; empty without a block.
    ChordTypeText getChordTypeText() const noexcept;

    // The same text as a string. Bytes that do not form valid UTF-8 (a text caught while it
    // was being rewritten) end it.
    juce::String getChordType() const;
};

// Whether the mask holds the pitch class, taken modulo 12 (so -1 is B and 13 is C#).
// Bits 12 to 15 are never looked at.
constexpr bool isPitchClassInMask (std::uint16_t mask, int pitchClass) noexcept
{
    auto bit = pitchClass % 12;

    if (bit < 0)
        bit += 12;

    return (mask & (1u << bit)) != 0;
}

// Opens the named block or, when there is none, creates it with its initial contents; either
// way the mapping holds the block until it is closed (see NamedSharedMemory.h). The mapping is
// first reset to empty, so it must not hold a block that is still open, and the name must stay
// valid until it is closed. Failure leaves the view empty and no handle open.
void openSharedState (SharedStateMapping& mapping, const char* name = sharedStateName) noexcept;

// Unmaps the view, then lets go of the handle, leaving both empty. The last holder of the block
// removes its name, so the next opener creates a fresh block. In another process than the one
// that opened it (a forked child) the handle is only closed: the hold stays with its taker.
void closeSharedState (SharedStateMapping& mapping) noexcept;

// The process's one mapping of the block, opened or created on the first call and held until
// the module unloads or the process exits (the hold is let go then, only by the process that
// took it). A failure is never retried. The first call may wait for another process that is
// removing the block; later calls cost only the check of the initialisation guard.
SharedStateMapping& getSharedState() noexcept;

// What a processor keeps to read the block on the audio thread. Making it makes the process's
// first use of the block if none has happened yet, so that happens where the host sets the
// plug-in up and never in processBlock. While any reader lives the view stays mapped, even at
// the process's exit, when an audio thread may still be reading it; it is unmapped when the
// module unloads with no reader left.
class SharedStateReader
{
public:
    SharedStateReader() noexcept;
    ~SharedStateReader();

    // The process's mapping as its first use left it: no guard, no lock, no system call.
    const SharedStateMapping& get() const noexcept { return mapping; }

private:
    const SharedStateMapping& mapping;

    JUCE_DECLARE_NON_COPYABLE (SharedStateReader)
};
