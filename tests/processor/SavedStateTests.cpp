/*
 * Tests how the processor saves and restores its parameter state as a binary blob: an eight-byte
 * header of four magic bytes and a little-endian text length, then the XML text, then a closing
 * zero byte. Helpers in the anonymous namespaces read the four parameters' normalized values and
 * set them through the host path. Other helpers build blobs from parsed XML, or from raw text
 * bytes with a header written by hand. Single tests cover defaults, round trips, partial states
 * and odd input. One parameterized suite feeds blobs that must change nothing, another feeds blobs
 * that must load and be written back stably, and two seeded random tests check round trips of
 * generated trees and survival of mutated blobs.
 */
#include "ParamIDs.h"
#include "SavedStateText.h"
#include "TonariumAudioProcessor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
    struct Values
    {
        // Normalized values from 0 to 1 as the host sees them; compared with exact float equality,
        // which is what the round-trip tests require.
        float mode, interrupt, root, scaleClass;
        bool operator== (const Values& o) const
        {
            return mode == o.mode && interrupt == o.interrupt && root == o.root && scaleClass == o.scaleClass;
        }
    };

    Values valuesOf (TonariumAudioProcessor& p)
    {
        // Looks each parameter up by ID and dereferences the result unchecked, so every ID passed
        // must name an existing parameter.
        auto get = [&] (const char* id) { return p.parameters.getParameter (id)->getValue(); };
        return { get (ParamIDs::mode), get (ParamIDs::interrupt), get (ParamIDs::root), get (ParamIDs::scaleClass) };
    }

    void set (TonariumAudioProcessor& p, const char* id, float value)
    {
        // Goes through setValueNotifyingHost, the same path a host change takes, so the processor
        // reacts as it would in use.
        p.parameters.getParameter (id)->setValueNotifyingHost (value);
    }

    // Chord mode, interrupt off, F (5), harmonic minor (3): every parameter away from its default.
    void setNonDefaults (TonariumAudioProcessor& p)
    {
        set (p, ParamIDs::mode, 1.0f);
        set (p, ParamIDs::interrupt, 0.0f);
        // Root has twelve steps, so index 5 is 5/11; scale class has seven, so index 3 is 3/6.
        set (p, ParamIDs::root, 5.0f / 11.0f);
        set (p, ParamIDs::scaleClass, 3.0f / 6.0f);
    }

    juce::MemoryBlock blobFromXml (const juce::String& xmlText)
    {
        juce::MemoryBlock blob;
        // The result of parseXML is dereferenced below, so the text given must parse.
        const auto xml = juce::parseXML (xmlText);
        // copyXmlToBinary writes the same header, text and closing zero that the processor's own
        // save produces, so hand-written states load as real ones.
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    }

    void load (TonariumAudioProcessor& p, const juce::MemoryBlock& blob)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    juce::String xmlTextOf (const juce::MemoryBlock& blob)
    {
        // Skips the eight header bytes and drops the closing zero: a 100-byte blob yields 91 bytes
        // of XML text.
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }
}

TEST (SavedState, FreshInstanceSavesItsDefaultsInIdOrder)
{
    // Pins the exact saved format of a fresh instance: header, length, closing zero and XML text,
    // with elements sorted by parameter ID.
    TonariumAudioProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    // At least header, closing zero and one text byte, so the reads below stay inside the block.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field counts only the text: total size minus eight header bytes and the closing
    // zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // Values are written as choice indices, not normalized values; scale class defaults to index
    // 1, which is 1/6 when normalized.
    EXPECT_EQ (xmlTextOf (blob),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonariumParams>"
               "<PARAM id=\"INTERRUPT\" value=\"1.0\"/><PARAM id=\"MODE\" value=\"0.0\"/>"
               "<PARAM id=\"ROOT\" value=\"0.0\"/><PARAM id=\"SCALE_CLASS\" value=\"1.0\"/></TonariumParams>");
}

