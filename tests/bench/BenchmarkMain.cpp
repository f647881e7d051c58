// The benchmarks' main: JUCE's GUI initialiser around Google Benchmark, so timers, value trees
// and graphics work as in the plug-in. Processing a block reaches the shared-state block, so
// every benchmark runs with a /dev/shm of its own, as the tests do.
#include "../PrivateSharedMemory.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (! PrivateSharedMemory::enter())
    {
        std::fprintf (stderr, "The benchmarks reach the shared-state block by its real name and need a /dev/shm "
                              "of their own: run them as root or through scripts/test.sh\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
