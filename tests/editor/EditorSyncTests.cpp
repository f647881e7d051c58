// How the window follows the parameters, the published scale and the held notes, and how a
// choice in the window reaches the parameters.
#include "EditorTests.h"
#include "HeadlessWindow.h"

#include "RootColours.h"

#include <functional>
#include <thread>

namespace
{
// Uses the harness as it stands: its processor, publisher and helpers such as open, setRoot and
// process.
class EditorSync : public EditorHarness
{
};
} // namespace

//==============================================================================
TEST_F (EditorSync, FollowsRootAndClassSetByTheHostOnTheMessageThread)
{
    auto view = open();
    editor->timerCallback();

    setRoot (2);
    setScaleClass (3);

    // The selectors and the ring follow at once.
    EXPECT_EQ (view.rootSelector.getSelectedId(), 3);
    // Each selector's ID is the index plus one, so root 2 selects ID 3 and class 3 selects ID 4.
    EXPECT_EQ (view.scaleClassSelector.getSelectedId(), 4);
    EXPECT_EQ (view.scaleRing.getCentreShape().getRoot(), 2);
    EXPECT_EQ (view.scaleRing.getCentreShape().getScaleClass(), 3);
    // Class 3 is harmonic minor here, so the key labels must match the database's D harmonic minor
    // map.
    EXPECT_EQ (view.keyLabels(), labelsFor (pitchMapOf (2, ScaleUtils::ScaleClass::HarmonicMinor), "d_harmonic_minor"));

    // The captions follow at the next tick.
    editor->timerCallback();
    // Both the root caption and the toggle's tick take the root's entry in rootColourTable;
    // comparing hex strings makes a failure print readable colours.
    EXPECT_EQ (hex (argbOf (view.rootLabel)), hex (rootColourTable[2].getARGB()));
    EXPECT_EQ (hex (tickArgbOf (view.interruptToggle)), hex (rootColourTable[2].getARGB()));
}

TEST_F (EditorSync, FollowsAScalePublishedThroughTheAudioThread)
{
    auto view = open();
    editor->timerCallback();

    // E harmonic major, adopted by the processor on another thread.
    publisher.publish (4, 2, 0, 0, "");
    // The processor takes up the published scale while processing a block; doing that on another
    // thread means the window hears of it off the message thread.
    std::thread audio ([this]
                       { process ({}); });
    // Joined before the checks so the parameters are settled; the window still only follows once
    // the message loop runs.
    audio.join();
    ASSERT_EQ (rootIndex(), 4);
    ASSERT_EQ (scaleClassIndex(), 2);

    // The selectors follow through messages posted to the message thread, so the loop is pumped
    // until they show root 4 (ID 5) and class 2 (ID 3), for at most the default five seconds.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return view.rootSelector.getSelectedId() == 5 && view.scaleClassSelector.getSelectedId() == 3; }));
    EXPECT_EQ (view.scaleRing.getCentreShape().getRoot(), 4);
    EXPECT_EQ (view.scaleRing.getCentreShape().getScaleClass(), 2);

    editor->timerCallback();
    EXPECT_EQ (hex (argbOf (view.scaleClassLabel)), hex (rootColourTable[4].getARGB()));
    // With an empty chord mask published, the chord caption is expected in ff8888aa rather than a
    // root colour.
    EXPECT_EQ (hex (argbOf (view.chordLabel)), "ff8888aa");
    EXPECT_EQ (view.keyLabels(), labelsFor (pitchMapOf (4, ScaleUtils::ScaleClass::HarmonicMajor), "e_harmonic_major"));
    EXPECT_EQ (view.mappingVisualizer.scaleName, "e_harmonic_major");
}

TEST_F (EditorSync, ARingClickMovesBothParametersAndTheSelectorsFollow)
{
    auto view = open();
    HeadlessWindow window (*editor);
    HostRecorder host;
    // Listening from before the click records every notification the click causes.
    processor->addListener (&host);

    // C diatonic's first neighbour, straight below the centre, is G diatonic.
    ASSERT_GT (view.scaleRing.getNumRingShapes(), 0);
    const auto* clicked = view.scaleRing.getRingShape (0);
    ASSERT_EQ (clicked->getRoot(), 7);
    ASSERT_EQ (clicked->getScaleClass(), 1);

    // The shape's centre is converted to editor coordinates, which the window treats as its own.
    window.click (editor->getLocalPoint (clicked, clicked->getLocalBounds().getCentre()));
    processor->removeListener (&host);

    EXPECT_EQ (rootIndex(), 7);
    EXPECT_EQ (scaleClassIndex(), 1);
    EXPECT_EQ (view.rootSelector.getSelectedId(), 8);
    EXPECT_EQ (view.scaleClassSelector.getSelectedId(), 2);
    EXPECT_EQ (view.scaleRing.getCentreShape().getRoot(), 7);
    EXPECT_EQ (view.mappingVisualizer.scaleName, "g_diatonic");
    EXPECT_EQ (view.keyLabels(), labelsFor (pitchMapOf (7, ScaleUtils::ScaleClass::Diatonic), "g_diatonic"));

    // The host hears of both writes, with no gesture around them.
    const auto rootIndexInHost = processor->parameters.getParameter (ParamIDs::root)->getParameterIndex();
    const auto classIndexInHost = processor->parameters.getParameter (ParamIDs::scaleClass)->getParameterIndex();
    ASSERT_EQ (host.changes.size(), 2u);
    // Values reach the host normalised, root over 11 and class over 6, so G is 7/11 and class 1 is
    // 1/6; root is written before class.
    EXPECT_EQ (host.changes[0], std::make_pair (rootIndexInHost, 7.0f / 11.0f));
    EXPECT_EQ (host.changes[1], std::make_pair (classIndexInHost, 1.0f / 6.0f));
    EXPECT_EQ (host.gestures, 0);

    // At the next tick the captions follow.
    editor->timerCallback();
    EXPECT_EQ (hex (argbOf (view.rootLabel)), hex (rootColourTable[7].getARGB()));
}

