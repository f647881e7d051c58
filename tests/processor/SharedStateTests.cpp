/*
 * Checks the shared-state block from within one process: the layout its getters read, how an
 * opener creates, maps or declines an object under a name, and when the name goes away. Each test
 * takes a name of its own from ScopedObjectName, opens it with openSharedState and pairs that with
 * closeSharedState, since closing lets go of the hold and, for the last holder, removes the name.
 * Objects that other programs would make are put in place with ForeignObject, held or unheld, and
 * read back with readObject, so the tests see the bytes without holding them. Counts of
 * descriptors from /proc/self/fd show that a failed opening keeps no handle and a successful one
 * keeps one.
 */
#include "NamedSharedMemory.h"
#include "SharedStateBlock.h"
#include "SharedStateTestTools.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace SharedStateTestTools;

    // The descriptors this process holds open, or those whose target starts with `prefix`.
    int countOpenDescriptors (const std::string& prefix = {})
    {
        // The opendir call opens a descriptor of its own that shows in the listing, so the count
        // is one above what the caller holds; every use here compares two counts taken the same
        // way, so the extra one cancels out.
        int count = 0;
        auto* directory = opendir ("/proc/self/fd");

        while (auto* entry = readdir (directory))
        {
            // Skips the "." and ".." entries, which name no descriptor.
            if (entry->d_name[0] == '.')
                continue;

            char target[512] = {};
            const auto path = std::string ("/proc/self/fd/") + entry->d_name;
            // One byte of the buffer is kept spare; the returned length is used rather than a
            // terminator, and a failed readlink returns -1 and is not counted.
            const auto length = readlink (path.c_str(), target, sizeof (target) - 1);

            // rfind from position 0 can only match at the start, so this is a prefix test, and the
            // default empty prefix matches every target.
            if (length >= 0 && std::string (target, (size_t) length).rfind (prefix, 0) == 0)
                ++count;
        }

        closedir (directory);
        return count;
    }

    // The descriptors this process holds open on the object now under the name. A block that
    // was made without a name shows under another path in /proc, so they are told by inode.
    int countDescriptorsOf (const char* name)
    {
        struct stat named = {};

        // With no object under the name there is nothing to compare against, so the count is zero.
        if (stat ((std::string ("/dev/shm") + name).c_str(), &named) != 0)
            return 0;

        int count = 0;
        auto* directory = opendir ("/proc/self/fd");

        while (auto* entry = readdir (directory))
        {
            struct stat target = {};
            const auto path = std::string ("/proc/self/fd/") + entry->d_name;

            // stat on the /proc entry follows the link to the open object itself, so a descriptor
            // matches when its device and inode equal the named object's, whatever path /proc
            // shows for it.
            if (entry->d_name[0] != '.' && stat (path.c_str(), &target) == 0
                && target.st_dev == named.st_dev && target.st_ino == named.st_ino)
                ++count;
        }

        closedir (directory);
        return count;
    }

    off_t objectSize (NamedSharedMemory::Handle handle)
    {
        struct stat status = {};
        // Gives -1 when fstat fails, which no expected size equals.
        return fstat (handle, &status) == 0 ? status.st_size : -1;
    }
} // namespace

