#include "SavedState.h"

#include <cmath>

namespace SavedState
{
    namespace
    {
        // Whether JUCE's XML parser can walk the text, up to its first zero byte, without stepping
        // past its end or looping for ever. It steps over a UTF-8 sequence by its first byte alone,
        // so text that ends inside one or has stray continuation bytes takes it past the end (JUCE's
        // own isValidString doesn't look at the continuation bytes); and it loops on a processing
        // instruction followed by text inside an element. Only whole sequences pass, and no "<?"
        // but the declaration's at the start.
        bool parserCanWalk (const juce::uint8* text, size_t size)
        {
            for (size_t i = 0; i < size && text[i] != 0;)
            {
                const auto first = text[i++];

                if (first == '<' && i > 1 && i < size && text[i] == '?')
                    return false;

                const auto numContinuations = first < 0x80                 ? 0
                                            : first >= 0xc2 && first < 0xe0 ? 1
                                            : first >= 0xe0 && first < 0xf0 ? 2
                                            : first >= 0xf0 && first < 0xf5 ? 3
                                                                            : -1;
                if (numContinuations < 0)
                    return false;

                for (int n = 0; n < numContinuations; ++n, ++i)
                    if (i >= size || (text[i] & 0xc0) != 0x80)
                        return false;
            }

            return true;
        }
    }

    void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
    {
        // copyState takes the state's lock and flushes the current values into the tree first.
        if (auto xml = parameters.copyState().createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }

    void load (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
    {
        // Refused like text that doesn't parse, before the framework's parser gets lost in it.
        if (sizeInBytes > 8)
        {
            const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

            if (length > 0 && ! parserCanWalk (static_cast<const juce::uint8*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length)))
                return;
        }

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
        {
            if (auto* withID = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                const auto id = withID->getParameterID();

                if (! newState.getChildWithProperty (idProperty, id).isValid())
                    missing.add (id);

                // A "value" of NaN (older versions saved a host's NaN as "nan") is no value: like a
                // NaN from the host it changes nothing, and the element gets the current value.
                for (auto element : newState)
                    if (element.getProperty (idProperty).toString() == id && element.hasProperty (valueProperty)
                        && std::isnan ((double) element.getProperty (valueProperty)))
                        element.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
            }
        }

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
