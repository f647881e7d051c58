#pragma once

#include <cstddef>

// A small layer over POSIX shared memory that gives a named, fixed-size block the lifetime of a
// named mapping: it exists exactly as long as some process holds it, and nobody ever sees it
// half-made. It has no JUCE dependency so it stays small and portable.
//
// How the objects under /dev/shm (where glibc's shm_open keeps them) are held:
// - Every holder keeps a shared flock on its descriptor of the object for as long as it uses it.
//   The kernel drops the lock when the process ends, however it ends, so a crashed holder keeps
//   nothing alive.
// - A creator makes the object without any name (O_TMPFILE), writes all of its initial contents,
//   takes its shared lock and only then links it under the real name (the link fails when the
//   name is taken). An object that has the name is therefore complete and held, and a creator
//   that dies before the link leaves nothing behind.
// - An opener first tries the exclusive lock without waiting. Getting it means nobody holds the
//   object (its holders crashed, or a program made it without holding it): the opener removes
//   the name and reports that there is none, so a fresh object is created. Otherwise the opener
//   waits for its shared lock and checks that the name still refers to the object it opened;
//   when it no longer does (the last holder removed it meanwhile), it starts again. The wait
//   lasts only while another process holds the exclusive lock to remove the name.
// - At release, a holder that gets the exclusive lock without waiting is the last one: it removes
//   the name, if it still refers to this object, before closing. Only a holder of the exclusive
//   lock ever removes a name, so a holder's check of the name stays true while it holds.
// - A flock belongs to the open file description, which a forked child shares: only the process
//   that took a hold may release it (see abandon).
// So after every process has ended nothing is left but, when the last holder was killed, the
// name of an object that nobody holds, which the next opener replaces.
// Another program that uses the object (a publishing program) keeps it alive by holding the same
// shared lock on its own descriptor while it runs.
namespace NamedSharedMemory
{
    // A file descriptor of the object, holding its shared lock; noHandle when there is none.
    using Handle = int;
    constexpr Handle noHandle = -1;

    struct CreateResult
    {
        Handle handle = noHandle;
        // True when a live object had the name already: the handle then holds that object,
        // whose contents and size were left untouched.
        bool alreadyExisted = false;
    };

    // Opens the live object of that name and becomes one of its holders. Gives noHandle when
    // there is none, when it cannot be opened, or when nobody held it (it is then removed).
    Handle open (const char* name) noexcept;

    // Makes an object of `size` bytes holding `initialContents`, readable and writable by its
    // owner only, and puts it under the name already complete and held. When a live object has
    // the name, holds that one instead and writes nothing. Gives noHandle when neither works.
    CreateResult create (const char* name, const void* initialContents, std::size_t size) noexcept;

    // Maps the first `size` bytes for reading and writing. Gives nullptr when the mapping fails
    // or the object is shorter than `size`, so no byte past its end is ever mapped.
    void* map (Handle handle, std::size_t size) noexcept;

    void unmap (void* address, std::size_t size) noexcept;

    // Lets go of a handle from open or create. The last holder removes the name first. Only for
    // the process that got the handle.
    void close (const char* name, Handle handle) noexcept;

    // Closes a copy of another process's handle (what a forked child inherits) without touching
    // the object's lock or name: the hold stays with the process that took it. Safe to call in
    // the child of a fork.
    void abandon (Handle handle) noexcept;
} // namespace NamedSharedMemory