TEST (SharedStateBlockLayout, FieldsAreReadFromTheirLittleEndianOffsets)
{
    BlockBytes bytes;
    // Filling with 0xEE leaves every byte outside the written fields non-zero, so a getter that
    // read past its own field would pick up a wrong value.
    bytes.fill (0xEE);
    // Stored least significant byte first, so the stamp reads back as 0x0102030405060708 only when
    // taken as little-endian from offset 0.
    const std::uint8_t stamp[] = { 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01 };
    // FD FF FF FF is -3 as a little-endian two's-complement 32-bit value, which checks that the
    // scale root is read as signed.
    const std::uint8_t scaleRoot[] = { 0xFD, 0xFF, 0xFF, 0xFF };
    const std::uint8_t scaleClass[] = { 0x06, 0x00, 0x00, 0x00 };
    const std::uint8_t chordRoot[] = { 0x0D, 0x0C, 0x0B, 0x0A };
    const std::uint8_t chordMask[] = { 0x21, 0x84 };
    // sizeof counts the terminating zero, so five bytes go to offset 22.
    const char chordType[] = "maj7";
    std::memcpy (&bytes[0], stamp, sizeof (stamp));
    std::memcpy (&bytes[8], scaleRoot, sizeof (scaleRoot));
    std::memcpy (&bytes[12], scaleClass, sizeof (scaleClass));
    std::memcpy (&bytes[16], chordRoot, sizeof (chordRoot));
    std::memcpy (&bytes[20], chordMask, sizeof (chordMask));
    std::memcpy (&bytes[22], chordType, sizeof (chordType));

    auto block = blockFromBytes (bytes);
    SharedStateMapping mapping;
    // The mapping points at a local copy and owns no handle, so the getters are checked without
    // any shared object.
    mapping.view = &block;

    EXPECT_EQ (mapping.getChangeStamp(), 0x0102030405060708u);
    EXPECT_EQ (mapping.getScaleRoot(), -3);
    EXPECT_EQ (mapping.getScaleClass(), 6);
    EXPECT_EQ (mapping.getChordRoot(), 0x0A0B0C0D);
    EXPECT_EQ (mapping.getChordMask(), 0x8421);
    EXPECT_EQ (mapping.getChordType(), juce::String ("maj7"));
}

TEST (SharedStateBlockLayout, EmptyMappingReadsAsNothing)
{
    const SharedStateMapping mapping;

    EXPECT_EQ (mapping.getChangeStamp(), 0u);
    EXPECT_EQ (mapping.getScaleRoot(), 0);
    EXPECT_EQ (mapping.getScaleClass(), 0);
    EXPECT_EQ (mapping.getChordRoot(), 0);
    EXPECT_EQ (mapping.getChordMask(), 0);
    EXPECT_EQ (mapping.getChordTypeText().length, 0u);
    EXPECT_TRUE (mapping.getChordType().isEmpty());

    // An empty mapping's stamp reads as 0 and is compared for equality, so only a last-seen stamp
    // of 0 counts as unchanged; even UINT64_MAX counts as changed.
    EXPECT_FALSE (mapping.hasChangedSince (0));
    EXPECT_TRUE (mapping.hasChangedSince (1));
    EXPECT_TRUE (mapping.hasChangedSince (UINT64_MAX));
}

TEST (SharedStateBlockLayout, HasChangedSinceComparesTheStampForEquality)
{
    SharedStateBlock block {};
    block.changeStamp = 42;
    SharedStateMapping mapping;
    mapping.view = &block;

    // Equality, not order: 41 and 43 both count as changed against 42.
    EXPECT_FALSE (mapping.hasChangedSince (42));
    EXPECT_TRUE (mapping.hasChangedSince (0));
    EXPECT_TRUE (mapping.hasChangedSince (41));
    EXPECT_TRUE (mapping.hasChangedSince (43));
}

struct ChordTypeCase
{
    const char* name;
    std::string fieldAndPadding; // up to 34 bytes: the field, then the two padding bytes
    std::string expectedBytes; // as copied out, before any check of the encoding
    std::string expectedText;
};

