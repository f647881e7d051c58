#include "SavedStateText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace SavedStateText
{
    namespace
    {
        using juce::uint8;

        // Whole sequences only, no overlong forms, no surrogates, nothing past U+10FFFF. The parser
        // steps over a sequence by its first byte alone, so a broken one takes it past the end; and
        // an overlong form would decode to a character ('<' among them) that the byte-wise reading
        // below doesn't see.
        bool isStrictUtf8 (const uint8* text, size_t size)
        {
            for (size_t i = 0; i < size;)
            {
                const auto first = text[i++];

                if (first < 0x80)
                    continue;

                int numContinuations = 0;
                uint8 secondLowest = 0x80, secondHighest = 0xbf;

                // clang-format off
                if (first >= 0xc2 && first <= 0xdf)       numContinuations = 1;
                else if (first == 0xe0)                   { numContinuations = 2; secondLowest = 0xa0; }
                else if (first == 0xed)                   { numContinuations = 2; secondHighest = 0x9f; }
                else if (first >= 0xe1 && first <= 0xef)  numContinuations = 2;
                else if (first == 0xf0)                   { numContinuations = 3; secondLowest = 0x90; }
                else if (first == 0xf4)                   { numContinuations = 3; secondHighest = 0x8f; }
                else if (first >= 0xf1 && first <= 0xf3)  numContinuations = 3;
                else                                      return false;
                // clang-format on

                for (int n = 0; n < numContinuations; ++n, ++i)
                {
                    const auto lowest = n == 0 ? secondLowest : (uint8) 0x80;
                    const auto highest = n == 0 ? secondHighest : (uint8) 0xbf;

                    if (i >= size || text[i] < lowest || text[i] > highest)
                        return false;
                }
            }

            return true;
        }

        // The parser's own name characters. It asks the C library's locale about letters beyond
        // ASCII, so those are left out: a name here means the same to the parser on every host.
        bool isNameCharacter (uint8 c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == ':' || c == '.';
        }

        // Reads the text as the parser does, refusing every construct on which it goes wrong and
        // every one it reads differently from plain XML, so that the two always agree on where an
        // element, an attribute value or a reference begins and ends.
        class TextWalk
        {
        public:
            TextWalk (const uint8* textToRead, size_t textSize)
                : text (textToRead)
                , size (textSize)
            {
            }

            bool isReadable()
            {
                // A declaration only at the very start, as the plug-in writes it; then white space
                // and comments up to the root element.
                if (startsWith ("<?") && ! skipPast (2, "?>"))
                    return false;

                for (skipSpace(); startsWith ("<!--"); skipSpace())
                    if (! skipPast (4, "-->"))
                        return false;

                return startsWith ("<") && readElements();
            }

        private:
            // From the root's start tag to its end, counting the elements open.
            bool readElements()
            {
                for (int depth = 0;;)
                {
                    bool isEmptyElement = false;

                    if (! readStartTag (isEmptyElement) || depth + 1 > maxNestingDepth)
                        return false;

                    if (isEmptyElement && depth == 0)
                        return true;

                    if (! isEmptyElement)
                        ++depth;

                    if (! readContent (depth))
                        return false;

                    if (depth == 0)
                        return true;
                }
            }

            // At a '<' that opens an element: its name and attributes up to '>' or "/>". No name
            // may come twice: the framework would play with the first value and save the last.
            bool readStartTag (bool& isEmptyElement)
            {
                ++position;
                skipSpace(); // the parser allows white space before the name

                if (! readName())
                    return false;

                attributeNames.clear();

                for (;;)
                {
                    skipSpace();

                    if (startsWith ("/>") || startsWith (">"))
                    {
                        isEmptyElement = text[position] == '/';
                        position += isEmptyElement ? 2 : 1;
                        std::sort (attributeNames.begin(), attributeNames.end());
                        return std::adjacent_find (attributeNames.begin(), attributeNames.end()) == attributeNames.end();
                    }

                    const auto nameStart = position;

                    if (! readName())
                        return false;

                    attributeNames.emplace_back (reinterpret_cast<const char*> (text + nameStart), position - nameStart);

                    const auto isBinary = position - nameStart >= 7 && std::memcmp (text + nameStart, "base64:", 7) == 0;
                    skipSpace();

                    if (! startsWith ("="))
                        return false;

                    ++position;
                    skipSpace();

                    const auto valueStart = position + 1;

                    if (! readQuotedValue() || (isBinary && ! binaryDataFits (valueStart, position - 1)))
                        return false;
                }
            }

            // The framework reads an attribute named "base64:..." as binary data, allocating the
            // size written in front of the first '.' (an int, wrapping, negative too) whatever
            // follows. That size has to fit the characters after the '.', as the framework writes
            // them. The value is read as it stands, so it may hold no reference (which could hide
            // the '.' or the digits), and nothing but ASCII in front of the '.'.
            bool binaryDataFits (size_t start, size_t end) const
            {
                if (std::find (text + start, text + end, '&') != text + end)
                    return false;

                const auto* dot = std::find (text + start, text + end, '.');

                if (dot == text + end)
                    return true; // not binary: the framework keeps it as text

                if (std::any_of (text + start, dot, [] (uint8 c) { return c >= 0x80; }))
                    return false;

                auto* c = text + start;

                while (c < dot && (*c == ' ' || (*c >= 9 && *c <= 13)))
                    ++c;

                const auto isNegative = c < dot && *c == '-';
                c += isNegative ? 1 : 0;
                juce::uint32 magnitude = 0;

                for (; c < dot && *c >= '0' && *c <= '9'; ++c)
                    magnitude = magnitude * 10 + (juce::uint32) (*c - '0');

                const auto numEncodedCharacters = (juce::uint64) (text + end - dot - 1);

                return (isNegative ? magnitude == 0 : magnitude <= 0x7fffffff)
                       && (juce::uint64) magnitude * 8 <= numEncodedCharacters * 6;
            }

            // Text, comments, character data and closing tags, up to the next child's start tag
            // or to the end of the root (depth 0).
            bool readContent (int& depth)
            {
                for (;;)
                {
                    if (! readText())
                        return false;

                    if (position == size)
                        return false; // elements left open: the parser gives up too

                    if (startsWith ("</"))
                    {
                        // The parser skips to the next '>' whatever the name; without one, every
                        // open element ends here and nothing after it is read.
                        if (! skipPast (2, ">"))
                            depth = 0;
                        else
                            --depth;

                        if (depth == 0)
                            return true;
                    }
                    else if (startsWith ("<!--"))
                    {
                        if (! skipPast (4, "-->"))
                            return false;
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        if (! skipPast (9, "]]>"))
                            return false;
                    }
                    else
                    {
                        // A document type, entity or other declaration, or a processing instruction
                        // (on which the parser loops when text follows it), is refused; anything
                        // else opens a child.
                        return ! startsWith ("<!") && ! startsWith ("<?");
                    }
                }
            }

            bool readText()
            {
                while (position < size && text[position] != '<')
                    if (! readCharacterOrReference())
                        return false;

                return true;
            }

            bool readQuotedValue()
            {
                if (! startsWith ("\"") && ! startsWith ("'"))
                    return false;

                const auto quote = text[position++];

                while (position < size && text[position] != quote)
                    if (! readCharacterOrReference())
                        return false;

                if (position == size)
                    return false;

                ++position;
                return true;
            }

            bool readCharacterOrReference()
            {
                if (text[position] != '&')
                {
                    ++position;
                    return true;
                }

                ++position;

                for (const auto* entity : { "amp;", "quot;", "apos;", "lt;", "gt;" })
                {
                    if (startsWithIgnoringCase (entity))
                    {
                        position += std::strlen (entity);
                        return true;
                    }
                }

                // Any other name only a document type could declare; the parser would read it up to
                // the next ';' wherever that is, and read a name that starts with '<' as elements.
                return startsWith ("#") && readCharacterReference();
            }

            // After "&#": the parser's own digit counts (it reads past the end of the text when a
            // hex reference breaks off), ending in ';', naming a character other than 0 that
            // UTF-8 can hold.
            bool readCharacterReference()
            {
                ++position;
                const auto isHex = startsWith ("x") || startsWith ("X");
                position += isHex ? 1 : 0;

                const auto maxDigits = isHex ? 8 : 12;
                juce::uint32 value = 0;
                int numDigits = 0;

                for (; position < size && text[position] != ';'; ++position)
                {
                    const auto digit = isHex ? juce::CharacterFunctions::getHexDigitValue (text[position])
                                             : (text[position] >= '0' && text[position] <= '9' ? text[position] - '0' : -1);

                    if (digit < 0 || ++numDigits > maxDigits)
                        return false;

                    value = std::min (value * (isHex ? 16u : 10u) + (juce::uint32) digit, 0x110000u);
                }

                if (position == size || numDigits == 0)
                    return false;

                ++position;
                return value > 0 && value < 0x110000 && (value < 0xd800 || value > 0xdfff);
            }

            bool readName()
            {
                const auto start = position;

                while (position < size && isNameCharacter (text[position]))
                    ++position;

                return position > start;
            }

            void skipSpace()
            {
                while (position < size && (text[position] == ' ' || (text[position] >= 9 && text[position] <= 13)))
                    ++position;
            }

            // Skips an opening of the given length and everything up to and including the closing.
            bool skipPast (size_t openingLength, const char* closing)
            {
                const auto closingLength = std::strlen (closing);
                const auto* end = text + size;
                const auto* found = std::search (text + std::min (size, position + openingLength), end, closing, closing + closingLength);

                if (found == end)
                    return false;

                position = (size_t) (found - text) + closingLength;
                return true;
            }

            bool startsWith (const char* s) const
            {
                const auto length = std::strlen (s);
                return size - position >= length && std::memcmp (text + position, s, length) == 0;
            }

            bool startsWithIgnoringCase (const char* s) const
            {
                const auto length = std::strlen (s);

                if (size - position < length)
                    return false;

                for (size_t i = 0; i < length; ++i)
                {
                    const auto c = text[position + i];

                    if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != s[i])
                        return false;
                }

                return true;
            }

            const uint8* text;
            size_t size;
            size_t position = 0;
            std::vector<std::string_view> attributeNames;
        };
    }

    bool isSafeToRead (const juce::uint8* text, size_t size)
    {
        size = (size_t) (std::find (text, text + size, 0) - text);
        return isStrictUtf8 (text, size) && TextWalk (text, size).isReadable();
    }
}