TEST (SavedState, RoundTripRestoresEveryParameter)
{
    TonariumAudioProcessor processor;
    setNonDefaults (processor);
    const auto saved = valuesOf (processor);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // ROOT is written as index 5, while the parameter itself holds 5/11.
    EXPECT_TRUE (xmlTextOf (blob).contains ("<PARAM id=\"ROOT\" value=\"5.0\"/>"));

    // Every parameter goes back to its default, so the load must change all four for the check
    // below to pass.
    set (processor, ParamIDs::mode, 0.0f);
    set (processor, ParamIDs::interrupt, 1.0f);
    set (processor, ParamIDs::root, 0.0f);
    set (processor, ParamIDs::scaleClass, 1.0f);
    load (processor, blob);
    EXPECT_EQ (valuesOf (processor), saved);

    // A second instance shows the blob alone carries the state, whatever the loading instance held
    // before.
    TonariumAudioProcessor other;
    load (other, blob);
    EXPECT_EQ (valuesOf (other), saved);
}

TEST (SavedState, RootTagInOtherLetterCaseLoadsAndIsKept)
{
    TonariumAudioProcessor processor;
    // The root tag is matched without regard to letter case.
    load (processor, blobFromXml ("<tonariumparams><PARAM id=\"ROOT\" value=\"7.0\"/></tonariumparams>"));

    EXPECT_FLOAT_EQ (valuesOf (processor).root, 7.0f / 11.0f);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // The tag is written back in the case it was loaded in, not rewritten to the usual spelling.
    EXPECT_TRUE (xmlTextOf (blob).contains ("<tonariumparams>"));
}

TEST (SavedState, UnnamedParametersKeepTheirValuesAndAreAppendedInIdOrder)
{
    TonariumAudioProcessor processor;
    setNonDefaults (processor);
    const auto before = valuesOf (processor);

    // Only ROOT is named, so the other three must keep their non-default values rather than being
    // reset.
    load (processor, blobFromXml ("<TonariumParams><PARAM id=\"ROOT\" value=\"2.0\"/></TonariumParams>"));

    const auto after = valuesOf (processor);
    EXPECT_FLOAT_EQ (after.root, 2.0f / 11.0f);
    EXPECT_EQ (after.mode, before.mode);
    EXPECT_EQ (after.interrupt, before.interrupt);
    EXPECT_EQ (after.scaleClass, before.scaleClass);

    // The loaded element comes first; the three parameters it lacked are appended after it, sorted
    // by ID.
    const auto& tree = processor.parameters.state;
    ASSERT_EQ (tree.getNumChildren(), 4);
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "ROOT");
    EXPECT_EQ (tree.getChild (1)["id"].toString(), "INTERRUPT");
    EXPECT_EQ (tree.getChild (2)["id"].toString(), "MODE");
    EXPECT_EQ (tree.getChild (3)["id"].toString(), "SCALE_CLASS");

    // The kept values survive a save and a load into a fresh instance.
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    TonariumAudioProcessor fresh;
    load (fresh, blob);
    EXPECT_EQ (valuesOf (fresh), after);
}

TEST (SavedState, ElementWithoutValueResetsToDefault)
{
    TonariumAudioProcessor processor;
    setNonDefaults (processor);

    // An element with no value attribute resets that parameter to its default, while MODE, not
    // named at all, keeps its value.
    load (processor, blobFromXml ("<TonariumParams><PARAM id=\"ROOT\"/><PARAM id=\"SCALE_CLASS\"/></TonariumParams>"));

    EXPECT_EQ (valuesOf (processor).root, 0.0f);
    // Scale class defaults to index 1 of 0 to 6, hence 1/6.
    EXPECT_FLOAT_EQ (valuesOf (processor).scaleClass, 1.0f / 6.0f);
    EXPECT_EQ (valuesOf (processor).mode, 1.0f);
}

TEST (SavedState, UnknownElementsAndAttributesSurviveLaterSaves)
{
    TonariumAudioProcessor processor;
    // Unknown attributes on the root and on a PARAM element, and an unknown element with a child,
    // must all be kept in the state tree.
    load (processor, blobFromXml ("<TonariumParams extra=\"kept\"><PARAM id=\"MODE\" value=\"1.0\" note=\"mine\"/>"
                                  "<Other id=\"X\"><Inner/></Other></TonariumParams>"));
    // A change after the load makes the save write a live value, so the checks cover both kept
    // content and current values.
    set (processor, ParamIDs::root, 3.0f / 11.0f);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto text = xmlTextOf (blob);
    EXPECT_TRUE (text.contains ("extra=\"kept\""));
    EXPECT_TRUE (text.contains ("note=\"mine\""));
    EXPECT_TRUE (text.contains ("<Other id=\"X\"><Inner/></Other>"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"ROOT\" value=\"3.0\"/>"));
}

