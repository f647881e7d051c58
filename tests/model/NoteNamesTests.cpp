// Fixed note names and the musical signs.

#include "NoteNames.h"
#include "ScaleDatabase.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One row per input: the pitch class and the texts expected from getNoteNameText,
// getDefaultNoteName and getFlatNoteName.
struct FixedNameCase
{
    int pitchClass;
    std::string noteNameText;
    std::string defaultName;
    std::string flatName;
};

// gtest shows a failing case by its pitch class alone.
void PrintTo (const FixedNameCase& c, std::ostream* os) { *os << "pitch class " << c.pitchClass; }

// Only pitch class 6 differs between the default and flat names. Values outside 0 to 11, INT_MAX
// and INT_MIN included, give "?", an empty default name and C as the flat name.
const std::vector<FixedNameCase> fixedNameCases {
    { 0, "C", "C", "C" },
    { 1, "D♭", "D♭", "D♭" },
    { 2, "D", "D", "D" },
    { 3, "E♭", "E♭", "E♭" },
    { 4, "E", "E", "E" },
    { 5, "F", "F", "F" },
    { 6, "F♯", "F♯", "G♭" },
    { 7, "G", "G", "G" },
    { 8, "A♭", "A♭", "A♭" },
    { 9, "A", "A", "A" },
    { 10, "B♭", "B♭", "B♭" },
    { 11, "B", "B", "B" },
    { 12, "?", "", "C" },
    { -1, "?", "", "C" },
    { INT_MAX, "?", "", "C" },
    { INT_MIN, "?", "", "C" },
};

class FixedNoteNames : public ::testing::TestWithParam<FixedNameCase>
{
};

TEST_P (FixedNoteNames, NameEachPitchClassAndFallBackOutsideTheOctave)
{
    const auto& c = GetParam();
    // The int is cast straight to the enum, so values outside 0 to 11 also reach getNoteNameText.
    EXPECT_EQ (getNoteNameText (static_cast<ScaleUtils::NoteName> (c.pitchClass)).toStdString(), c.noteNameText);
    EXPECT_EQ (getDefaultNoteName (c.pitchClass).toStdString(), c.defaultName);
    EXPECT_EQ (getFlatNoteName (c.pitchClass).toStdString(), c.flatName);
}

INSTANTIATE_TEST_SUITE_P (NoteNames, FixedNoteNames, ::testing::ValuesIn (fixedNameCases),
                          [] (const auto& testInfo)
                          {
                              const auto pc = testInfo.param.pitchClass;
                              // gtest parameter names allow only letters, digits and underscores,
                              // so negatives become "minus" plus their size; widening before
                              // negating avoids overflow for INT_MIN.
                              return pc >= 0 ? "pc" + std::to_string (pc) : "minus" + std::to_string (-(long long) pc);
                          });

TEST (NoteNames, SignsAreTheSingleMusicalCodePoints)
{
    // The double signs lie above U+FFFF.
    const std::vector<std::pair<const juce::String*, juce::juce_wchar>> signs {
        { &getFlatSign(), 0x266d },
        { &getSharpSign(), 0x266f },
        { &getDoubleFlatSign(), 0x1d12b },
        { &getDoubleSharpSign(), 0x1d12a },
    };

    for (const auto& [sign, codePoint] : signs)
    {
        // A length of one means a single code point, even for the double signs beyond 16 bits.
        EXPECT_EQ (sign->length(), 1);
        EXPECT_EQ ((*sign)[0], codePoint);
    }

    EXPECT_EQ (getFlatSign().toStdString(), "♭");
    EXPECT_EQ (getSharpSign().toStdString(), "♯");
    EXPECT_EQ (getDoubleFlatSign().toStdString(), "𝄫");
    EXPECT_EQ (getDoubleSharpSign().toStdString(), "𝄪");
}

TEST (NoteNames, SignsAreMadeOnceEvenWhenFirstAskedForFromManyThreads)
{
    // Each test runs in a fresh process, so these calls race for the first construction.
    constexpr int numThreads = 8;
    std::vector<const juce::String*> flats (numThreads), sharps (numThreads);
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&, i]
                              {
                                  // Each thread records the address it got; all must match the
                                  // later call, so the signs were made once.
                                  flats[(size_t) i] = &getFlatSign();
                                  sharps[(size_t) i] = &getSharpSign();
                              });

    for (auto& t : threads)
        t.join();

    for (int i = 0; i < numThreads; ++i)
    {
        EXPECT_EQ (flats[(size_t) i], &getFlatSign());
        EXPECT_EQ (sharps[(size_t) i], &getSharpSign());
    }

    EXPECT_EQ (getFlatSign().toStdString(), "♭");
}

TEST (NoteNames, RootIdsNameTheRootsOfTheScaleDatabase)
{
    const auto scales = loadScaleDatabase();
    ASSERT_TRUE (scales.isArray());

    for (int i = 0; i < scales.size(); ++i)
    {
        const auto name = scales[i]["name"].toString();
        const auto root = static_cast<int> (scales[i]["root"]);

        // Symmetric scales are named by class and number rather than root id, so their prefix
        // tells nothing about the root.
        if (name.startsWith ("octatonic") || name.startsWith ("hexatonic") || name.startsWith ("whole_tone"))
            continue;

        SCOPED_TRACE (name.toStdString());
        ASSERT_GE (root, 0);
        ASSERT_LT (root, 12);
        // For "cs_harmonic_major" with root 1, the text before the first "_" must equal
        // scaleRootIds[1].
        EXPECT_EQ (name.upToFirstOccurrenceOf ("_", false, false), juce::String (scaleRootIds[(size_t) root]));
    }
}
} // namespace
