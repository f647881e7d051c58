// A process that holds a shared-state block with the plug-in's own code, built with its steps
// named, so the tests can end it (SIGKILL) or pause it (SIGSTOP) at any one of them.
//
//   SharedStateStepProcess <name> [<step> kill|stop]
//
// It opens or creates the block and writes one letter to its standard output: 'c' when it
// created the block, 'o' when it opened one, 'n' when it has none. It holds the block until a
// byte or the end of its standard input arrives, lets go of it and exits with 0. At the first
// time it reaches <step> it raises the signal; after a SIGSTOP it goes on when continued.

#include "SharedStateBlock.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
    const char* stepToStopAt = nullptr;
    int signalAtStep = 0;
}

void sharedMemoryStep (const char* step) noexcept
{
    if (stepToStopAt != nullptr && std::strcmp (step, stepToStopAt) == 0)
    {
        stepToStopAt = nullptr;
        raise (signalAtStep);
    }
}

int main (int argc, char** argv)
{
    // Only ever against a /dev/shm of the tests' own.
    if (std::getenv ("TONELATCH_SHARED_MEMORY") == nullptr || (argc != 2 && argc != 4))
    {
        std::fprintf (stderr, "SharedStateStepProcess: run only by the shared-state tests, with a /dev/shm of their own\n");
        return 2;
    }

    if (argc == 4)
    {
        const std::string action = argv[3];
        stepToStopAt = argv[2];
        signalAtStep = action == "kill" ? SIGKILL : action == "stop" ? SIGSTOP : 0;

        if (signalAtStep == 0)
            return 2;
    }

    SharedStateMapping mapping;
    openSharedState (mapping, argv[1]);

    const char opening = mapping.view == nullptr ? 'n' : mapping.createdNew ? 'c' : 'o';

    if (write (STDOUT_FILENO, &opening, 1) != 1)
        return 3;

    char command;
    (void) ! read (STDIN_FILENO, &command, 1);

    closeSharedState (mapping);
    return 0;
}
