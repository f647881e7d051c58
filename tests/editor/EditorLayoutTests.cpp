// The window as it opens: its widgets, their texts, fonts and colours, the bindings, and the
// layout with a shared-state block in scale and in chord mode. The layout without a block is
// checked in EditorNoBlockTests, which runs in a process that has no block.
#include "EditorTests.h"

#include "InterFonts.h"
#include "InterLookAndFeel.h"
#include "RootColours.h"

#include <functional>

namespace
{
// A plain fixture over EditorHarness: every test here opens the window through open() and drives
// the parameters with the harness setters.
class EditorWindow : public EditorHarness
{
};

// Says when a layoutTable child should be visible. withBlock rows count as shown in every test
// here, because the harness provides a block.
enum class Shown
{
    always,
    withBlock,
    inChordMode
};

// One expected child: a name for failure messages, a lookup into the view, its bounds at 462 x 500
// in chord mode, and when it should show.
struct ChildBounds
{
    const char* name;
    std::function<juce::Component&(EditorView&)> find;
    juce::Rectangle<int> bounds;
    Shown shown;
};

// At 462 x 500 with a block in chord mode.
const std::vector<ChildBounds> layoutTable{
    { "titleLabel", [] (EditorView& v) -> juce::Component&
      { return v.titleLabel; },
      { 10, 10, 150, 20 },
      Shown::always },
    { "productLabel", [] (EditorView& v) -> juce::Component&
      { return v.productLabel; },
      { 10, 30, 150, 18 },
      Shown::always },
    { "interruptToggle", [] (EditorView& v) -> juce::Component&
      { return v.interruptToggle; },
      { 362, 8, 90, 40 },
      Shown::always },
    { "scaleRing", [] (EditorView& v) -> juce::Component&
      { return v.scaleRing; },
      { 0, 56, 462, 234 },
      Shown::always },
    { "mappingVisualizer", [] (EditorView& v) -> juce::Component&
      { return v.mappingVisualizer; },
      { 10, 295, 442, 150 },
      Shown::always },
    { "modeLabel", [] (EditorView& v) -> juce::Component&
      { return v.modeLabel; },
      { 8, 450, 84, 16 },
      Shown::withBlock },
    { "modeSelector", [] (EditorView& v) -> juce::Component&
      { return v.modeSelector; },
      { 8, 468, 84, 30 },
      Shown::withBlock },
    { "chordLabel", [] (EditorView& v) -> juce::Component&
      { return v.chordLabel; },
      { 102, 462, 41, 26 },
      Shown::inChordMode },
    { "chordStatusLabel", [] (EditorView& v) -> juce::Component&
      { return v.chordStatusLabel; },
      { 147, 460, 91, 30 },
      Shown::inChordMode },
    { "rootLabel", [] (EditorView& v) -> juce::Component&
      { return v.rootLabel; },
      { 256, 450, 62, 16 },
      Shown::always },
    { "rootSelector", [] (EditorView& v) -> juce::Component&
      { return v.rootSelector; },
      { 256, 468, 62, 30 },
      Shown::always },
    { "scaleClassLabel", [] (EditorView& v) -> juce::Component&
      { return v.scaleClassLabel; },
      { 326, 450, 132, 16 },
      Shown::always },
    { "scaleClassSelector", [] (EditorView& v) -> juce::Component&
      { return v.scaleClassSelector; },
      { 326, 468, 132, 30 },
      Shown::always },
};

// Runs the layout test once per mode. The parameter is true for chord mode, and the suite names
// the two instances Scale and Chord.
class EditorLayoutByMode : public EditorWindow, public testing::WithParamInterface<bool>
{
};
} // namespace

