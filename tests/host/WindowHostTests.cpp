// The plug-in's own window in a real X window: a host loads the built bundle through JUCE's
// VST3 hosting, opens the editor through the plug-in's view, lets it run, takes a screenshot
// and checks what is on screen; then opens and closes the window again and again while another
// thread processes blocks and the publishing side keeps publishing.
//
// Needs an X server (scripts/test.sh starts Xvfb); without DISPLAY the tests are skipped.

#include "../editor/EditorMessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{
// X11 stays at the end of this file, away from JUCE's names.
void ignoreXErrors();
juce::Image grabScreen (juce::Rectangle<int> area);

const juce::File bundle{ TONELATCH_BUNDLE_PATH };
const juce::File outputFolder{ TONELATCH_TEST_OUTPUT_DIR };
constexpr auto blockName = "/TonariumSharedState";

// What the window draws where nothing covers it, in window coordinates.
const juce::Point<int> backgroundPoint{ 2, 300 };
const juce::Point<int> bottomBandPoint{ 248, 495 };
// Inside the centre shape, below its class name: the ring sits at y 56 and its centre shape
// at (190, 76) in the ring, 82 pixels square.
const juce::Point<int> centreShapePoint{ 190 + 41, 56 + 76 + 70 };

constexpr juce::uint32 backgroundArgb = 0xff0a0a0f;
constexpr juce::uint32 bottomBandArgb = 0xff12121a;
constexpr juce::uint32 cColourArgb = 0xffff496d;
constexpr juce::uint32 eColourArgb = 0xff017ae6;

std::string hex (juce::uint32 argb) { return juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8).toStdString(); }

// The publishing program's side of the block, written at its fixed offsets.
class Publisher
{
public:
    Publisher()
    {
        const auto handle = shm_open (blockName, O_RDWR, 0);
        if (handle == -1)
            return;

        auto* address = mmap (nullptr, 80, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
        close (handle);

        if (address != MAP_FAILED)
            block = static_cast<unsigned char*> (address);
    }

    ~Publisher()
    {
        if (block != nullptr)
            munmap (block, 80);
    }

    bool isOpen() const { return block != nullptr; }

    void publish (std::int32_t scaleRoot, std::int32_t scaleClass, std::uint16_t chordMask, std::int32_t chordRoot, const char* chordType)
    {
        std::memcpy (block + 8, &scaleRoot, 4);
        std::memcpy (block + 12, &scaleClass, 4);
        std::memcpy (block + 16, &chordRoot, 4);
        std::memcpy (block + 20, &chordMask, 2);
        std::memset (block + 22, 0, 32);
        std::memcpy (block + 22, chordType, std::min<size_t> (std::strlen (chordType), 31));
        __atomic_store_n (reinterpret_cast<std::uint64_t*> (block), ++stamp, __ATOMIC_RELEASE);
    }

private:
    unsigned char* block = nullptr;
    std::uint64_t stamp = 5000;
};

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}
} // namespace

