// The first use of the Inter fonts in a process, which only a fresh process can show: the first
// call makes both faces, whichever was asked for, and later calls make none.

#include "InterFonts.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray newFamilies (const juce::StringArray& before, const juce::StringArray& after)
{
    juce::StringArray added;
    for (const auto& family : after)
        if (!before.contains (family))
            added.add (family);
    return added;
}

TEST (InterFontFirstUse, TheFirstCallMakesBothFacesAndLaterCallsMakeNone)
{
    const auto familiesBefore = juce::Font::findAllTypefaceNames();

    const auto regular = getInterFont (14.0f, false).getTypefacePtr();
    const auto familiesAfter = juce::Font::findAllTypefaceNames();
    const auto added = newFamilies (familiesBefore, familiesAfter);

    if (added.isEmpty())
        GTEST_SKIP() << "an Inter family is installed on this system, so the compiled-in faces can't be told apart";

    ASSERT_EQ (added.size(), 1) << added.joinIntoString (", ").toStdString();
    ASSERT_NE (regular, nullptr);
    EXPECT_EQ (regular->getName(), added[0]);

    const auto styles = juce::Font::findAllTypefaceStyles (added[0]);
    EXPECT_TRUE (styles.contains ("Regular"));
    EXPECT_TRUE (styles.contains ("Bold")) << "the bold face was made on the first call too";

    const auto bold = getInterFont (14.0f, true).getTypefacePtr();
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (bold->getStyle(), "Bold");

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (getInterFont (12.0f, false).getTypefacePtr(), regular);
        EXPECT_EQ (getInterFont (12.0f, true).getTypefacePtr(), bold);
    }

    EXPECT_EQ (juce::Font::findAllTypefaceNames(), familiesAfter);
}
} // namespace