TEST_P (EditorLayoutByMode, ChildrenTakeTheirPlacesWithABlock)
{
    const auto chordMode = GetParam();
    setChordMode (chordMode);
    auto view = open();

    ASSERT_EQ (editor->getWidth(), 462);
    ASSERT_EQ (editor->getHeight(), 500);
    // Thirteen children, one for each layoutTable row, so a child added without a row fails here
    // before the bounds loop runs.
    ASSERT_EQ (editor->getNumChildComponents(), 13);

    for (const auto& row : layoutTable)
    {
        auto& child = row.find (view);
        // Only inChordMode rows depend on the mode. In scale mode, chordLabel gives false ||
        // false, so it must be hidden, while always and withBlock rows stay shown.
        const auto shown = row.shown != Shown::inChordMode || chordMode;
        EXPECT_EQ (child.isVisible(), shown) << row.name;

        // Hidden children are not checked for bounds. Every shown child must sit at its chord-mode
        // place in either mode, so the mode only hides or shows the chord widgets.
        if (shown)
        {
            EXPECT_EQ (child.getBounds(), row.bounds) << row.name;
        }
    }

    // A change of MODE relays the window out through the mode selector.
    setChordMode (!chordMode);
    // After the switch, the chord widgets follow the new mode while the selectors keep their
    // places.
    EXPECT_EQ (view.chordLabel.isVisible(), !chordMode);
    EXPECT_EQ (view.chordStatusLabel.isVisible(), !chordMode);
    EXPECT_EQ (view.rootSelector.getBounds(), (juce::Rectangle<int>{ 256, 468, 62, 30 }));
    EXPECT_EQ (view.scaleClassSelector.getBounds(), (juce::Rectangle<int>{ 326, 468, 132, 30 }));
}

INSTANTIATE_TEST_SUITE_P (ScaleAndChordMode, EditorLayoutByMode, testing::Bool(), [] (const auto& testInfo)
                          { return testInfo.param ? "Chord" : "Scale"; });

// The harness window is 462 x 500, and the host cannot resize it.
TEST_F (EditorWindow, IsFixedAt462By500)
{
    open();
    EXPECT_EQ (editor->getWidth(), 462);
    EXPECT_EQ (editor->getHeight(), 500);
    EXPECT_FALSE (editor->isResizable());
}

// Shrinking the window to the header's bottom at y 56 must leave the header children in place and
// give zero height to every child whose top is at y 56 or below.
TEST_F (EditorWindow, AWindowAsLowAsItsHeaderGivesEveryLowerChildNoHeight)
{
    setChordMode (true);
    auto view = open();
    editor->setSize (462, 56);

    EXPECT_EQ (view.titleLabel.getBounds(), (juce::Rectangle<int>{ 10, 10, 150, 20 }));
    EXPECT_EQ (view.interruptToggle.getBounds(), (juce::Rectangle<int>{ 362, 8, 90, 40 }));

    for (const auto& row : layoutTable)
    {
        auto& child = row.find (view);
        if (child.getY() >= 56)
        {
            EXPECT_EQ (child.getHeight(), 0) << row.name;
        }
    }

    // The loop only checks children whose top is still at y 56 or below, so these lines pin five
    // children whatever their new y.
    EXPECT_EQ (view.scaleRing.getHeight(), 0);
    EXPECT_EQ (view.mappingVisualizer.getHeight(), 0);
    EXPECT_EQ (view.rootSelector.getHeight(), 0);
    EXPECT_EQ (view.scaleClassLabel.getHeight(), 0);
    EXPECT_EQ (view.modeSelector.getHeight(), 0);
}

// A 500-high window shows the background colour down to y 449 and the band colour from y 450. A
// 30-high window shows only the band colour, even at 0,0.
TEST_F (EditorWindow, PaintsTheBackgroundAndTheBottomBand)
{
    open();

    struct Case
    {
        int height;
        std::vector<std::pair<juce::Point<int>, juce::uint32>> pixels;
    };
    const std::vector<Case> cases{
        { 500, { { { 0, 0 }, 0xff0a0a0f }, { { 461, 449 }, 0xff0a0a0f }, { { 0, 450 }, 0xff12121a }, { { 461, 499 }, 0xff12121a } } },
        { 30, { { { 0, 0 }, 0xff12121a }, { { 461, 29 }, 0xff12121a } } },
    };

    for (const auto& c : cases)
    {
        // Only the window's own painting: its children draw themselves.
        editor->setSize (462, c.height);
        // The image is cleared, so any pixel that paint misses reads as transparent and fails the
        // comparison.
        juce::Image image (juce::Image::ARGB, 462, c.height, true);
        juce::Graphics g (image);
        editor->paint (g);

        for (const auto& [point, argb] : c.pixels)
            EXPECT_EQ (hex (image.getPixelAt (point.x, point.y).getARGB()), hex (argb))
                << "height " << c.height << " at " << point.x << "," << point.y;
    }
}

