#include "NamedSharedMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Test builds of this file stop or end the process at each named step, to show that a process
// dying or pausing anywhere here leaves nothing behind and holds nobody up. The plug-in itself
// is built without them.
#if TONELATCH_SHARED_MEMORY_STEPS
void sharedMemoryStep (const char* step) noexcept;
    #define TONELATCH_STEP(step) sharedMemoryStep (step)
#else
    #define TONELATCH_STEP(step) ((void) 0)
#endif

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
        bool makePath (Path& path, const char* name) noexcept
        {
            if (name == nullptr || name[0] != '/' || name[1] == 0 || std::strchr (name + 1, '/') != nullptr)
                return false;

            const auto length = std::snprintf (path.text, sizeof (path.text), "%s%s", directory, name);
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
        bool removeName (const Path& path, Handle handle) noexcept
        {
            return isNamedBy (path, handle) && unlink (path.text) == 0;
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

                TONELATCH_STEP ("open-opened");

                if (lock (handle, LOCK_EX | LOCK_NB) == 0)
                {
                    // Held by nobody: whoever used it is gone. Take the name back and start
                    // again, which finds no object or the fresh one that someone just made.
                    TONELATCH_STEP ("open-found-unheld");

                    if (removeName (path, handle))
                        TONELATCH_STEP ("open-removed-unheld");

                    ::close (handle);
                    continue;
                }

                // Waits only while a last holder, or an opener that found the object unheld,
                // holds the exclusive lock to remove the name.
                if (errno != EWOULDBLOCK || lock (handle, LOCK_SH) != 0)
                {
                    ::close (handle);
                    return Joined::failed;
                }

                TONELATCH_STEP ("open-held");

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

        // Puts the nameless object under the path; fails with EEXIST when the name is taken.
        bool linkUnder (const Path& path, Handle handle) noexcept
        {
            char self[64];
            std::snprintf (self, sizeof (self), "/proc/self/fd/%d", handle);

            if (linkat (AT_FDCWD, self, AT_FDCWD, path.text, AT_SYMLINK_FOLLOW) == 0)
                return true;

            // Without /proc, linking the descriptor itself needs a newer kernel or privilege.
            return errno == ENOENT && linkat (handle, "", AT_FDCWD, path.text, AT_EMPTY_PATH) == 0;
        }

        // A complete, held object without a name: it goes away with its last descriptor, so a
        // creator that dies before linking it leaves nothing behind.
        Handle makeComplete (const void* initialContents, std::size_t size) noexcept
        {
            const auto handle = ::open (directory, O_TMPFILE | O_RDWR | O_CLOEXEC, ownerReadWrite);

            if (handle == noHandle)
                return noHandle;

            TONELATCH_STEP ("create-made");

            // The umask may have taken bits away; the owner needs both.
            const auto complete = fchmod (handle, ownerReadWrite) == 0
                                  && ftruncate (handle, (off_t) size) == 0
                                  && pwrite (handle, initialContents, size, 0) == (ssize_t) size;

            if (! complete)
            {
                ::close (handle);
                return noHandle;
            }

            TONELATCH_STEP ("create-written");

            if (lock (handle, LOCK_SH) != 0)
            {
                ::close (handle);
                return noHandle;
            }

            TONELATCH_STEP ("create-held");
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
        Path path;

        if (! makePath (path, name))
            return {};

        const auto made = makeComplete (initialContents, size);

        if (made == noHandle)
            return {};

        CreateResult result;

        for (int round = 0; round < maxRounds; ++round)
        {
            if (linkUnder (path, made))
            {
                TONELATCH_STEP ("create-linked");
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
        {
            TONELATCH_STEP ("release-last");

            if (removeName (path, handle))
                TONELATCH_STEP ("release-removed");
        }

        ::close (handle);
    }

    void abandon (Handle handle) noexcept
    {
        // The lock stays with the open file description for as long as the process that took
        // it keeps its own descriptor; closing this copy only stops it keeping the hold alive.
        if (handle != noHandle)
            ::close (handle);
    }
} // namespace NamedSharedMemory
