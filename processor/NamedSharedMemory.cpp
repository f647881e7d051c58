#include "NamedSharedMemory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace NamedSharedMemory
{
    namespace
    {
        constexpr mode_t ownerReadWrite = S_IRUSR | S_IWUSR;

        // Where glibc's shm_open keeps its objects. Creating and removing go through paths,
        // since only a path can be linked under a name.
        constexpr const char* directory = "/dev/shm";

        // Other processes may remove or replace the name between our steps; each of them makes
        // progress for someone, so a bounded number of fresh starts is plenty.
        constexpr int maxRounds = 100;

        struct Path
        {
            char text[256] {};
        };

        // The object's path, for a name made like shm_open's: one leading slash and no other.
        bool makePath (Path& path, const char* name, const char* suffix = "") noexcept
        {
            if (name == nullptr || name[0] != '/' || name[1] == 0 || std::strchr (name + 1, '/') != nullptr)
                return false;

            const auto length = std::snprintf (path.text, sizeof (path.text), "%s%s%s", directory, name, suffix);
            return length > 0 && (size_t) length < sizeof (path.text);
        }

        int lock (Handle handle, int operation) noexcept
        {
            int result;

            do
                result = flock (handle, operation);
            while (result != 0 && errno == EINTR);

            return result;
        }

        // Whether the path still names the very object that the handle refers to.
        bool isNamedBy (const Path& path, Handle handle) noexcept
        {
            struct stat named = {}, held = {};
            return stat (path.text, &named) == 0 && fstat (handle, &held) == 0
                && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        }

        // Removes the name when it still refers to the object, whose exclusive lock the caller holds.
        void removeName (const Path& path, Handle handle) noexcept
        {
            if (isNamedBy (path, handle))
                unlink (path.text);
        }

        enum class Joined
        {
            yes,
            noObject,
            failed
        };

        // Opens the object under the path and becomes one of its holders.
        Joined join (const Path& path, Handle& result) noexcept
        {
            for (int round = 0; round < maxRounds; ++round)
            {
                const auto handle = ::open (path.text, O_RDWR | O_NOFOLLOW | O_CLOEXEC);

                if (handle == noHandle)
                    return errno == ENOENT ? Joined::noObject : Joined::failed;

                if (lock (handle, LOCK_EX | LOCK_NB) == 0)
                {
                    // Held by nobody: whoever used it is gone. Take the name back and start
                    // again, which finds no object or the fresh one that someone just made.
                    removeName (path, handle);
                    ::close (handle);
                    continue;
                }

                if (errno != EWOULDBLOCK || lock (handle, LOCK_SH) != 0)
                {
                    ::close (handle);
                    return Joined::failed;
                }

                // The last holder may have removed the name while we waited for the lock.
                if (isNamedBy (path, handle))
                {
                    result = handle;
                    return Joined::yes;
                }

                ::close (handle);
            }

            return Joined::failed;
        }

        // A complete, held object under a temporary name of this process's own.
        Handle makeComplete (Path& temporaryPath, const char* name, const void* initialContents, std::size_t size) noexcept
        {
            static std::atomic<unsigned> nextId { 0 };

            // Unique among the processes that share the directory, even across PID namespaces.
            timespec now {};
            clock_gettime (CLOCK_MONOTONIC, &now);
            char suffix[80];
            std::snprintf (suffix, sizeof (suffix), ".new-%ld-%lld%09ld-%u", (long) getpid(),
                           (long long) now.tv_sec, (long) now.tv_nsec, nextId++);

            if (! makePath (temporaryPath, name, suffix))
                return noHandle;

            const auto handle = ::open (temporaryPath.text, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerReadWrite);

            if (handle == noHandle)
                return noHandle;

            // The umask may have taken bits away; the owner needs both.
            const auto complete = fchmod (handle, ownerReadWrite) == 0
                               && ftruncate (handle, (off_t) size) == 0
                               && pwrite (handle, initialContents, size, 0) == (ssize_t) size
                               && lock (handle, LOCK_SH) == 0;

            if (! complete)
            {
                unlink (temporaryPath.text);
                ::close (handle);
                return noHandle;
            }

            return handle;
        }
    } // namespace

    Handle open (const char* name) noexcept
    {
        Path path;
        Handle handle = noHandle;

        if (makePath (path, name) && join (path, handle) == Joined::yes)
            return handle;

        return noHandle;
    }

    CreateResult create (const char* name, const void* initialContents, std::size_t size) noexcept
    {
        Path path, temporaryPath;

        if (! makePath (path, name))
            return {};

        const auto made = makeComplete (temporaryPath, name, initialContents, size);

        if (made == noHandle)
            return {};

        CreateResult result;

        for (int round = 0; round < maxRounds; ++round)
        {
            if (link (temporaryPath.text, path.text) == 0)
            {
                result = { made, false };
                break;
            }

            if (errno != EEXIST)
                break;

            // Someone else's object got there first: hold that one, as it is. When it went
            // away meanwhile, try to put ours in its place again.
            const auto joined = join (path, result.handle);

            if (joined == Joined::yes)
            {
                result.alreadyExisted = true;
                break;
            }

            if (joined == Joined::failed)
                break;
        }

        unlink (temporaryPath.text);

        if (result.handle != made)
            ::close (made);

        return result;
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

    void close (const char* name, Handle handle) noexcept
    {
        if (handle == noHandle)
            return;

        // Only the last holder gets the exclusive lock without waiting. When others still hold
        // the object, the failed attempt drops our shared lock, as the close below would.
        Path path;

        if (makePath (path, name) && lock (handle, LOCK_EX | LOCK_NB) == 0)
            removeName (path, handle);

        ::close (handle);
    }
} // namespace NamedSharedMemory