TEST (SavedState, OutOfRangeOrNonNumericValuesEndOnLegalChoices)
{
    TonariumAudioProcessor processor;
    // Each value fails in a different way: above the top index, below zero, and not a number at
    // all.
    load (processor, blobFromXml ("<TonariumParams><PARAM id=\"ROOT\" value=\"99\"/>"
                                  "<PARAM id=\"SCALE_CLASS\" value=\"-4\"/><PARAM id=\"MODE\" value=\"abc\"/></TonariumParams>"));

    // 99 ends on normalized 1.0, the last root index; -4 ends on the first scale class; the
    // non-numeric text ends on 0.
    EXPECT_EQ (valuesOf (processor).root, 1.0f);
    EXPECT_EQ (valuesOf (processor).scaleClass, 0.0f);
    EXPECT_EQ (valuesOf (processor).mode, 0.0f);
}

// Older versions saved a host's NaN as "nan": it changes nothing, as a NaN from the host doesn't,
// and the next save writes the values the parameters hold.
TEST (SavedState, NotANumberKeepsTheCurrentValueAndSavesIt)
{
    TonariumAudioProcessor processor;
    setNonDefaults (processor);
    const auto before = valuesOf (processor);

    // Several spellings, signed and in mixed case, are all treated as not-a-number.
    load (processor, blobFromXml ("<TonariumParams><PARAM id=\"INTERRUPT\" value=\"nan\"/><PARAM id=\"MODE\" value=\"-nan\"/>"
                                  "<PARAM id=\"ROOT\" value=\"NaN\"/><PARAM id=\"SCALE_CLASS\" value=\"nan\"/></TonariumParams>"));
    EXPECT_EQ (valuesOf (processor), before);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto text = xmlTextOf (blob);
    // Checked without case so no spelling of it reaches the saved text; the text is printed if
    // this fails.
    EXPECT_FALSE (text.containsIgnoreCase ("nan")) << text;

    TonariumAudioProcessor reloaded;
    load (reloaded, blob);
    EXPECT_EQ (valuesOf (reloaded), before);
}

TEST (SavedState, TextInOtherScriptsLoadsAndIsKept)
{
    TonariumAudioProcessor processor;
    // Non-ASCII UTF-8 text in an attribute of the root must load as the same characters.
    load (processor, blobFromXml (juce::String::fromUTF8 ("<TonariumParams note=\"caf\xc3\xa9 \xe2\x99\xaa \xf0\x9d\x84\x9e\">"
                                                          "<PARAM id=\"ROOT\" value=\"5.0\"/></TonariumParams>")));

    const auto note = juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x99\xaa \xf0\x9d\x84\x9e");
    EXPECT_EQ (valuesOf (processor).root, 5.0f / 11.0f);
    // Attributes of the root element become properties of the state tree itself.
    EXPECT_EQ (processor.parameters.state.getProperty ("note").toString(), note);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    TonariumAudioProcessor reloaded;
    load (reloaded, blob);
    // Surviving a save and a reload shows writing keeps the characters intact too.
    EXPECT_EQ (reloaded.parameters.state.getProperty ("note").toString(), note);
}

// Every blob here fails a check, so nothing may change: not the values, not the tree.
struct BadBlob
{
    // Used as the test-name suffix and printed when a case fails.
    const char* name;
    // Builds the bad blob; some cases derive it from a good blob, others ignore it.
    std::function<juce::MemoryBlock (const juce::MemoryBlock& good)> make;
};

// Lets GoogleTest print a case by its name instead of dumping the struct's bytes.
void PrintTo (const BadBlob& b, std::ostream* os) { *os << b.name; }