TEST_F (EditorSync, ARingClickOnASymmetricScaleSetsItsReducedRoot)
{
    setRoot (9);
    setScaleClass (3); // A harmonic minor, whose neighbours include the octatonic collection of root 2
    auto view = open();
    HeadlessWindow window (*editor);

    for (int i = 0; i < view.scaleRing.getNumRingShapes(); ++i)
    {
        const auto* shape = view.scaleRing.getRingShape (i);
        if (shape->getScaleClass() != 4)
            continue;

        // Only the first octatonic neighbour found is clicked; the test returns after checking it.
        window.click (editor->getLocalPoint (shape, shape->getLocalBounds().getCentre()));

        // The click sets root 2 with class 4, and the ring rebuilt around that scale is expected
        // to hold 12 neighbours.
        EXPECT_EQ (rootIndex(), 2);
        EXPECT_EQ (scaleClassIndex(), 4);
        EXPECT_EQ (view.rootSelector.getSelectedId(), 3);
        EXPECT_EQ (view.scaleClassSelector.getSelectedId(), 5);
        EXPECT_EQ (view.scaleRing.getNumRingShapes(), 12);
        return;
    }

    // Reached only if the ring around A harmonic minor has no class-4 neighbour.
    FAIL() << "no octatonic neighbour to click";
}

TEST_F (EditorSync, AClickOnTheCentreChangesNothing)
{
    auto view = open();
    HeadlessWindow window (*editor);
    const auto& centre = view.scaleRing.getCentreShape();

    // Clicking the centre leaves the starting values, root 0 and class 1, in place.
    window.click (editor->getLocalPoint (&centre, centre.getLocalBounds().getCentre()));
    EXPECT_EQ (rootIndex(), 0);
    EXPECT_EQ (scaleClassIndex(), 1);
}

TEST_F (EditorSync, AChoiceInASelectorMovesItsParameterThroughAGesture)
{
    auto view = open();
    HostRecorder host;
    processor->addListener (&host);

    // A synchronous notification makes the selector's change and the parameter write it triggers
    // happen before the next line; ID 6 is class 5.
    view.scaleClassSelector.setSelectedId (6, juce::sendNotificationSync);
    processor->removeListener (&host);

    EXPECT_EQ (scaleClassIndex(), 5);
    // Exactly one gesture begin, unlike the ring click, which writes with none.
    EXPECT_EQ (host.gestures, 1);
    EXPECT_EQ (view.scaleRing.getCentreShape().getScaleClass(), 5);
    EXPECT_EQ (view.mappingVisualizer.scaleName, "c_hexatonic");
}

TEST_F (EditorSync, TheGestureCallbacksRefreshTheWindow)
{
    setChordMode (true);
    auto view = open();
    editor->timerCallback();

    // Each time a new chord that no tick has seen: the gesture callback shows it in the status and the keys.
    struct Step
    {
        // Points at one of the processor's gesture callbacks, so each step can call a different
        // one.
        std::function<void()>* callback;
        juce::uint16 mask;
        const char* type;
        std::string status;
        std::vector<int> keys;
    };
    // Each step publishes a different chord, so a display left over from the step before would
    // fail the check.
    const std::vector<Step> steps{
        { &processor->onRootGesture, cMajorTriad, "_7-17", "C 7", { 0, 4, 7 } },
        { &processor->onScaleClassGesture, maskOf ({ 2, 9 }), "_9-19", "C 9", { 2, 9 } },
        { &processor->onModeGesture, maskOf ({ 5 }), "m6", "C m6", { 5 } },
    };

    for (const auto& step : steps)
    {
        // No tick runs after publishing, so only the callback can bring the new chord to the label
        // and keys.
        publisher.publish (0, 1, step.mask, 0, step.type);
        // The editor must have installed the callback; calling an empty std::function would throw.
        ASSERT_TRUE (*step.callback);
        (*step.callback)();
        EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), step.status);
        EXPECT_EQ (view.highlightedKeys(), step.keys);
    }
}

