// What a host's scan costs: one processor constructed and destroyed, and within it the parse
// of the compiled-in scale database.
#include "ScaleDatabase.h"
#include "TonariumAudioProcessor.h"

#include <benchmark/benchmark.h>

static void constructAndDestroyProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<TonariumAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}
BENCHMARK (constructAndDestroyProcessor)->Unit (benchmark::kMicrosecond);

static void loadScaleDatabaseOnly (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto database = loadScaleDatabase();
        benchmark::DoNotOptimize (database);
    }
}
BENCHMARK (loadScaleDatabaseOnly)->Unit (benchmark::kMicrosecond);

