#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's saved state: the parameter tree as JUCE's XML state blob
// ("VC2!", 32-bit length, single-line XML, one zero byte).
namespace SavedState
{
    void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);

    // A blob that fails any check changes nothing. A blob larger than SavedStateText::maxBlobBytes
    // or a state that later saves would write larger, and text that the framework can't read safely
    // (SavedStateText::isSafeToRead), count as unreadable. In a readable one, a parameter whose
    // element has no "value" returns to its default and one that no element names keeps its value;
    // elements and attributes we don't use are kept for later saves.
    void load (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);
}