class PluginWindowInHost : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Start from a block that the plug-in creates, not one an earlier run left behind.
        shm_unlink (blockName);
    }

    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (scripts/test.sh starts Xvfb)";

        // Without a window manager an X server reports harmless errors, and no JUCE in this
        // process installs a handler for them (that is only done for full applications).
        ignoreXErrors();

        formatManager.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat().findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        instance = formatManager.createPluginInstance (*types.getFirst(), sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error.toStdString();
        instance->enableAllBuses();
        instance->prepareToPlay (sampleRate, blockSize);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    // Opens the plug-in's view in a top-level window of its own and waits until it is drawn.
    std::unique_ptr<juce::AudioProcessorEditor> openWindow()
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());

        if (window == nullptr)
            return {};

        window->setVisible (false);
        window->setTopLeftPosition (windowPosition);
        window->addToDesktop (0);
        window->setVisible (true);
        return window;
    }

    void process (int numBlocks = 1)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < numBlocks; ++i)
        {
            midi.clear();
            instance->processBlock (audio, midi);
        }
    }

    juce::uint32 screenArgbAt (juce::Point<int> pointInWindow) const
    {
        const auto image = grabScreen ({ windowPosition.x + pointInWindow.x, windowPosition.y + pointInWindow.y, 1, 1 });
        return image.isValid() ? image.getPixelAt (0, 0).getARGB() : 0;
    }

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 256;
    const juce::Point<int> windowPosition{ 40, 40 };

    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (PluginWindowInHost, OpensDrawsItselfAndFollowsAPublication)
{
    process(); // the first block creates the shared-state block, which the window then shows

    auto window = openWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 462);
    EXPECT_EQ (window->getHeight(), 500);

    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return screenArgbAt (bottomBandPoint) == bottomBandArgb; },
                                    20000))
        << "the window was never drawn; last colour " << hex (screenArgbAt (bottomBandPoint));

    // Let the timer run for a while before looking.
    pumpMessagesFor (300);

    const auto screenshot = grabScreen ({ windowPosition.x, windowPosition.y, 462, 500 });
    ASSERT_TRUE (screenshot.isValid());
    const auto file = outputFolder.getChildFile ("plugin-window.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (screenshot, stream));
    }
    EXPECT_GT (file.getSize(), 1000);

    EXPECT_EQ (hex (screenshot.getPixelAt (backgroundPoint.x, backgroundPoint.y).getARGB()), hex (backgroundArgb));
    EXPECT_EQ (hex (screenshot.getPixelAt (bottomBandPoint.x, bottomBandPoint.y).getARGB()), hex (bottomBandArgb));
    EXPECT_EQ (hex (screenshot.getPixelAt (centreShapePoint.x, centreShapePoint.y).getARGB()), hex (cColourArgb)) << "C diatonic in the centre";

    // E diatonic published and adopted on another thread: the window follows on its own.
    Publisher publisher;
    ASSERT_TRUE (publisher.isOpen());
    publisher.publish (4, 1, 0, 0, "");
    std::thread audio ([this]
                       { process(); });
    audio.join();

    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return screenArgbAt (centreShapePoint) == eColourArgb; },
                                    10000))
        << "centre shape shows " << hex (screenArgbAt (centreShapePoint));

    window.reset();
    pumpMessagesFor (50);
}

TEST_F (PluginWindowInHost, ClosesAndReopensWhileTheAudioThreadWorks)
{
    process();
    Publisher publisher;
    ASSERT_TRUE (publisher.isOpen());

    auto* root = findParameter (*instance, "Root");
    auto* mode = findParameter (*instance, "Mode");
    ASSERT_NE (root, nullptr);
    ASSERT_NE (mode, nullptr);

    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };

    const auto processWhilePublishing = [&]
    {
        juce::AudioBuffer<float> audioBuffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random audioRandom (424242);

        while (running)
        {
            midi.clear();
            const auto note = audioRandom.nextInt (128);
            midi.addEvent (juce::MidiMessage::noteOn (1 + audioRandom.nextInt (16), note, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), blockSize / 2);

            if (blocks % 5 == 0)
                publisher.publish (audioRandom.nextInt (12), audioRandom.nextInt (7), (std::uint16_t) audioRandom.nextInt (65536), audioRandom.nextInt (12), blocks % 2 == 0 ? "m7b5" : "");

            instance->processBlock (audioBuffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };

    std::thread audio (processWhilePublishing);
    const juce::ScopeGuard stopAudio{ [&]
                                      {
                                          running = false;
                                          audio.join();
                                      } };

    juce::Random random (77);
    int opened = 0;

    for (int round = 0; round < 50; ++round)
    {
        auto window = openWindow();
        ASSERT_NE (window, nullptr) << "round " << round;
        ++opened;

        // Long enough for the window to appear and its timer to tick a few times.
        pumpMessagesFor (round % 10 == 0 ? 150 : 60);

        root->setValueNotifyingHost ((float) random.nextInt (12) / 11.0f);
        mode->setValueNotifyingHost ((float) random.nextInt (2));
        pumpMessagesFor (10);

        window.reset();
        pumpMessagesFor (5);
    }

    // One more window after all that still draws itself.
    auto window = openWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return screenArgbAt (bottomBandPoint) == bottomBandArgb; },
                                    20000));
    window.reset();

    EXPECT_EQ (opened, 50);
    EXPECT_GT (blocks.load(), 50);
}

//==============================================================================
// X11 comes last: its macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

void ignoreXErrors()
{
    XSetErrorHandler (ignoreXError);
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;

    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);

        const auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return (juce::uint8) ((pixel >> shift) & mask);
        };

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                result.setPixelAt (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask), channel (pixel, image->blue_mask)));
            }

        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return result;
}
} // namespace