TEST_F (EditorWindow, LabelsCarryTheirTextsFontsAndColours)
{
    auto view = open();

    struct Row
    {
        const char* name;
        juce::Label& label;
        const char* text;
        float height;
        bool bold;
    };
    const std::vector<Row> rows{
        { "title", view.titleLabel, "Tonarium", 20.0f, false },
        { "product", view.productLabel, "Tonelatch", 20.0f, true },
        { "root", view.rootLabel, "Scale Root", 11.0f, false },
        { "class", view.scaleClassLabel, "Scale Class", 11.0f, false },
        { "chord", view.chordLabel, "Chord", 11.0f, false },
        { "mode", view.modeLabel, "Scale/Chord", 11.0f, false },
        { "status", view.chordStatusLabel, "\xe2\x80\x94", 14.0f, true },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.label.getText().toStdString(), row.text) << row.name;
        const auto font = row.label.getFont();
        const auto expected = getInterFont (row.height, row.bold);
        // Comparing typeface pointers checks that each label holds the very typeface getInterFont
        // returns, not merely one with the same name and size.
        EXPECT_EQ (font.getTypefacePtr().get(), expected.getTypefacePtr().get()) << row.name;
        EXPECT_EQ (font.getTypefaceStyle(), row.bold ? "Bold" : "Regular") << row.name;
        EXPECT_FLOAT_EQ (font.getHeight(), row.height) << row.name;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), -0.005f) << row.name;
        EXPECT_TRUE (row.label.getJustificationType() == juce::Justification::centredLeft) << row.name;
        EXPECT_EQ (row.label.getName(), "") << row.name;
    }

    // C diatonic: the captions take entry 0, the title texts stay white.
    EXPECT_EQ (hex (argbOf (view.titleLabel)), "ffffffff");
    EXPECT_EQ (hex (argbOf (view.productLabel)), "ffffffff");
    EXPECT_EQ (hex (argbOf (view.chordStatusLabel)), "ffffffff");
    EXPECT_EQ (hex (argbOf (view.chordLabel)), "ff8888aa");
    EXPECT_EQ (hex (argbOf (view.rootLabel)), "ffff496d");

    EXPECT_EQ (view.interruptToggle.getButtonText(), "Interrupt");
    // The toggle's button text and its component name differ: it reads Interrupt but is named
    // Graceful.
    EXPECT_EQ (view.interruptToggle.getName(), "Graceful");
    EXPECT_EQ (hex (view.interruptToggle.findColour (juce::ToggleButton::textColourId).getARGB()), "ffffffff");
}