class BadBlobs : public testing::TestWithParam<BadBlob> {};

TEST_P (BadBlobs, LeaveEveryParameterAndTheTreeAsTheyWere)
{
    TonariumAudioProcessor processor;
    setNonDefaults (processor);

    juce::MemoryBlock good;
    {
        // Saved by a separate default instance, so its values differ from the processor's; a
        // wrongly accepted blob would show up as a change.
        TonariumAudioProcessor other;
        other.getStateInformation (good);
    }

    const auto before = valuesOf (processor);
    // The whole tree is compared as XML, so even a change to unknown content or to element order
    // counts as a failure.
    const auto treeBefore = processor.parameters.copyState().toXmlString();

    const auto bad = GetParam().make (good);
    processor.setStateInformation (bad.getData(), (int) bad.getSize());

    EXPECT_EQ (valuesOf (processor), before);
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), treeBefore);
}

namespace
{
    // Takes the blob by value, which must be at least eight bytes, and overwrites bytes 4 to 7
    // lowest byte first: 0x80000010 becomes 10 00 00 80.
    juce::MemoryBlock withLength (juce::MemoryBlock blob, juce::uint32 length)
    {
        juce::ByteOrder::littleEndianInt (blob.getData()); // keep the magic
        auto* bytes = static_cast<unsigned char*> (blob.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (unsigned char) (length >> (8 * i));
        return blob;
    }

    // A blob around any text bytes, valid UTF-8 or not.
    juce::MemoryBlock blobWithText (const std::string& text)
    {
        juce::MemoryBlock blob ("VC2!", 4);
        // Zero fill reserves the length field; withLength fills it once the text size is known.
        blob.setSize (8, true);
        blob.append (text.data(), text.size());
        // The closing zero byte, which the length field does not count.
        blob.append ("", 1);
        return withLength (blob, (juce::uint32) text.size());
    }

    // The declaration with its following space is 39 characters, the prefix the DOCTYPE case
    // strips with substr (39).
    const std::string rootFiveXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonariumParams><PARAM id=\"ROOT\" value=\"5.0\"/></TonariumParams>";

    // A state that sets ROOT to 5, with more in the root's start tag and after the element.
    std::string rootFiveWith (const std::string& inStartTag, const std::string& after = {})
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonariumParams" + inStartTag + "><PARAM id=\"ROOT\" value=\"5.0\"/>"
               + after + "</TonariumParams>";
    }

    // nested (3) yields two opening a tags, one empty a element and two closing tags. Placed
    // inside the root, these levels come on top of the root's own, so maxNestingDepth levels here
    // go one past the limit.
    std::string nested (int levels)
    {
        std::string chain;

        for (int i = 0; i < levels - 1; ++i)
            chain += "<a>";

        chain += "<a/>";

        for (int i = 0; i < levels - 1; ++i)
            chain += "</a>";

        return chain;
    }

    // rootFiveWith a padding attribute making the whole blob the given size.
    std::string rootFiveOfSize (int blobSize)
    {
        // Counts the nine header and closing-zero bytes with the text: if the unpadded text were
        // 120 bytes and blobSize 200, padding is 71 and the blob comes to exactly 200.
        const auto padding = blobSize - (int) rootFiveWith (" pad=\"\"").size() - 9;
        return rootFiveWith (" pad=\"" + std::string ((size_t) padding, 'x') + "\"");
    }

    juce::MemoryBlock randomBytes (size_t size, unsigned seed)
    {
        // Seeded, so each case gets the same bytes on every run.
        std::mt19937 random (seed);
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) (random() & 0xff);
        return block;
    }
}

