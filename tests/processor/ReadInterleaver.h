#pragma once

// Lands a publication between two given reads of the shared-state block, exactly: the page of
// the process's view is made inaccessible, so every instruction that touches it faults; the
// fault handler lets that one instruction run (opening the page and setting the trap flag, so
// the processor stops again right after it), counts it, and after the chosen access runs the
// callback before closing the page again. The callback writes through another mapping of the
// same block, as the publishing program does, so its own writes are not counted.
//
// Linux x86-64 only, and not under ThreadSanitizer, which holds signals back.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

class ReadInterleaver
{
public:
    // Watches the page that holds `address`; `between` runs right after access number
    // `afterAccess` (counted from 1). With afterAccess 0 nothing runs, and the accesses are only
    // counted.
    ReadInterleaver (const void* address, int afterAccess, std::function<void()> between)
    {
        const auto pageSize = (std::uintptr_t) sysconf (_SC_PAGESIZE);
        state().page = (void*) ((std::uintptr_t) address & ~(pageSize - 1));
        state().pageSize = (size_t) pageSize;
        state().accesses = 0;
        state().afterAccess = afterAccess;
        state().between = std::move (between);

        struct sigaction action = {};
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset (&action.sa_mask);
        action.sa_sigaction = onFault;
        EXPECT_EQ (sigaction (SIGSEGV, &action, &previousFault), 0);
        action.sa_sigaction = onStep;
        EXPECT_EQ (sigaction (SIGTRAP, &action, &previousStep), 0);

        close();
    }

    ~ReadInterleaver()
    {
        open();
        sigaction (SIGSEGV, &previousFault, nullptr);
        sigaction (SIGTRAP, &previousStep, nullptr);
        state().between = nullptr;
    }

    // How many instructions have touched the page so far.
    int getAccesses() const { return state().accesses; }

private:
    struct State
    {
        void* page = nullptr;
        size_t pageSize = 0;
        volatile int accesses = 0;
        int afterAccess = 0;
        std::function<void()> between;
    };

    static State& state()
    {
        static State s;
        return s;
    }

    static void open() { mprotect (state().page, state().pageSize, PROT_READ | PROT_WRITE); }
    static void close() { mprotect (state().page, state().pageSize, PROT_NONE); }

    static constexpr greg_t trapFlag = 0x100;

    static void onFault (int, siginfo_t* info, void* context)
    {
        const auto at = (std::uintptr_t) info->si_addr, page = (std::uintptr_t) state().page;

        if (at < page || at >= page + state().pageSize)
            std::abort(); // a real fault elsewhere

        open();
        static_cast<ucontext_t*> (context)->uc_mcontext.gregs[REG_EFL] |= trapFlag;
    }

    static void onStep (int, siginfo_t*, void* context)
    {
        static_cast<ucontext_t*> (context)->uc_mcontext.gregs[REG_EFL] &= ~trapFlag;
        state().accesses = state().accesses + 1;

        if (state().accesses == state().afterAccess && state().between)
            state().between();

        close();
    }

    struct sigaction previousFault = {}, previousStep = {};
};