// Item ids run from 1, as a ComboBox keeps 0 for no selection. Each root's id is its pitch class
// plus one, and each class's id is its index plus one.
TEST_F (EditorWindow, SelectorsListTheChoicesUnderTheirIds)
{
    auto view = open();

    const auto items = [] (juce::ComboBox& box)
    {
        std::vector<std::pair<std::string, int>> result;
        for (int i = 0; i < box.getNumItems(); ++i)
            result.emplace_back (box.getItemText (i).toStdString(), box.getItemId (i));
        return result;
    };

    const std::vector<std::pair<std::string, int>> roots{
        { "C", 1 },
        { "D\xe2\x99\xad", 2 },
        { "D", 3 },
        { "E\xe2\x99\xad", 4 },
        { "E", 5 },
        { "F", 6 },
        { "F\xe2\x99\xaf", 7 },
        { "G", 8 },
        { "A\xe2\x99\xad", 9 },
        { "A", 10 },
        { "B\xe2\x99\xad", 11 },
        { "B", 12 }
    };
    const std::vector<std::pair<std::string, int>> classes{
        { "Acoustic", 1 },
        { "Diatonic", 2 },
        { "Harmonic Major", 3 },
        { "Harmonic Minor", 4 },
        { "Octatonic", 5 },
        { "Hexatonic", 6 },
        { "Whole Tone", 7 }
    };
    // Mode ids follow the same rule: scale mode is 1 and chord mode is 2.
    const std::vector<std::pair<std::string, int>> modes{ { "Scale", 1 }, { "Chord", 2 } };

    EXPECT_EQ (items (view.rootSelector), roots);
    EXPECT_EQ (items (view.scaleClassSelector), classes);
    EXPECT_EQ (items (view.modeSelector), modes);

    // A new instance: C, diatonic, scale mode, Interrupt on.
    EXPECT_EQ (view.rootSelector.getSelectedId(), 1);
    EXPECT_EQ (view.scaleClassSelector.getSelectedId(), 2);
    EXPECT_EQ (view.modeSelector.getSelectedId(), 1);
    EXPECT_TRUE (view.interruptToggle.getToggleState());
}

// Parameter indices and selector ids are off by one. setRoot (9) selects id 10 and scale class 3
// selects id 4. In the other direction, id 5 gives root index 4, id 7 gives class 6, and mode id 1
// gives mode index 0.
TEST_F (EditorWindow, SelectorsAndToggleAreBoundToTheirParameters)
{
    auto view = open();

    setRoot (9);
    setScaleClass (3);
    setChordMode (true);
    setInterrupt (false);
    EXPECT_EQ (view.rootSelector.getSelectedId(), 10);
    EXPECT_EQ (view.scaleClassSelector.getSelectedId(), 4);
    EXPECT_EQ (view.modeSelector.getSelectedId(), 2);
    EXPECT_FALSE (view.interruptToggle.getToggleState());

    // And the other way: a choice in the window moves the parameter.
    view.rootSelector.setSelectedId (5, juce::sendNotificationSync);
    view.scaleClassSelector.setSelectedId (7, juce::sendNotificationSync);
    view.modeSelector.setSelectedId (1, juce::sendNotificationSync);
    view.interruptToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (rootIndex(), 4);
    EXPECT_EQ (scaleClassIndex(), 6);
    EXPECT_EQ (processor->getModeIndex(), 0);
    // The toggle's boolean parameter is on when its normalised value is above 0.5.
    EXPECT_GT (processor->parameters.getParameter (ParamIDs::interrupt)->getValue(), 0.5f);
}

TEST_F (EditorWindow, OnlyTheSelectorsUseTheInterLookAndFeel)
{
    auto view = open();

    // Each selector must draw with InterLookAndFeel. For the window, the labels and the toggle,
    // the dynamic_cast must give null.
    for (auto* selector : { &view.rootSelector, &view.scaleClassSelector, &view.modeSelector })
        EXPECT_NE (dynamic_cast<InterLookAndFeel*> (&selector->getLookAndFeel()), nullptr);

    for (auto* component : std::initializer_list<juce::Component*>{ editor.get(), &view.titleLabel, &view.productLabel, &view.rootLabel, &view.scaleClassLabel, &view.chordLabel, &view.chordStatusLabel, &view.modeLabel, &view.interruptToggle })
        EXPECT_EQ (dynamic_cast<InterLookAndFeel*> (&component->getLookAndFeel()), nullptr) << component->getName();

    // The three selectors share one look-and-feel: the window's own.
    EXPECT_EQ (&view.rootSelector.getLookAndFeel(), &view.modeSelector.getLookAndFeel());
    EXPECT_EQ (&view.rootSelector.getLookAndFeel(), &view.scaleClassSelector.getLookAndFeel());
}

// 33 ms is about 30 ticks a second. Each tick is the timerCallback that the other tests call by
// hand.
TEST_F (EditorWindow, TheTimerRunsEvery33Milliseconds)
{
    open();
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);
}

