#include "SavedState.h"

#include "SavedStateText.h"

#include <cmath>

namespace SavedState
{
    namespace
    {
        const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

        // How wide a property's value is written into a saved state.
        size_t writtenWidth (const juce::var& value)
        {
            juce::ValueTree element { paramType };
            element.setProperty (valueProperty, value, nullptr);
            return element.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8();
        }

        // What later saves write must load again, so it has to fit the limit too. The framework
        // writes back as references the characters it read raw, and each parameter may write its
        // value into the last element naming it: measured with each such value at least as wide
        // as the widest a parameter writes. A state that fits stays within the limit however often
        // it is saved and loaded again.
        bool fitsWhenWrittenBack (const juce::ValueTree& state, const juce::StringArray& parameterIDs)
        {
            const juce::var widestValue { "11.0" };
            auto written = state.createCopy();

            for (const auto& id : parameterIDs)
            {
                for (auto i = written.getNumChildren(); --i >= 0;)
                {
                    auto element = written.getChild (i);

                    if (element[idProperty] == id)
                    {
                        if (! element.hasProperty (valueProperty) || writtenWidth (element[valueProperty]) < writtenWidth (widestValue))
                            element.setProperty (valueProperty, widestValue, nullptr);

                        break;
                    }
                }
            }

            juce::MemoryBlock blob;

            if (auto xml = written.createXml())
                juce::AudioProcessor::copyXmlToBinary (*xml, blob);

            return blob.getSize() <= (size_t) SavedStateText::maxBlobBytes;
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
        // Refused like text that doesn't parse, before the framework gets lost in it.
        if (sizeInBytes > SavedStateText::maxBlobBytes)
            return;

        if (sizeInBytes > 8)
        {
            const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

            if (length > 0 && ! SavedStateText::isSafeToRead (static_cast<const juce::uint8*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length)))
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
        juce::StringArray parameterIDs, missing;

        for (auto* parameter : parameters.processor.getParameters())
            if (auto* withID = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                parameterIDs.add (withID->getParameterID());

        for (const auto& id : parameterIDs)
        {
            if (! newState.getChildWithProperty (idProperty, id).isValid())
                missing.add (id);

            // A "value" of NaN (older versions saved a host's NaN as "nan") is no value: like a
            // NaN from the host it changes nothing, and the element gets the current value.
            for (auto element : newState)
                if (element.getProperty (idProperty).toString() == id && element.hasProperty (valueProperty)
                    && std::isnan ((double) element.getProperty (valueProperty)))
                    element.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
        }

        missing.sort (false);

        for (const auto& id : missing)
        {
            juce::ValueTree element { paramType };
            element.setProperty (idProperty, id, nullptr);
            element.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
            newState.appendChild (element, nullptr);
        }

        if (! fitsWhenWrittenBack (newState, parameterIDs))
            return;

        parameters.replaceState (newState);
    }
}
