#pragma once

#include "NamedSharedMemory.h"
#include "SharedStateBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// What the tests of the shared-state block share: names of their own, objects made the way
// other programs make them, and the block's bytes.
namespace SharedStateTestTools
{
    using BlockBytes = std::array<std::uint8_t, sizeof (SharedStateBlock)>;

    // A shared-memory name of this test's own, removed before and after use.
    class ScopedObjectName
    {
    public:
        ScopedObjectName()
            : name ("/TonelatchTest-" + std::to_string (getpid()) + "-" + std::to_string (nextId++))
        {
            shm_unlink (name.c_str());
        }

        ~ScopedObjectName() { shm_unlink (name.c_str()); }

        const char* get() const { return name.c_str(); }

    private:
        static inline int nextId = 0;
        std::string name;
    };

    // An object put under the name directly, as another program might, with the given bytes.
    // A held object keeps a shared lock, as its maker would while it runs; an unheld one is
    // what a program that crashed, or never held it, leaves behind.
    class ForeignObject
    {
    public:
        ForeignObject (const char* name, const std::vector<std::uint8_t>& contents, bool held = true)
        {
            handle = shm_open (name, O_RDWR | O_CREAT | O_EXCL, 0600);
            EXPECT_NE (handle, -1) << "the name is taken";

            const auto complete = handle != -1
                               && ftruncate (handle, (off_t) contents.size()) == 0
                               && pwrite (handle, contents.data(), contents.size(), 0) == (ssize_t) contents.size()
                               && (! held || flock (handle, LOCK_SH) == 0);
            EXPECT_TRUE (complete);

            if (! held)
                release();
        }

        ~ForeignObject() { release(); }

        void release()
        {
            if (handle != -1)
                close (handle);

            handle = -1;
        }

    private:
        int handle = -1;
    };

    inline bool nameExists (const char* name)
    {
        struct stat status = {};
        return stat ((std::string ("/dev/shm") + name).c_str(), &status) == 0;
    }

    inline BlockBytes bytesOf (const void* address)
    {
        BlockBytes bytes;
        std::memcpy (bytes.data(), address, bytes.size());
        return bytes;
    }

    inline SharedStateBlock blockFromBytes (const BlockBytes& bytes)
    {
        SharedStateBlock block;
        std::memcpy (&block, bytes.data(), bytes.size());
        return block;
    }

    inline BlockBytes initialContents()
    {
        BlockBytes bytes {};
        bytes[56] = 0xE0;
        bytes[57] = 0x2E;
        return bytes;
    }

    inline BlockBytes testPattern()
    {
        BlockBytes bytes;
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (std::uint8_t) (i * 37 + 11);
        return bytes;
    }

    // What an opener of the name finds, having let go of the block again.
    struct Opening
    {
        bool hasBlock = false, createdNew = false;
        BlockBytes bytes {};
    };

    inline Opening openAndLetGo (const char* name)
    {
        SharedStateMapping mapping;
        openSharedState (mapping, name);
        Opening opening { mapping.view != nullptr, mapping.createdNew };

        if (opening.hasBlock)
            opening.bytes = bytesOf (mapping.view);

        closeSharedState (mapping);
        return opening;
    }

    // The bytes under the name, read without holding the object (as a plain reader would).
    inline std::vector<std::uint8_t> readObject (const char* name)
    {
        const auto handle = shm_open (name, O_RDONLY, 0);

        if (handle == -1)
            return {};

        struct stat status = {};
        fstat (handle, &status);
        std::vector<std::uint8_t> bytes ((size_t) status.st_size);
        const auto numRead = pread (handle, bytes.data(), bytes.size(), 0);
        close (handle);
        bytes.resize (numRead > 0 ? (size_t) numRead : 0);
        return bytes;
    }
} // namespace SharedStateTestTools
