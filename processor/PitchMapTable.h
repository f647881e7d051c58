#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Every ROOT index with every SCALE_CLASS index, resolved from the scale database once, so the
// audio thread changes scale with a table read instead of a search that allocates.
class PitchMapTable
{
public:
    using PitchMap = std::array<int, 12>;

    static constexpr int numRoots = 12;
    static constexpr int numScaleClasses = 7;

    explicit PitchMapTable (const juce::var& scaleDatabase);

    // Indices outside the parameters' ranges are clamped, as the parameters themselves are.
    const PitchMap& get (int rootIndex, int scaleClassIndex) const noexcept;

private:
    std::array<PitchMap, numRoots * numScaleClasses> maps {};
};
