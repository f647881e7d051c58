#include "NamedSharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NamedSharedMemory
{
    namespace
    {
        constexpr mode_t ownerReadWrite = S_IRUSR | S_IWUSR;
    }

    Handle open (const char* name) noexcept
    {
        // glibc's shm_open adds O_CLOEXEC, so the handle is not inherited by child processes.
        return shm_open (name, O_RDWR, 0);
    }

    CreateResult create (const char* name, std::size_t size) noexcept
    {
        const auto created = shm_open (name, O_RDWR | O_CREAT | O_EXCL, ownerReadWrite);

        if (created == noHandle)
        {
            // Someone else's object got there first: use it as it is.
            if (errno == EEXIST)
            {
                const auto existing = open (name);

                if (existing != noHandle)
                    return { existing, true };
            }

            return {};
        }

        // The umask may have taken bits away; the owner needs both.
        const auto sized = fchmod (created, ownerReadWrite) == 0
                        && ftruncate (created, (off_t) size) == 0;

        if (! sized)
        {
            // An empty object left behind would block every later creator, so take the name back.
            shm_unlink (name);
            ::close (created);
            return {};
        }

        return { created, false };
    }

    void* map (Handle handle, std::size_t size) noexcept
    {
        struct stat status = {};

        if (handle == noHandle
            || fstat (handle, &status) != 0
            || ! S_ISREG (status.st_mode)
            || status.st_size < (off_t) size)
            return nullptr;

        auto* address = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
        return address == MAP_FAILED ? nullptr : address;
    }

    void unmap (void* address, std::size_t size) noexcept
    {
        if (address != nullptr)
            munmap (address, size);
    }

    void close (Handle handle) noexcept
    {
        if (handle != noHandle)
            ::close (handle);
    }
} // namespace NamedSharedMemory
