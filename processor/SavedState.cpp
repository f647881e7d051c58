#include "SavedState.h"

namespace SavedState
{
    void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
    {
        // copyState takes the state's lock and flushes the current values into the tree first.
        if (auto xml = parameters.copyState().createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }

    void load (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return;

        auto newState = juce::ValueTree::fromXml (*xml);
        if (! newState.isValid())
            return;

        // JUCE would append a bare element for a parameter the blob doesn't name and so reset it to
        // its default; an element that carries the current value keeps it, and keeps it in later saves.
        const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };
        juce::StringArray missing;

        for (auto* parameter : parameters.processor.getParameters())
            if (auto* withID = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! newState.getChildWithProperty (idProperty, withID->getParameterID()).isValid())
                    missing.add (withID->getParameterID());

        missing.sort (false);

        for (const auto& id : missing)
        {
            juce::ValueTree element { paramType };
            element.setProperty (idProperty, id, nullptr);
            element.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
            newState.appendChild (element, nullptr);
        }

        parameters.replaceState (newState);
    }
}
