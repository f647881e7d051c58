#include "PrivateSharedMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>

namespace PrivateSharedMemory
{
    namespace
    {
        bool isolate()
        {
            // Mounts must not travel back to the machine's namespace before /dev/shm is replaced.
            return unshare (CLONE_NEWNS) == 0
                && mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                && mount ("tonelatch-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
        }
    } // namespace

    bool enter()
    {
        const auto* const setting = std::getenv (environmentVariable);
        const std::string mode = setting != nullptr ? setting : "";

        if (mode == "private")
            return true;

        if (isolate())
        {
            // Child processes inherit the namespace; tell them they need not make another.
            setenv (environmentVariable, "private", 1);
            return true;
        }

        if (mode == "machine")
        {
            std::fprintf (stderr, "WARNING: no private /dev/shm; this process uses the machine's shared-state block\n");
            return true;
        }

        return false;
    }
} // namespace PrivateSharedMemory