// Groups: header and length faults; text that is not XML or has the wrong root tag; random bytes
// with and without the magic; malformed UTF-8; XML forms the reader refuses, such as a DOCTYPE,
// undeclared entities, bad character references, a repeated attribute or a comment inside a tag;
// depth and size limits; and base64: attributes whose declared size disagrees with their data.
// length_past_end_of_cut_blob drops 30 bytes but still claims the original length. The final
// lambda turns each name into the test-name suffix.
INSTANTIATE_TEST_SUITE_P (SavedState, BadBlobs, testing::Values (
    BadBlob { "empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
    BadBlob { "truncated_header", [] (const juce::MemoryBlock& g) { return juce::MemoryBlock (g.getData(), 6); } },
    BadBlob { "eight_bytes", [] (const juce::MemoryBlock& g) { return juce::MemoryBlock (g.getData(), 8); } },
    BadBlob { "truncated_xml", [] (const juce::MemoryBlock& g) { return juce::MemoryBlock (g.getData(), g.getSize() / 2); } },
    BadBlob { "wrong_magic", [] (const juce::MemoryBlock& g) { auto b = g; b[0] = 'X'; return b; } },
    BadBlob { "length_zero", [] (const juce::MemoryBlock& g) { return withLength (g, 0); } },
    BadBlob { "length_top_bit", [] (const juce::MemoryBlock& g) { return withLength (g, 0x80000010u); } },
    BadBlob { "length_past_end_of_cut_blob", [] (const juce::MemoryBlock& g) { return withLength (juce::MemoryBlock (g.getData(), g.getSize() - 30), (juce::uint32) g.getSize()); } },
    BadBlob { "not_xml", [] (const juce::MemoryBlock&) { juce::MemoryBlock b; juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("x"), b); b.removeSection (8, b.getSize() - 9); b.append ("{ not xml }", 11); b.append ("", 1); return withLength (b, 11); } },
    BadBlob { "wrong_root_tag", [] (const juce::MemoryBlock&) { return blobFromXml ("<OtherParams><PARAM id=\"ROOT\" value=\"3.0\"/></OtherParams>"); } },
    BadBlob { "random_bytes", [] (const juce::MemoryBlock&) { return randomBytes (300, 7); } },
    BadBlob { "random_bytes_with_magic", [] (const juce::MemoryBlock& g) { auto b = randomBytes (300, 11); b.copyFrom (g.getData(), 0, 4); return b; } },
    BadBlob { "one_megabyte_of_garbage", [] (const juce::MemoryBlock&) { return randomBytes (1 << 20, 13); } },
    BadBlob { "text_ends_inside_a_utf8_sequence", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveXml + "\xe2\x82"); } },
    BadBlob { "text_with_stray_continuation_bytes", [] (const juce::MemoryBlock&) { return blobWithText ("<?xml version=\"1.0\"?> <TonariumParams a=\"\xc3\x81\x81\x81\x81\"><PARAM id=\"ROOT\" value=\"5.0\"/></TonariumParams>"); } },
    BadBlob { "processing_instruction_inside_an_element", [] (const juce::MemoryBlock&) { return blobWithText ("<?xml version=\"1.0\"?> <TonariumParams><?note?>x<PARAM id=\"ROOT\" value=\"5.0\"/></TonariumParams>"); } },
    BadBlob { "text_with_a_byte_that_starts_no_sequence", [] (const juce::MemoryBlock&) { return blobWithText ("<?xml version=\"1.0\"\xff?> <TonariumParams><PARAM id=\"ROOT\" value=\"5.0\"/></TonariumParams>"); } },
    BadBlob { "overlong_utf8_for_a_less_than_sign", [] (const juce::MemoryBlock&) { return blobWithText ("<TonariumParams>\xe0\x80\xbcPARAM id=\"ROOT\" value=\"5.0\"/></TonariumParams>"); } },
    BadBlob { "utf8_for_a_surrogate", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"\xed\xa0\x80\"")); } },
    BadBlob { "utf8_beyond_unicode", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"\xf4\x90\x80\x80\"")); } },
    BadBlob { "document_type_declaration", [] (const juce::MemoryBlock&) { return blobWithText ("<!DOCTYPE TonariumParams>" + rootFiveWith ("").substr (39)); } },
    BadBlob { "undeclared_entity", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"&a;\"")); } },
    BadBlob { "entity_name_read_as_elements", [] (const juce::MemoryBlock&) { return blobWithText ("<TonariumParams>&<PARAM id=\"ROOT\" value=\"5.0\"/>;</TonariumParams>"); } },
    BadBlob { "character_reference_cut_off_at_the_end", [] (const juce::MemoryBlock&) { return blobWithText ("<TonariumParams><PARAM id=\"ROOT\" value=\"5.0\"/>&#x"); } },
    BadBlob { "character_reference_without_digits", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"&#x;\"")); } },
    BadBlob { "character_reference_with_a_letter", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"&#6a;\"")); } },
    BadBlob { "character_reference_of_nine_hex_digits", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"&#x000000041;\"")); } },
    BadBlob { "character_reference_of_zero", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"&#0;\"")); } },
    BadBlob { "character_reference_to_a_surrogate", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"&#xDFFF;\"")); } },
    BadBlob { "character_reference_beyond_unicode", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"&#1114112;\"")); } },
    BadBlob { "attribute_twice", [] (const juce::MemoryBlock&) { return blobWithText ("<TonariumParams><PARAM id=\"ROOT\" value=\"5.0\" value=\"7.0\"/></TonariumParams>"); } },
    BadBlob { "comment_inside_a_tag", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" <!-- c -->")); } },
    BadBlob { "elements_nested_one_too_deep", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith ("", nested (SavedStateText::maxNestingDepth))); } },
    BadBlob { "blob_one_byte_over_the_size", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveOfSize (SavedStateText::maxBlobBytes + 1)); } },
    BadBlob { "state_written_back_over_the_size", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" note=\"" + std::string (SavedStateText::maxBlobBytes / 4, '>') + "\"")); } },
    BadBlob { "binary_data_larger_than_its_text", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" base64:data=\"4.AAAAA\"")); } },
    BadBlob { "binary_data_of_negative_size", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" base64:data=\"-1.A\"")); } },
    BadBlob { "binary_data_of_a_size_beyond_int", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" base64:data=\"2147483648.A\"")); } },
    BadBlob { "binary_data_with_a_reference", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" base64:data=\"1.&#65;A\"")); } },
    BadBlob { "binary_size_behind_a_reference", [] (const juce::MemoryBlock&) { return blobWithText (rootFiveWith (" base64:data=\"1000000000&#46;A\"")); } }),
    [] (const testing::TestParamInfo<BadBlob>& caseInfo) { return std::string (caseInfo.param.name); });