TEST_F (EditorSync, TheKeyboardIsRepaintedWholeOnEveryTick)
{
    auto view = open();
    HeadlessWindow window (*editor);
    editor->timerCallback();

    for (int tick = 0; tick < 3; ++tick)
    {
        // Cleared each time so the search sees only this tick's requests.
        window.repaintedAreas.clear();
        editor->timerCallback();
        // The picture's whole bounds, in editor coordinates, must be among the areas; a smaller
        // area would not match.
        EXPECT_NE (std::find (window.repaintedAreas.begin(), window.repaintedAreas.end(), view.mappingVisualizer.getBounds()),
                   window.repaintedAreas.end())
            << "tick " << tick;
    }
}

TEST_F (EditorSync, APresenceChangeLaysOutBeforeTheRefresh)
{
    auto view = open();

    // The first tick finds the block for the first time. Hide the mode row, so that the
    // relayout shows in the order of events.
    view.modeLabel.setVisible (false);

    // A visibility change stands for the layout and a change in the ring's children for the
    // refresh, so the order of events shows which ran first.
    struct Recorder : juce::ComponentListener
    {
        void componentVisibilityChanged (juce::Component&) override { events.push_back ("layout"); }
        void componentChildrenChanged (juce::Component&) override { events.push_back ("refresh"); }
        std::vector<std::string> events;
    } recorder;

    view.modeLabel.addComponentListener (&recorder);
    view.scaleRing.addComponentListener (&recorder);
    editor->timerCallback();
    // Listeners come off right after the tick so later steps add no events.
    view.modeLabel.removeComponentListener (&recorder);
    view.scaleRing.removeComponentListener (&recorder);

    ASSERT_FALSE (recorder.events.empty());
    EXPECT_EQ (recorder.events.front(), "layout");
    EXPECT_NE (std::find (recorder.events.begin(), recorder.events.end(), "refresh"), recorder.events.end());
    // The layout made the mode row visible again because the block is present.
    EXPECT_TRUE (view.modeLabel.isVisible());

    // Presence is unchanged from then on: no further relayout.
    view.modeLabel.setVisible (false);
    // A tick that finds the block's presence unchanged must leave the hidden label alone.
    editor->timerCallback();
    EXPECT_FALSE (view.modeLabel.isVisible());
}

TEST_F (EditorSync, NothingIsRebuiltOnATickWhenNothingChanged)
{
    auto view = open();
    editor->timerCallback();

    struct Recorder : juce::ComponentListener
    {
        // A change in the ring's children counts as one rebuild.
        void componentChildrenChanged (juce::Component&) override { ++rebuilds; }
        int rebuilds = 0;
    } recorder;

    view.scaleRing.addComponentListener (&recorder);
    // Two ticks with nothing new must not touch the ring's children.
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_EQ (recorder.rebuilds, 0);

    // A chord appearing in the published state is a change, so the next tick must rebuild.
    publisher.publish (0, 1, cMajorTriad, 0, "");
    editor->timerCallback();
    EXPECT_GT (recorder.rebuilds, 0);
    view.scaleRing.removeComponentListener (&recorder);
}

//==============================================================================
namespace
{
// Colour of the keyboard picture at a point, as it would be drawn now.
juce::uint32 pictureArgbAt (MappingVisualizer& picture, float x, float y)
{
    // Renders the whole picture into a fresh image and reads one pixel, truncating the
    // coordinates.
    return renderComponent (picture).getPixelAt ((int) x, (int) y).getARGB();
}
} // namespace

TEST_F (EditorSync, HeldNotesAreMarkedAtTheNextTick)
{
    auto view = open();
    editor->timerCallback();

    auto& picture = view.mappingVisualizer;
    // The picture keeps 10 pixels each side and spreads seven white keys over the rest: a width of
    // 442 gives (442 - 20) / 7, about 60.3.
    const auto keyWidth = ((float) picture.getWidth() - 20.0f) / 7.0f;
    const auto inputX = MappingVisualizer::getKeyCentreX (1, 10.0f, keyWidth);  // C-sharp played
    const auto outputX = MappingVisualizer::getKeyCentreX (0, 10.0f, keyWidth); // C sounding
    const auto outputTipY = (float) picture.getHeight() - 14.0f;

    // The colour at the played key, 20 pixels down, before any note is held.
    const auto background = pictureArgbAt (picture, inputX, 20.0f);

    // Note 61 is pitch class 1 (61 mod 12), C-sharp; the block is processed on the test thread.
    process ({ noteOn (0, 1, 61, 100) });
    EXPECT_EQ (pictureArgbAt (picture, inputX, 20.0f), background) << "nothing before the tick";

    editor->timerCallback();
    // After the tick the played key is marked ffaaaaaa and the C it sounds as is marked ffff496d
    // just above its tip.
    EXPECT_EQ (hex (pictureArgbAt (picture, inputX, 20.0f)), "ffaaaaaa");
    EXPECT_EQ (hex (pictureArgbAt (picture, outputX, outputTipY - 6.0f)), "ffff496d");

    process ({ noteOff (0, 1, 61) });
    editor->timerCallback();
    // Releasing the note and ticking again returns the played key to its earlier colour.
    EXPECT_EQ (pictureArgbAt (picture, inputX, 20.0f), background);
}
