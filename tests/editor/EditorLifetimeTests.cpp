// The window's callbacks on the processor go with the window, however windows come and go.
#include "EditorTests.h"

#include <random>
#include <thread>

namespace
{
// A plain fixture. The tests watch onRootGesture, onScaleClassGesture and onModeGesture, which an
// open window sets and which closing it must clear.
class EditorLifetime : public EditorHarness
{
};
} // namespace

//==============================================================================
TEST_F (EditorLifetime, ClosingTheWindowWithdrawsItsCallbacks)
{
    open();
    ASSERT_TRUE (processor->onRootGesture);
    ASSERT_TRUE (processor->onScaleClassGesture);
    ASSERT_TRUE (processor->onModeGesture);

    editor.reset();
    EXPECT_FALSE (processor->onRootGesture);
    EXPECT_FALSE (processor->onScaleClassGesture);
    EXPECT_FALSE (processor->onModeGesture);

    // A gesture with no window open reaches nothing.
    auto* root = processor->parameters.getParameter (ParamIDs::root);
    // With the callbacks cleared, this gesture must complete without calling into the destroyed
    // window.
    root->beginChangeGesture();
    root->setValueNotifyingHost (0.5f);
    root->endChangeGesture();
}

TEST_F (EditorLifetime, ClosingAnOlderWindowLeavesTheNewerWindowsCallbacks)
{
    setChordMode (true);
    // Built directly, so open() makes a second, newer window. Destroying the older one must not
    // clear the newer one's callbacks.
    auto older = std::make_unique<TonariumAudioProcessorEditor> (*processor);
    auto view = open();
    editor->timerCallback();

    older.reset();
    ASSERT_TRUE (processor->onRootGesture);

    publisher.publish (0, 1, cMajorTriad, 0, "_7-17");
    // Calling the callback by hand shows it still refreshes the newer window's status from the
    // published chord.
    processor->onRootGesture();
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "C 7");

    editor.reset();
    EXPECT_FALSE (processor->onRootGesture);
}

// Windows opened and closed on the message thread while the audio thread processes notes and
// adopts publications, with gestures, host edits and ticks in between. Run under
// AddressSanitizer, a callback into a closed window shows as a use after free.
TEST_F (EditorLifetime, WindowsComeAndGoWhileTheAudioThreadWorks)
{
    // A fixed seed repeats the same run, and the trace prints it if a check fails.
    const auto seed = 20240611u;
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    std::mt19937 random (seed);

    std::atomic<bool> running{ true };

    const auto processWhilePublishing = [&]
    {
        // The audio thread has its own generator, so no mt19937 is shared between the two threads.
        std::mt19937 audioRandom (seed + 1);
        std::uniform_int_distribution<int> any (0, 127);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int block = 0; running; ++block)
        {
            midi.clear();
            const auto note = (juce::uint8) any (audioRandom);
            const juce::uint8 on[]{ 0x90, note, 100 }, off[]{ 0x80, note, 0 };
            // Blocks alternate note-on and note-off for a random note, three bytes each, at sample
            // 0 of the 64-sample block.
            midi.addEvent (block % 2 == 0 ? on : off, 3, 0);

            // Every seventh block publishes a random chord while windows open and close.
            if (block % 7 == 0)
                publisher.publish (any (audioRandom) % 12, any (audioRandom) % 7, (juce::uint16) any (audioRandom), any (audioRandom) % 12, block % 3 == 0 ? "m7" : "");

            processor->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    };

    std::thread audio (processWhilePublishing);
    // Stops and joins the audio thread however the test body ends, before the fixture tears down
    // the processor.
    const juce::ScopeGuard stopAudio{ [&]
                                      {
                                          running = false;
                                          audio.join();
                                      } };

    const std::array<juce::RangedAudioParameter*, 3> gestureParameters{
        processor->parameters.getParameter (ParamIDs::root),
        processor->parameters.getParameter (ParamIDs::scaleClass),
        processor->parameters.getParameter (ParamIDs::mode),
    };

    // Sixty windows, each with five rounds of a tick, message pumping and a random gesture on
    // root, scale class or mode.
    for (int round = 0; round < 60; ++round)
    {
        auto view = open();

        for (int step = 0; step < 5; ++step)
        {
            editor->timerCallback();
            pumpMessagesFor (2);

            auto* parameter = gestureParameters[random() % gestureParameters.size()];
            parameter->beginChangeGesture();
            // random() % 12 / 11 gives twelve normalised values from 0 to 1.
            parameter->setValueNotifyingHost ((float) (random() % 12) / 11.0f);
            parameter->endChangeGesture();
        }

        // Every other round, the ring itself selects a random root and class, as a click on it
        // would.
        if (round % 2 == 0)
            view.scaleRing.selectScale ((int) (random() % 12), (int) (random() % 7));

        editor.reset();
        EXPECT_FALSE (processor->onRootGesture);

        // Gestures between windows find nothing to call.
        gestureParameters[0]->beginChangeGesture();
        gestureParameters[0]->endChangeGesture();
        pumpMessagesFor (1);
    }
}
