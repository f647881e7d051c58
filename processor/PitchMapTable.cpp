/*
 * Resolves each root and scale-class pair into a 12-entry pitch-class map once at construction;
 * get then only clamps its indices and reads.
 */
#include "PitchMapTable.h"

#include "ScaleDatabase.h"

PitchMapTable::PitchMapTable (const juce::var& scaleDatabase)
{
    for (int root = 0; root < numRoots; ++root)
    {
        for (int scaleClass = 0; scaleClass < numScaleClasses; ++scaleClass)
        {
            // Row-major by root: root 2 with scale class 3 sits at 2 * 7 + 3 = 17, the same index
            // get computes.
            auto& map = maps[(size_t) (root * numScaleClasses + scaleClass)];
            const auto found = findScalePitchMap (root, static_cast<ScaleUtils::ScaleClass> (scaleClass), scaleDatabase);
            const auto* targets = found.getArray();

            // The compiled-in database covers every root and class; should it ever be damaged,
            // a missing entry leaves that pitch class where it is.
            for (int pc = 0; pc < 12; ++pc)
            {
                const auto target = targets != nullptr ? (*targets)[pc] : juce::var();
                // A numeric entry is clamped into 0..11, so 14 reads as 11; a non-number keeps pc.
                map[(size_t) pc] = target.isInt() || target.isInt64() || target.isDouble()
                                       ? juce::jlimit (0, 11, static_cast<int> (target))
                                       : pc;
            }
        }
    }
}

const PitchMapTable::PitchMap& PitchMapTable::get (int rootIndex, int scaleClassIndex) const noexcept
{
    const auto root = juce::jlimit (0, numRoots - 1, rootIndex);
    const auto scaleClass = juce::jlimit (0, numScaleClasses - 1, scaleClassIndex);
    return maps[(size_t) (root * numScaleClasses + scaleClass)];
}