// Every blob here is within the limits and sets ROOT to 5; it loads, keeps what it carries, and
// what the plug-in then writes loads again into a fresh instance and is written the same way.
struct ReadableBlob
{
    const char* name;
    // Takes no good blob: every readable case is built from text alone.
    std::function<juce::MemoryBlock()> make;
};

// Prints the case by name, as for BadBlob.
void PrintTo (const ReadableBlob& b, std::ostream* os) { *os << b.name; }

class ReadableBlobs : public testing::TestWithParam<ReadableBlob> {};

TEST_P (ReadableBlobs, LoadAndAreWrittenBackReadably)
{
    TonariumAudioProcessor processor;
    setNonDefaults (processor);
    // ROOT goes to 9 first, so the check below proves the load set it to 5.
    set (processor, ParamIDs::root, 9.0f / 11.0f);

    load (processor, GetParam().make());
    EXPECT_FLOAT_EQ (valuesOf (processor).root, 5.0f / 11.0f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // The written state must respect the size limit too, which the blob_of_the_size case pushes to
    // the edge.
    EXPECT_LE ((int) saved.getSize(), SavedStateText::maxBlobBytes);

    TonariumAudioProcessor reloaded;
    load (reloaded, saved);
    // The reloaded tree must match whole, so whatever the processor kept also survives a second
    // trip.
    EXPECT_EQ (reloaded.parameters.copyState().toXmlString(), processor.parameters.copyState().toXmlString());

    juce::MemoryBlock savedAgain;
    reloaded.getStateInformation (savedAgain);
    // Byte equality shows writing is stable: a second trip adds, drops and reorders nothing.
    EXPECT_EQ (savedAgain, saved);
}

// Cases sit just inside the limits or use forms the reader accepts: depth of exactly
// maxNestingDepth, a blob of exactly maxBlobBytes, predefined entities in any case, character
// references at the edges of the ranges the bad cases refuse and with leading zeros, single-quoted
// values with raw tab and quote characters, comments, CDATA and white space, a root closing tag
// cut short, anything after the root element, and base64: attributes, valid or only named so.
INSTANTIATE_TEST_SUITE_P (SavedState, ReadableBlobs, testing::Values (
    ReadableBlob { "elements_nested_to_the_depth", [] { return blobWithText (rootFiveWith ("", nested (SavedStateText::maxNestingDepth - 1))); } },
    // Values as wide as a parameter writes them: the state is written back no larger.
    ReadableBlob { "blob_of_the_size", []
                   {
                       const std::string elements = "<PARAM id=\"INTERRUPT\" value=\"1.00\"/><PARAM id=\"MODE\" value=\"0.00\"/>"
                                                    "<PARAM id=\"ROOT\" value=\"5.00\"/><PARAM id=\"SCALE_CLASS\" value=\"1.00\"/>";
                       const std::string rootFive = "<PARAM id=\"ROOT\" value=\"5.0\"/>";
                       // Padding is sized for the short ROOT element and then grown by the
                       // difference, so after the swap below the blob is exactly maxBlobBytes.
                       auto xml = rootFiveOfSize (SavedStateText::maxBlobBytes - (int) elements.size() + (int) rootFive.size());
                       // Swaps the single ROOT element for all four; ROOT keeps 5.00, so the check
                       // on 5/11 still holds.
                       xml.replace (xml.find (rootFive), rootFive.size(), elements);
                       return blobWithText (xml);
                   } },
    ReadableBlob { "predefined_entities_in_any_case", [] { return blobWithText (rootFiveWith (" note=\"&amp;&AMP;&lt;&Gt;&quot;&apos;\"")); } },
    ReadableBlob { "character_references_at_the_edges", [] { return blobWithText (rootFiveWith (" note=\"&#1;&#xD7FF;&#xE000;&#x10FFFF;&#000000000065;&#X41;&#x0000004A;\"")); } },
    ReadableBlob { "raw_characters_written_back_as_references", [] { return blobWithText (rootFiveWith (" note='\t\"> caf\xc3\xa9 \xf0\x9d\x84\x9e'")); } },
    ReadableBlob { "comments_character_data_and_white_space", []
                   {
                       // White space inside tags and around the equals sign, a single-quoted
                       // value, and CDATA holding text that looks like markup and a cut reference.
                       return blobWithText ("<!-- before --> <TonariumParams ><!-- in --><![CDATA[ <x> &#x ]]>"
                                            "< PARAM id = \"ROOT\" value='5.0' /></TonariumParams >");
                   } },
    ReadableBlob { "closing_tag_cut_off_at_the_end", [] { return blobWithText ("<TonariumParams><PARAM id=\"ROOT\" value=\"5.0\"/></TonariumParams"); } },
    ReadableBlob { "anything_after_the_root", [] { return blobWithText (rootFiveWith ("") + "<!DOCTYPE x [<!ENTITY a \"&a;\">]>&#x"); } },
    ReadableBlob { "binary_data_that_fits", []
                   {
                       // toBase64Encoding writes the byte count, a dot, then the encoded data, the
                       // form the bad binary cases break.
                       return blobWithText (rootFiveWith (" base64:data=\"" + juce::MemoryBlock ("hello", 5).toBase64Encoding().toStdString() + "\""));
                   } },
    ReadableBlob { "text_that_only_looks_like_binary_data", [] { return blobWithText (rootFiveWith (" base64:note=\"no dot here\"")); } }),
    [] (const testing::TestParamInfo<ReadableBlob>& caseInfo) { return std::string (caseInfo.param.name); });

// Random trees of unknown content within the limits, as a later version might write them: what
// the plug-in writes loads back whole.
TEST (SavedState, WhatThePluginWritesLoadsBack)
{
    const unsigned seed = 20261213;
    // SCOPED_TRACE prints the seed with any failure, and the fixed seed makes every run build the
    // same trees.
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::mt19937 random (seed);

    const auto randomText = [&]
    {
        // Control characters, XML markup characters and non-ASCII code points, so both escaping
        // and encoding are exercised.
        static const juce::juce_wchar samples[] { 1, 9, 10, 13, ' ', '"', '&', '\'', '<', '>', 'a', 'Z', 0x7f, 0xe9, 0x20ac, 0xfffd, 0x1d11e, 0x10ffff };
        juce::String text;

        // Zero to seven characters; zero gives an empty attribute value.
        for (auto length = random() % 8; length > 0; --length)
            text += juce::String::charToString (samples[random() % std::size (samples)]);

        return text;
    };

    for (int round = 0; round < 300; ++round)
    {
        TonariumAudioProcessor processor;
        // A copy of the default state, so the four PARAM children stay alongside the random ones.
        auto tree = processor.parameters.copyState();
        auto parent = tree;
        int depth = 1;

        for (auto count = random() % 40; count > 0; --count)
        {
            // Element and attribute names come from small sets, so repeats happen; setProperty on
            // an existing name replaces its value.
            juce::ValueTree element { "E" + juce::String (random() % 3) };

            for (auto attributes = random() % 4; attributes > 0; --attributes)
                element.setProperty ("a" + juce::String (random() % 5), randomText(), nullptr);

            // About one element in three also gets a binary property of up to five bytes.
            if (random() % 3 == 0)
                element.setProperty ("b", juce::MemoryBlock (randomText().toRawUTF8(), random() % 6), nullptr);

            parent.appendChild (element, nullptr);

            // After each append the walk may climb toward the root, or descend into the new
            // element while depth + 1 stays below maxNestingDepth, so no element lies deeper than
            // the limit.
            if (random() % 2 == 0 && depth > 1)
            {
                parent = parent.getParent();
                --depth;
            }
            else if (random() % 2 == 0 && depth + 1 < SavedStateText::maxNestingDepth)
            {
                parent = element;
                ++depth;
            }
        }

        // replaceState installs the tree directly, bypassing the blob reader, so only writing and
        // reading back are under test.
        processor.parameters.replaceState (tree);

        juce::MemoryBlock written;
        processor.getStateInformation (written);
        // Up to 39 elements with escaped text must still write within the size limit.
        ASSERT_LE ((int) written.getSize(), SavedStateText::maxBlobBytes) << "round " << round;

        TonariumAudioProcessor reloaded;
        load (reloaded, written);
        ASSERT_EQ (reloaded.parameters.copyState().toXmlString(), processor.parameters.copyState().toXmlString()) << "round " << round;
    }
}

// Mutated copies of a real blob: whatever they hold, loading them must not crash and must leave
// every parameter on a legal value. Run under the sanitizers by the test script.
TEST (SavedState, MutatedBlobsNeverBreakTheProcessor)
{
    const unsigned seed = 20261212;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::mt19937 random (seed);

    TonariumAudioProcessor processor;
    setNonDefaults (processor);
    juce::MemoryBlock good;
    // A real save of non-default values; every round mutates a fresh copy of it.
    processor.getStateInformation (good);

    for (int round = 0; round < 2000; ++round)
    {
        auto blob = good;
        // One to eight edits per round, each of one of four kinds.
        const auto mutations = 1 + random() % 8;

        for (unsigned m = 0; m < mutations; ++m)
        {
            // Taken before the edit, so it always lies inside the current blob.
            const auto position = random() % blob.getSize();
            switch (random() % 4)
            {
                // Overwrites one byte with any value.
                case 0: blob[position] = (char) (random() & 0xff); break;
                // Removes one to sixteen bytes starting at the position.
                case 1: blob.removeSection (position, 1 + random() % 16); break;
                // Inserts one to five bytes from the start of a string of XML markup characters.
                case 2: blob.insert ("<>\"/=", 1 + random() % 5, position); break;
                // Truncates just after the position.
                default: blob.setSize (1 + position); break;
            }
            // An emptied blob would make the next random() % blob.getSize() divide by zero, so one
            // byte is put back.
            if (blob.getSize() == 0)
                blob.append ("V", 1);
        }

        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto v = valuesOf (processor);
        // Only the range is checked: a mutation may change values, but each must stay a normalized
        // value from 0 to 1.
        for (auto value : { v.mode, v.interrupt, v.root, v.scaleClass })
            ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << "round " << round;
    }
}
