// The window in a process that has no shared-state block. Before anything in this process
// asks for the block, a shared-memory object of that name is put in place, and held, that is too short
// to be the block: opening it yields no block, and the process never tries again.
#include "EditorTests.h"

#include "NamedSharedMemory.h"
#include "ParamIDs.h"
#include "ScaleDatabase.h"
#include "SharedStateBlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
class EditorWithoutBlock : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        shm_unlink (sharedStateName);
        const auto handle = shm_open (sharedStateName, O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_NE (handle, -1);
        ASSERT_EQ (ftruncate (handle, 16), 0);
        // Held, as its maker would hold it while it runs: an object that nobody holds is
        // replaced by a fresh block.
        ASSERT_EQ (flock (handle, LOCK_SH), 0);
        shortObject = handle;

        ASSERT_EQ (getSharedState().view, nullptr) << "a block shorter than 80 bytes is no block";
    }

    static void TearDownTestSuite()
    {
        // Leave the name free for the next process, which will create a proper block.
        shm_unlink (sharedStateName);
        close (shortObject);
    }

    void SetUp() override
    {
        ASSERT_EQ (getSharedState().view, nullptr);
        processor = std::make_unique<TonariumAudioProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    EditorView open()
    {
        editor = std::make_unique<TonariumAudioProcessorEditor> (*processor);
        return EditorView (*editor);
    }

    void set (const char* id, float value) { processor->parameters.getParameter (id)->setValueNotifyingHost (value); }

    std::unique_ptr<TonariumAudioProcessor> processor;
    std::unique_ptr<TonariumAudioProcessorEditor> editor;

private:
    static inline int shortObject = -1;
};
} // namespace

TEST_F (EditorWithoutBlock, HidesTheModeAndChordRowsAndKeepsTheSelectorsInPlace)
{
    for (const auto chordMode : { 0.0f, 1.0f })
    {
        set (ParamIDs::mode, chordMode);
        auto view = open();
        editor->timerCallback();

        EXPECT_FALSE (view.modeLabel.isVisible());
        EXPECT_FALSE (view.modeSelector.isVisible());
        EXPECT_FALSE (view.chordLabel.isVisible());
        EXPECT_FALSE (view.chordStatusLabel.isVisible());

        EXPECT_TRUE (view.rootLabel.isVisible());
        EXPECT_EQ (view.rootLabel.getBounds(), (juce::Rectangle<int>{ 256, 450, 62, 16 }));
        EXPECT_EQ (view.rootSelector.getBounds(), (juce::Rectangle<int>{ 256, 468, 62, 30 }));
        EXPECT_EQ (view.scaleClassLabel.getBounds(), (juce::Rectangle<int>{ 326, 450, 132, 16 }));
        EXPECT_EQ (view.scaleClassSelector.getBounds(), (juce::Rectangle<int>{ 326, 468, 132, 30 }));
        EXPECT_EQ (view.titleLabel.getBounds(), (juce::Rectangle<int>{ 10, 10, 150, 20 }));
        EXPECT_EQ (view.productLabel.getBounds(), (juce::Rectangle<int>{ 10, 30, 150, 18 }));
        EXPECT_EQ (view.interruptToggle.getBounds(), (juce::Rectangle<int>{ 362, 8, 90, 40 }));
        EXPECT_EQ (view.scaleRing.getBounds(), (juce::Rectangle<int>{ 0, 56, 462, 234 }));
        EXPECT_EQ (view.mappingVisualizer.getBounds(), (juce::Rectangle<int>{ 10, 295, 442, 150 }));
        editor.reset();
    }
}

TEST_F (EditorWithoutBlock, ShowsNoChordAndTheScalesMapInEitherMode)
{
    set (ParamIDs::mode, 1.0f);
    set (ParamIDs::root, 2.0f / 11.0f);
    auto view = open();
    editor->timerCallback();

    EXPECT_EQ (editor->buildChordStatusText().toStdString(), "\xe2\x80\x94");
    EXPECT_EQ (view.chordStatusLabel.getText().toStdString(), "\xe2\x80\x94");

    const auto map = findScalePitchMap (2, ScaleUtils::ScaleClass::Diatonic, loadScaleDatabase());
    ASSERT_NE (map.getArray(), nullptr);
    std::array<int, 12> expected{};
    for (int i = 0; i < 12 && i < map.getArray()->size(); ++i)
        expected[(size_t) i] = (int) map.getArray()->getReference (i);

    EXPECT_EQ (view.keyLabels(), labelsFor (expected, "d_diatonic"));
    EXPECT_EQ (view.highlightedKeys().size(), 7u);
}

TEST_F (EditorWithoutBlock, FollowsTheHostWithoutABlock)
{
    auto view = open();
    editor->timerCallback();

    set (ParamIDs::scaleClass, 6.0f / 6.0f);
    EXPECT_EQ (view.scaleClassSelector.getSelectedId(), 7);
    EXPECT_EQ (view.scaleRing.getCentreShape().getScaleClass(), 6);

    editor->timerCallback();
    EXPECT_EQ (argbOf (view.rootLabel), 0xffff496du);
    EXPECT_EQ (view.highlightedKeys(), (std::vector<int>{ 0, 2, 4, 6, 8, 10 }));
}