TEST_F (EditorWindow, CreateEditorGivesThisWindow)
{
    // The caller owns what createEditor returns, so the unique_ptr deletes the window when the
    // test ends.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    ASSERT_NE (dynamic_cast<TonariumAudioProcessorEditor*> (created.get()), nullptr);
    EXPECT_EQ (created->getWidth(), 462);
    EXPECT_EQ (created->getHeight(), 500);
    EXPECT_TRUE (processor->hasEditor());
}

//==============================================================================
namespace
{
// One scale and the rootColourTable entry its captions must take. For example, D whole tone (root
// 2, class 6) takes entry 0, D diatonic takes entry 2 and B hexatonic takes entry 3.
struct ColourCase
{
    const char* name;
    int root;
    int scaleClass;
    int tableEntry;
};

class EditorRootColour : public EditorWindow, public testing::WithParamInterface<ColourCase>
{
};
} // namespace

// Opens on the given scale, then checks the captions when the window opens, after one tick, and
// after a change made while the window is open.
TEST_P (EditorRootColour, CaptionsAndTickTakeTheReducedRootsColour)
{
    const auto& c = GetParam();
    setRoot (c.root);
    setScaleClass (c.scaleClass);
    auto view = open();

    const auto expected = hex (rootColourTable[(size_t) c.tableEntry].getARGB());

    const auto check = [&] (const char* when)
    {
        // The mode, root and class captions and the toggle's tick share the entry's colour. The
        // chord caption keeps ff8888aa in every scale.
        EXPECT_EQ (hex (argbOf (view.modeLabel)), expected) << when;
        EXPECT_EQ (hex (argbOf (view.rootLabel)), expected) << when;
        EXPECT_EQ (hex (argbOf (view.scaleClassLabel)), expected) << when;
        EXPECT_EQ (hex (tickArgbOf (view.interruptToggle)), expected) << when;
        EXPECT_EQ (hex (argbOf (view.chordLabel)), "ff8888aa") << when;
    };

    check ("as the window opens");

    // The first tick recolours them again, to the same colours.
    editor->timerCallback();
    check ("after the first tick");

    // A change made while the window is open reaches the captions at the next tick.
    setRoot (0);
    setScaleClass (1);
    editor->timerCallback();
    EXPECT_EQ (hex (argbOf (view.rootLabel)), "ffff496d");
    EXPECT_EQ (hex (tickArgbOf (view.interruptToggle)), "ffff496d");
    EXPECT_EQ (hex (argbOf (view.chordLabel)), "ff8888aa");
}

const std::vector<ColourCase> colourCases{
    { "DWholeTone", 2, 6, 0 },
    { "DDiatonic", 2, 1, 2 },
    { "BHexatonic", 11, 5, 3 },
};

INSTANTIATE_TEST_SUITE_P (Scales, EditorRootColour, testing::ValuesIn (colourCases), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (EditorWindow, OpensOnTheModeThatIsSet)
{
    for (const auto chordMode : { false, true })
    {
        setChordMode (chordMode);
        auto view = open();

        // The mode id is the mode index plus one: scale mode selects 1 and chord mode selects 2.
        EXPECT_EQ (view.modeSelector.getSelectedId(), chordMode ? 2 : 1);
        EXPECT_EQ (view.chordStatusLabel.isVisible(), chordMode);
        // Opening the window writes nothing back.
        EXPECT_EQ (processor->getModeIndex(), chordMode ? 1 : 0);
        // Closing here makes the next pass's open() build a new window on the newly set mode.
        editor.reset();
    }
}

TEST_F (EditorWindow, OpeningMakesNoChangeGestureAndWritesNoParameter)
{
    // Counts parameter changes and gesture begins that reach the processor's listeners. Other
    // notifications are ignored.
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        int changes = 0, gestures = 0;
    } recorder;

    setRoot (4);
    setScaleClass (2);
    setChordMode (true);
    // Attached only after the setters, so their writes are not counted. Only opening the window
    // and its first tick are recorded.
    processor->addListener (&recorder);
    open();
    editor->timerCallback();
    processor->removeListener (&recorder);

    EXPECT_EQ (recorder.changes, 0);
    EXPECT_EQ (recorder.gestures, 0);
}
