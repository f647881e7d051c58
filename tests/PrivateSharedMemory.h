#pragma once

// The plug-in reaches its shared-state block by a fixed, machine-wide name. Test processes that
// reach it get a /dev/shm of their own (a tmpfs in a private mount namespace), so they never
// disturb a host or publishing program that uses the real block on the same machine.
//
// scripts/test.sh runs the tests and benchmarks in such a namespace already and says so through
// TONELATCH_SHARED_MEMORY=private; it sets TONELATCH_SHARED_MEMORY=machine when namespaces are
// not available and it runs the tests against the machine's /dev/shm on purpose.
namespace PrivateSharedMemory
{
    constexpr const char* environmentVariable = "TONELATCH_SHARED_MEMORY";

    // Called first thing in main, while the process still has a single thread (a mount
    // namespace cannot be left behind by the other threads of a process). Unless the
    // environment says the process is isolated already or may use the machine's /dev/shm,
    // enters a private namespace with its own /dev/shm. False when neither holds (not root):
    // the process must then leave the block alone.
    bool enter();
} // namespace PrivateSharedMemory
