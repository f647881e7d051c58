#pragma once

#include "Vst3SdkHost.h"

#include <initializer_list>
#include <string>
#include <utility>

// The bytes of a component state as the plug-in and its VST3 client write them, for tests that
// hand the built module states of their own making.
namespace StateBytes
{
    inline const std::string freshXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonariumParams>"
                                        "<PARAM id=\"INTERRUPT\" value=\"1.0\"/><PARAM id=\"MODE\" value=\"0.0\"/>"
                                        "<PARAM id=\"ROOT\" value=\"0.0\"/><PARAM id=\"SCALE_CLASS\" value=\"1.0\"/>"
                                        "</TonariumParams>";

    inline void appendLittleEndian (Bytes& bytes, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    inline void appendText (Bytes& bytes, const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
    }

    inline Bytes concatenate (Bytes first, const Bytes& second)
    {
        first.insert (first.end(), second.begin(), second.end());
        return first;
    }

    // The framework's state blob: magic, length, single-line XML, one zero byte.
    inline Bytes stateBlob (const std::string& xml)
    {
        Bytes blob;
        blob.reserve (xml.size() + 9);
        appendText (blob, "VC2!");
        appendLittleEndian (blob, xml.size(), 4);
        appendText (blob, xml);
        blob.push_back (0);
        return blob;
    }

    // The start of the VST3 client's private value tree: its type, the number of properties and
    // the first, the bypass state.
    inline Bytes privateTreeStart (bool bypassed, std::uint8_t numProperties)
    {
        Bytes tree;
        appendText (tree, std::string ("JUCEPrivateData") + '\0');
        tree.insert (tree.end(), { 1, numProperties });
        appendText (tree, std::string ("Bypass") + '\0');
        tree.insert (tree.end(), { 1, 1, (std::uint8_t) (bypassed ? 2 : 3) });
        return tree;
    }

    // The VST3 client's private value tree as it writes it: the bypass state.
    inline Bytes privateTree (bool bypassed)
    {
        auto tree = privateTreeStart (bypassed, 1);
        tree.push_back (0); // no children
        return tree;
    }

    // What the client adds after the blob around its private tree, with the size field as given.
    inline Bytes suffixAround (const Bytes& tree, std::uint64_t sizeField)
    {
        Bytes suffix;
        appendLittleEndian (suffix, 0, 8);
        suffix.insert (suffix.end(), tree.begin(), tree.end());
        appendLittleEndian (suffix, sizeField, 8);
        appendText (suffix, "JUCEPrivateData");
        return suffix;
    }

    inline Bytes clientSuffix (bool bypassed)
    {
        return suffixAround (privateTree (bypassed), 29);
    }

    // The fresh XML with some parameters' values replaced by others of the same length.
    inline std::string xmlWithValues (std::initializer_list<std::pair<std::string, std::string>> values)
    {
        auto xml = freshXml;

        for (const auto& [id, value] : values)
        {
            const auto key = "id=\"" + id + "\" value=\"";
            const auto at = xml.find (key);

            if (at != std::string::npos)
                xml.replace (at + key.size(), value.size(), value);
        }

        return xml;
    }
}