void PrintTo (const ChordTypeCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class ChordTypeReading : public testing::TestWithParam<ChordTypeCase>
{
};

TEST_P (ChordTypeReading, ReadsUpToTheFirstZeroWithinTheField)
{
    const auto& testCase = GetParam();

    SharedStateBlock block {};
    // Copies up to 34 bytes, running past the 32-byte field into the two padding bytes, so a
    // reader that ran past the field would pick up the padding.
    std::memcpy (block.chordType, testCase.fieldAndPadding.data(), testCase.fieldAndPadding.size());
    SharedStateMapping mapping;
    mapping.view = &block;

    const auto text = mapping.getChordTypeText();
    EXPECT_EQ (std::string (text.bytes, text.length), testCase.expectedBytes);
    // The copied text must be zero-terminated even when the field holds no zero, as in the 32-byte
    // case, whose "YZ" in the padding must not show.
    EXPECT_EQ (text.bytes[text.length], 0);
    // The conversion to text drops a multi-byte sequence left incomplete at the end, so the raw
    // bytes keep it but the text does not.
    EXPECT_EQ (mapping.getChordType().toStdString(), testCase.expectedText);
}

// In the last two cases a three-byte sequence is cut by a zero after two bytes, and a two-byte
// sequence is cut by the end of the field after one byte; both partial sequences stay in the bytes
// and are dropped from the text.
INSTANTIATE_TEST_SUITE_P (
    SharedStateBlockLayout,
    ChordTypeReading,
    testing::Values (
        ChordTypeCase { "PlainText", std::string ("maj7\0xyz", 8), "maj7", "maj7" },
        ChordTypeCase { "EmptyText", std::string ("\0abc", 4), "", "" },
        ChordTypeCase { "ThirtyTwoBytesWithoutZero", std::string (32, 'x') + "YZ", std::string (32, 'x'), std::string (32, 'x') },
        ChordTypeCase { "MultiByteText", "7\xe2\x99\xaf" "9", "7\xe2\x99\xaf" "9", "7\xe2\x99\xaf" "9" },
        ChordTypeCase { "CutOffSequence", std::string ("7\xe2\x99\0", 4), "7\xe2\x99", "7" },
        ChordTypeCase { "SequenceCutByFieldEnd", std::string (31, 'a') + "\xc3\xa9", std::string (31, 'a') + "\xc3", std::string (31, 'a') }),
    [] (const testing::TestParamInfo<ChordTypeCase>& testInfo) { return std::string (testInfo.param.name); });

struct MaskCase
{
    std::uint16_t mask;
    int pitchClass;
    bool expected;
};

void PrintTo (const MaskCase& testCase, std::ostream* stream)
{
    *stream << "mask 0x" << std::hex << testCase.mask << std::dec << ", pitch class " << testCase.pitchClass;
}

class PitchClassInMask : public testing::TestWithParam<MaskCase>
{
};

TEST_P (PitchClassInMask, TestsTheBitOfThePitchClassModuloTwelve)
{
    const auto& testCase = GetParam();
    EXPECT_EQ (isPitchClassInMask (testCase.mask, testCase.pitchClass), testCase.expected);
}

// Each pitch class tests the bit at its remainder modulo 12, with negative remainders moved up by
// 12: -1 tests bit 11, 13 tests bit 1 and -13 tests bit 11. The mask 0xF000 sets only bits 12 to
// 15, which no pitch class reaches.
INSTANTIATE_TEST_SUITE_P (
    SharedStateBlockLayout,
    PitchClassInMask,
    testing::Values (
        MaskCase { 1u << 11, -1, true },
        MaskCase { (std::uint16_t) ~(1u << 11), -1, false },
        MaskCase { 1u << 1, 13, true },
        MaskCase { (std::uint16_t) ~(1u << 1), 13, false },
        MaskCase { 1u << 0, 0, true },
        MaskCase { 1u << 0, 12, true },
        MaskCase { 1u << 0, -12, true },
        MaskCase { 1u << 11, -13, true },
        MaskCase { 0xF000, 0, false },
        MaskCase { 0xF000, 12, false },
        MaskCase { 0xF000, 15, false },
        MaskCase { 0xF000, -4, false },
        MaskCase { 1u << 4, INT32_MIN, true },   // INT32_MIN % 12 == -8
        MaskCase { 1u << 7, INT32_MAX, true }), // INT32_MAX % 12 == 7
    [] (const testing::TestParamInfo<MaskCase>& testInfo)
    {
        // Parameter names may not contain a minus sign, so a negative pitch class is spelled with
        // "Minus": mask 2048 with -1 becomes "Mask2048PitchClassMinus1".
        const auto pitchClass = std::to_string ((long long) testInfo.param.pitchClass);
        return "Mask" + std::to_string (testInfo.param.mask) + "PitchClass"
             + (pitchClass[0] == '-' ? "Minus" + pitchClass.substr (1) : pitchClass);
    });

TEST (SharedStateOpening, CreatorWritesTheInitialContents)
{
    ScopedObjectName name;
    SharedStateMapping mapping;

    openSharedState (mapping, name.get());

    ASSERT_NE (mapping.view, nullptr);
    EXPECT_NE (mapping.handle, NamedSharedMemory::noHandle);
    EXPECT_TRUE (mapping.createdNew);
    // 80 is the full block size, so the creator sizes the object to the whole block.
    EXPECT_EQ (objectSize (mapping.handle), 80);
    EXPECT_EQ (bytesOf (mapping.view), initialContents());

    // Another opener sees the same bytes through the name.
    SharedStateMapping second;
    openSharedState (second, name.get());
    ASSERT_NE (second.view, nullptr);
    EXPECT_FALSE (second.createdNew);
    EXPECT_EQ (bytesOf (second.view), initialContents());

    closeSharedState (second);
    closeSharedState (mapping);
}

TEST (SharedStateOpening, ExistingBlockIsNeverWritten)
{
    ScopedObjectName name;
    const auto pattern = testPattern();
    // ForeignObject keeps a shared lock, so the object counts as held and must be opened as it
    // stands.
    ForeignObject other (name.get(), { pattern.begin(), pattern.end() });

    SharedStateMapping mapping;
    openSharedState (mapping, name.get());

    ASSERT_NE (mapping.view, nullptr);
    EXPECT_FALSE (mapping.createdNew);
    EXPECT_EQ (bytesOf (mapping.view), pattern);
    closeSharedState (mapping);

    // Read back after closing, the bytes are still the pattern: the opener wrote nothing, and the
    // foreign holder keeps the name alive.
    EXPECT_EQ (readObject (name.get()), std::vector<std::uint8_t> (pattern.begin(), pattern.end()));
}

TEST (SharedStateOpening, CreateOfAnExistingNameOpensItAndWritesNothing)
{
    ScopedObjectName name;
    const auto pattern = testPattern();
    ForeignObject other (name.get(), { pattern.begin(), pattern.end() });

    const auto initial = initialContents();
    // create is handed the initial contents, yet on a name that already exists it must open the
    // object and leave its bytes as they are.
    const auto created = NamedSharedMemory::create (name.get(), initial.data(), initial.size());
    ASSERT_NE (created.handle, NamedSharedMemory::noHandle);
    EXPECT_TRUE (created.alreadyExisted);

    auto* address = NamedSharedMemory::map (created.handle, pattern.size());
    ASSERT_NE (address, nullptr);
    EXPECT_EQ (bytesOf (address), pattern);
    NamedSharedMemory::unmap (address, pattern.size());
    NamedSharedMemory::close (name.get(), created.handle);
}

TEST (SharedStateOpening, CreateOfAnExistingShortObjectLeavesItsSize)
{
    ScopedObjectName name;
    ForeignObject other (name.get(), std::vector<std::uint8_t> (40, 0x5A));

    const auto initial = initialContents();
    const auto created = NamedSharedMemory::create (name.get(), initial.data(), initial.size());
    ASSERT_NE (created.handle, NamedSharedMemory::noHandle);
    EXPECT_TRUE (created.alreadyExisted);
    EXPECT_EQ (objectSize (created.handle), 40);
    // An 80-byte mapping of a 40-byte object fails, so a short object cannot serve as a block.
    EXPECT_EQ (NamedSharedMemory::map (created.handle, 80), nullptr);
    NamedSharedMemory::close (name.get(), created.handle);
}

class ShortObject : public testing::TestWithParam<size_t>
{
};

TEST_P (ShortObject, CountsAsNoBlockAndKeepsNoHandle)
{
    ScopedObjectName name;
    ForeignObject other (name.get(), std::vector<std::uint8_t> (GetParam(), 0x5A));
    // Taken after the foreign object's descriptor is open, so the count changes only if the opener
    // leaves a descriptor behind.
    const auto descriptorsBefore = countOpenDescriptors();

    SharedStateMapping mapping;
    openSharedState (mapping, name.get());

    EXPECT_EQ (mapping.view, nullptr);
    EXPECT_EQ (mapping.handle, NamedSharedMemory::noHandle);
    EXPECT_FALSE (mapping.createdNew);
    EXPECT_EQ (countOpenDescriptors(), descriptorsBefore);
    EXPECT_EQ (readObject (name.get()), std::vector<std::uint8_t> (GetParam(), 0x5A));
}

// 0 is an empty object and 79 is one byte short of the 80-byte block.
INSTANTIATE_TEST_SUITE_P (SharedStateOpening, ShortObject, testing::Values (0, 40, 79));

TEST (SharedStateOpening, UnusableNameGivesNoBlockAndKeepsNoHandle)
{
    const auto descriptorsBefore = countOpenDescriptors();
    SharedStateMapping mapping;

    // A name that cannot be opened must leave the mapping empty and the descriptor count
    // unchanged, just as a short object does.
    openSharedState (mapping, "/no/such/object");

    EXPECT_EQ (mapping.view, nullptr);
    EXPECT_EQ (mapping.handle, NamedSharedMemory::noHandle);
    EXPECT_FALSE (mapping.createdNew);
    EXPECT_EQ (countOpenDescriptors(), descriptorsBefore);
}

TEST (SharedStateOpening, CloseReleasesViewAndHandle)
{
    ScopedObjectName name;
    const auto descriptorsBefore = countOpenDescriptors();
    SharedStateMapping mapping;
    openSharedState (mapping, name.get());
    ASSERT_NE (mapping.view, nullptr);
    EXPECT_EQ (countOpenDescriptors(), descriptorsBefore + 1);

    closeSharedState (mapping);
    EXPECT_EQ (mapping.view, nullptr);
    EXPECT_EQ (mapping.handle, NamedSharedMemory::noHandle);
    EXPECT_EQ (countOpenDescriptors(), descriptorsBefore);

    // A second close on an emptied mapping must release nothing more.
    closeSharedState (mapping);
    EXPECT_EQ (countOpenDescriptors(), descriptorsBefore);
}

TEST (SharedStateOpening, CreatedObjectIsOwnerReadWriteOnly)
{
    ScopedObjectName name;
    // With the umask at 0 nothing is masked off, so 0600 must come from the mode the creator asks
    // for; the umask is restored before any ASSERT can return early.
    const auto previousMask = umask (0);
    SharedStateMapping mapping;
    openSharedState (mapping, name.get());
    umask (previousMask);

    ASSERT_NE (mapping.view, nullptr);
    ASSERT_TRUE (mapping.createdNew);
    struct stat status = {};
    ASSERT_EQ (fstat (mapping.handle, &status), 0);
    EXPECT_EQ (status.st_mode & 07777, 0600u);

    closeSharedState (mapping);
}

TEST (SharedStateProcess, OneMappingPerProcessEvenWhenFirstCalledConcurrently)
{
    // Start from no block, so a leftover from an earlier run does not leak in.
    shm_unlink (sharedStateName);

    constexpr int threadCount = 8;
    std::atomic<bool> start { false };
    std::array<SharedStateMapping*, threadCount> seen {};
    std::vector<std::thread> threads;

    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back ([&, i]
                              {
                                  // Every thread waits on the flag, so all of them call
                                  // getSharedState at nearly the same moment.
                                  while (! start.load())
                                      std::this_thread::yield();
                                  seen[(size_t) i] = &getSharedState();
                              });

    start = true;
    for (auto& thread : threads)
        thread.join();

    auto& mapping = getSharedState();
    for (auto* address : seen)
        EXPECT_EQ (address, &mapping);

    ASSERT_NE (mapping.view, nullptr);
    EXPECT_TRUE (mapping.createdNew);
    EXPECT_EQ (bytesOf (mapping.view), initialContents());
    // Counting by inode finds a single descriptor on the named object, however many threads asked
    // for the mapping.
    EXPECT_EQ (countDescriptorsOf (sharedStateName), 1);

    shm_unlink (sharedStateName);
}

TEST (SharedStateLifetime, LastHolderToLeaveRemovesTheName)
{
    ScopedObjectName name;
    SharedStateMapping first, second;
    openSharedState (first, name.get());
    openSharedState (second, name.get());
    ASSERT_NE (first.view, nullptr);
    ASSERT_NE (second.view, nullptr);
    EXPECT_TRUE (first.createdNew);
    EXPECT_FALSE (second.createdNew);
    // Written through one mapping and read through the other, which shows that both map the same
    // memory.
    first.view->changeStamp = 7;

    closeSharedState (first);
    EXPECT_TRUE (nameExists (name.get()));
    EXPECT_EQ (second.getChangeStamp(), 7u);

    closeSharedState (second);
    EXPECT_FALSE (nameExists (name.get()));

    // With the name gone, the next opener creates a block and does not see stamp 7.
    const auto next = openAndLetGo (name.get());
    EXPECT_TRUE (next.hasBlock && next.createdNew);
    EXPECT_EQ (next.bytes, initialContents());
}

TEST (SharedStateLifetime, PlainMappingKeepsNothingAlive)
{
    ScopedObjectName name;
    SharedStateMapping holder;
    openSharedState (holder, name.get());
    ASSERT_NE (holder.view, nullptr);

    // A program that maps the block without holding it, as a plain writer would.
    const auto plain = shm_open (name.get(), O_RDWR, 0);
    ASSERT_NE (plain, -1);
    // This mapping takes no lock, so it does not count as a holder.
    auto* address = mmap (nullptr, 80, PROT_READ | PROT_WRITE, MAP_SHARED, plain, 0);
    ASSERT_NE (address, MAP_FAILED);
    static_cast<SharedStateBlock*> (address)->changeStamp = 9;

    closeSharedState (holder);
    // The name goes with the last holder even though the plain mapping still exists.
    EXPECT_FALSE (nameExists (name.get()));

    const auto next = openAndLetGo (name.get());
    EXPECT_TRUE (next.hasBlock && next.createdNew);
    // The new block holds the initial contents, not stamp 9, because the plain mapping still
    // points at the removed object.
    EXPECT_EQ (next.bytes, initialContents());

    munmap (address, 80);
    close (plain);
}

// What a process leaves behind when it dies before or after making its object, or when it made
// the object without ever holding it: nobody holds it, so a fresh block takes its place.
class UnheldObject : public testing::TestWithParam<size_t>
{
};

TEST_P (UnheldObject, IsReplacedByAFreshBlock)
{
    ScopedObjectName name;
    const auto pattern = testPattern();
    // Passing false closes the descriptor at once and leaves an object that nobody holds; sizes 0,
    // 40 and 80 cover an empty, a short and a full-size leftover.
    ForeignObject leftover (name.get(), { pattern.begin(), pattern.begin() + (long) GetParam() }, false);

    SharedStateMapping mapping;
    openSharedState (mapping, name.get());

    ASSERT_NE (mapping.view, nullptr);
    EXPECT_TRUE (mapping.createdNew);
    EXPECT_EQ (bytesOf (mapping.view), initialContents());
    const auto initial = initialContents();
    // Read through the name, the object holds the initial contents, so the name leads to the fresh
    // block whatever size the leftover had.
    EXPECT_EQ (readObject (name.get()), std::vector<std::uint8_t> (initial.begin(), initial.end()));

    closeSharedState (mapping);
    // This opener is the only holder, so closing it removes the name.
    EXPECT_FALSE (nameExists (name.get()));
}

INSTANTIATE_TEST_SUITE_P (SharedStateLifetime, UnheldObject, testing::Values (0, 40, 80));
