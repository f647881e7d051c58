#pragma once

#include <juce_core/juce_core.h>

// Which saved-state text the framework may be handed. Its XML parser recurses once per level of
// nesting, expands entities from a document type declaration without bound, reads past the end of
// the text on a broken character reference, steps past the end on broken UTF-8 and loops on a
// processing instruction inside an element; its value tree allocates whatever size an attribute
// named "base64:..." claims. Text that could lead it into any of these is unreadable; so is a
// blob beyond the size below, which also keeps loading and saving quick (the framework turns a
// tree's properties into XML attributes in quadratic time).
namespace SavedStateText
{
    // The plug-in writes about 270 bytes and two levels of elements; these leave room for what a
    // later version may add.
    inline constexpr int maxBlobBytes = 16 * 1024;
    inline constexpr int maxNestingDepth = 32;

    // Whether the text (up to its first zero byte) is strict UTF-8 and the framework would read it
    // without any of the faults above: no document type or other declaration, no processing
    // instruction but one at the very start, only the five predefined entities and character
    // references of 1 to 8 hex or 1 to 12 decimal digits naming a Unicode scalar value other than
    // 0, ASCII names, quoted attribute values, no attribute twice in an element, binary data no
    // larger than its text holds, elements nested at most maxNestingDepth deep. Whatever follows the root element is never read by the
    // parser, nor here.
    bool isSafeToRead (const juce::uint8* text, size_t size);
}
