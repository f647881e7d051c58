/*
 * Reads the compiled-in scale JSON and finds a scale's pitch map by a linear search over its
 * records.
 */
#include "ScaleDatabase.h"

#include "TonelatchResources.h"

juce::var loadScaleDatabase()
{
    juce::MemoryInputStream stream (TonelatchResources::ScalesData_json,
                                    TonelatchResources::ScalesData_jsonSize,
                                    true);
    const auto parsed = juce::JSON::parse (stream.readEntireStreamAsString());
    return parsed["scales"];
}

juce::var findScalePitchMap (int root, ScaleUtils::ScaleClass scaleClass, juce::var scales)
{
    const auto classText = scaleClassText (scaleClass).toLowerCase();
    const auto reducedRoot = normaliseScaleRoot (root, scaleClass);

    for (int i = 0; i < scales.size(); ++i)
    {
        const auto& record = scales[i];

        // Root and class text must both match; a symmetric class is matched by its reduced root,
        // so root 7 octatonic finds the record with root 1.
        if (static_cast<int> (record["root"]) == reducedRoot
            && record["scale_class"].toString() == classText)
            return record["pitch_map"];
    }

    return {};
}
