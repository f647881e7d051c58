#pragma once

#include <cstddef>

// A small layer over POSIX shared memory that gives the few operations a named, fixed-size
// block needs: open by name, create (telling whether it was already there), map, unmap, close.
// It has no JUCE dependency so it stays small and portable.
namespace NamedSharedMemory
{
    // A file descriptor of the shared-memory object; noHandle when there is none.
    using Handle = int;
    constexpr Handle noHandle = -1;

    struct CreateResult
    {
        Handle handle = noHandle;
        // True when the name already named an object: the handle then refers to that object,
        // whose contents and size were left untouched.
        bool alreadyExisted = false;
    };

    // Opens an existing object for reading and writing. Gives noHandle when there is none
    // or it cannot be opened.
    Handle open (const char* name) noexcept;

    // Creates the object exclusively, readable and writable by its owner only, and sizes it to
    // `size` zero bytes. When an object of that name exists already, opens it instead and
    // writes nothing. Gives noHandle when neither works.
    CreateResult create (const char* name, std::size_t size) noexcept;

    // Maps the first `size` bytes for reading and writing. Gives nullptr when the mapping fails
    // or the object is shorter than `size`, so no byte past its end is ever mapped.
    void* map (Handle handle, std::size_t size) noexcept;

    void unmap (void* address, std::size_t size) noexcept;
    void close (Handle handle) noexcept;
} // namespace NamedSharedMemory
