/*
 * Replaces the global operator new and delete, malloc, calloc, realloc, and the pthread mutex,
 * rwlock, spinlock and semaphore waits with wrappers. Each wrapper adds one to a shared atomic
 * counter when the calling thread has set its thread-local flag, then forwards to the C library.
 * start snapshots the three counters into a thread-local and sets the flag; stop clears it and
 * returns the differences as one block, so the two must be paired on one thread. Because the
 * counters are shared, a result is one thread's own only while no other thread is counting.
 */
#include "AudioThreadCalls.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers bring their own allocator and lock interceptors, so nothing is replaced and
    // every counter stays at zero.
    #define TONELATCH_COUNTS_CALLS 0
#else
    #define TONELATCH_COUNTS_CALLS 1
#endif

namespace
{
    // Only the thread that sets the flag is counted, and only while it is set.
    thread_local bool countingThisThread = false;
    // Totals over every counting thread; relaxed increments suffice because only start and stop
    // read them.
    std::atomic<long> operatorNewCalls { 0 }, mallocCalls { 0 }, lockCalls { 0 };

    // Marked maybe_unused because in a sanitizer build no wrapper calls it.
    [[maybe_unused]] void countIf (std::atomic<long>& counter) noexcept
    {
        if (countingThisThread)
            counter.fetch_add (1, std::memory_order_relaxed);
    }
}

#if TONELATCH_COUNTS_CALLS
extern "C"
{
    // glibc's own allocator entry points; the wrappers call these rather than malloc, which in
    // this binary names the counting wrapper and would recurse into itself.
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void __libc_free (void*) noexcept;

    // free is not replaced, so only requests for memory are counted, never releases.
    void* malloc (std::size_t size) noexcept
    {
        countIf (mallocCalls);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countIf (mallocCalls);
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, std::size_t size) noexcept
    {
        countIf (mallocCalls);
        return __libc_realloc (block, size);
    }
}

namespace
{
    // Backs every throwing operator new. A zero-byte request becomes one byte so each call gets a
    // distinct block; alignments above max_align_t go to memalign, e.g. an alignas (64) type gets
    // memalign (64, size), while smaller ones are already met by malloc.
    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        countIf (operatorNewCalls);
        const auto bytes = size == 0 ? 1 : size;
        if (auto* block = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, bytes) : __libc_malloc (bytes))
            return block;
        throw std::bad_alloc();
    }

    // The C library's own function behind a name this binary takes over, found once.
    template <typename Function>
    Function next (Function& cached, const char* name) noexcept
    {
        // A null cache means not yet looked up; RTLD_NEXT finds the definition after this
        // binary's, so a wrapper reaches the library's call rather than itself.
        if (cached == nullptr)
            cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        return cached;
    }

    int (*nextMutexLock) (pthread_mutex_t*) = nullptr;
    int (*nextMutexTryLock) (pthread_mutex_t*) = nullptr;
    int (*nextMutexTimedLock) (pthread_mutex_t*, const timespec*) = nullptr;
    int (*nextReadLock) (pthread_rwlock_t*) = nullptr;
    int (*nextWriteLock) (pthread_rwlock_t*) = nullptr;
    int (*nextSpinLock) (pthread_spinlock_t*) = nullptr;
    int (*nextSemWait) (sem_t*) = nullptr;
    int (*nextSemTimedWait) (sem_t*, const timespec*) = nullptr;

    // Resolved before main, while one thread runs.
    [[gnu::constructor]] void findTheLibrarysLocks()
    {
        // Filling every cache here means later threads only read them; a lock taken by an earlier
        // static initialiser still gets its lookup through next.
        next (nextMutexLock, "pthread_mutex_lock");
        next (nextMutexTryLock, "pthread_mutex_trylock");
        next (nextMutexTimedLock, "pthread_mutex_timedlock");
        next (nextReadLock, "pthread_rwlock_rdlock");
        next (nextWriteLock, "pthread_rwlock_wrlock");
        next (nextSpinLock, "pthread_spin_lock");
        next (nextSemWait, "sem_wait");
        next (nextSemTimedWait, "sem_timedwait");
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocate (size, (std::size_t) alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocate (size, (std::size_t) alignment); }
// The nothrow forms count the same way but return null on failure instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { countIf (operatorNewCalls); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { countIf (operatorNewCalls); return __libc_malloc (size == 0 ? 1 : size); }
// Every form frees through __libc_free whatever size or alignment it is told, since blocks from
// __libc_malloc and __libc_memalign are both released that way; deletes are not counted.
void operator delete (void* block) noexcept { __libc_free (block); }
void operator delete[] (void* block) noexcept { __libc_free (block); }
void operator delete (void* block, std::size_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::size_t) noexcept { __libc_free (block); }
void operator delete (void* block, std::align_val_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::align_val_t) noexcept { __libc_free (block); }
void operator delete (void* block, std::size_t, std::align_val_t) noexcept { __libc_free (block); }
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept { __libc_free (block); }

extern "C"
{
    // Each wrapper counts an attempt, not an acquisition: a failed trylock or a timed-out wait
    // still adds one.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        countIf (lockCalls);
        return next (nextMutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        countIf (lockCalls);
        return next (nextMutexTryLock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* until) noexcept
    {
        countIf (lockCalls);
        return next (nextMutexTimedLock, "pthread_mutex_timedlock") (mutex, until);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        countIf (lockCalls);
        return next (nextReadLock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        countIf (lockCalls);
        return next (nextWriteLock, "pthread_rwlock_wrlock") (lock);
    }

    int pthread_spin_lock (pthread_spinlock_t* lock) noexcept
    {
        countIf (lockCalls);
        return next (nextSpinLock, "pthread_spin_lock") (lock);
    }

    int sem_wait (sem_t* semaphore)
    {
        countIf (lockCalls);
        return next (nextSemWait, "sem_wait") (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* until)
    {
        countIf (lockCalls);
        return next (nextSemTimedWait, "sem_timedwait") (semaphore, until);
    }
}
#endif

namespace AudioThreadCalls
{
    // Adds field by field, blocks included, so summing the results of several stops also counts
    // the blocks.
    Counts& Counts::operator+= (const Counts& other)
    {
        operatorNew += other.operatorNew;
        mallocFamily += other.mallocFamily;
        locks += other.locks;
        blocks += other.blocks;
        return *this;
    }

    std::ostream& operator<< (std::ostream& os, const Counts& counts)
    {
        return os << counts.operatorNew << " operator new, " << counts.mallocFamily << " malloc/calloc/realloc and "
                  << counts.locks << " lock calls in " << counts.blocks << " blocks";
    }

    bool isCounting() { return TONELATCH_COUNTS_CALLS != 0; }

    namespace
    {
        thread_local Counts atStart;
    }

    void start()
    {
        // The snapshot comes before the flag is set, so nothing start does is counted; blocks is
        // zero here because only stop reports one.
        atStart = { operatorNewCalls.load(), mallocCalls.load(), lockCalls.load(), 0 };
        countingThisThread = true;
    }

    Counts stop()
    {
        countingThisThread = false;
        // The flag is cleared first so building the result cannot count. Example: operatorNewCalls
        // at 10 when start ran and 13 now gives 3, with blocks 1.
        return { operatorNewCalls.load() - atStart.operatorNew, mallocCalls.load() - atStart.mallocFamily,
                 lockCalls.load() - atStart.locks, 1 };
    }
}
