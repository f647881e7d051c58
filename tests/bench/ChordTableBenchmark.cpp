// What the first chord status costs (parsing and building the chord table) and what each later
// chord name costs (one lookup and the display rewrite).

#include "ChordRecognizer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr juce::uint16 dMajorSeventh = (1 << 2) | (1 << 6) | (1 << 9) | (1 << 1);
constexpr juce::uint16 diminishedSeventh = (1 << 0) | (1 << 3) | (1 << 6) | (1 << 9);
constexpr juce::uint16 unknownSet = (1 << 0) | (1 << 4) | (1 << 7);

void buildChordTable (benchmark::State& state)
{
    for (auto _ : state)
    {
        const ChordRecognizer recognizer;
        benchmark::DoNotOptimize (recognizer.getChordsByPitchClassSet().size());
    }
}

// Runs first and once: the true first use, which also fills the framework's identifier pool
// with the 1,368 member names. Later builds find the names pooled already.
BENCHMARK (buildChordTable)->Name ("chordTableFirstUseInProcess")->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (buildChordTable)->Name ("chordTableRebuild")->Unit (benchmark::kMillisecond);

void getChordName (benchmark::State& state, int root, juce::uint16 mask)
{
    const auto& recognizer = getChordRecognizer();

    for (auto _ : state)
        benchmark::DoNotOptimize (recognizer.getChordName (root, mask));
}
BENCHMARK_CAPTURE (getChordName, dMajorSeventh, 2, dMajorSeventh);
BENCHMARK_CAPTURE (getChordName, diminishedSeventhLastOfTwenty, 1, diminishedSeventh);
BENCHMARK_CAPTURE (getChordName, unknownSet, 0, unknownSet);
} // namespace


