// What the window costs: opening it (construction to its first full paint), one timer tick
// when nothing has changed, and the processor time an open, idle window takes while it is on
// screen (the last needs an X display; scripts/test.sh provides one).
#include "../editor/EditorMessageLoop.h"
#include "TonariumAudioProcessor.h"
#include "TonariumAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{
// X11 stays at the end of this file, away from JUCE's names.
void ignoreXErrors();

double processorSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}
} // namespace

static void openWindowToFirstPaint (benchmark::State& state)
{
    TonariumAudioProcessor processor;
    juce::Image image (juce::Image::ARGB, TonariumAudioProcessorEditor::windowWidth, TonariumAudioProcessorEditor::windowHeight, true);

    for (auto _ : state)
    {
        auto editor = std::make_unique<TonariumAudioProcessorEditor> (processor);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (openWindowToFirstPaint)->Unit (benchmark::kMillisecond);

static void idleTimerTick (benchmark::State& state)
{
    TonariumAudioProcessor processor;
    TonariumAudioProcessorEditor editor (processor);
    editor.stopTimer();
    editor.timerCallback(); // the first tick always refreshes; the ones after it find nothing new

    for (auto _ : state)
        editor.timerCallback();
}
BENCHMARK (idleTimerTick)->Unit (benchmark::kMicrosecond);

// The share of one core that an open window takes while nothing changes: its 33 ms timer, and
// the keyboard picture that it repaints on every tick, drawn into a real X window.
static void idleWindowOnScreen (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs an X display");
        return;
    }

    // Without a window manager the server reports harmless errors, and JUCE installs a handler
    // for them only in full applications.
    ignoreXErrors();

    TonariumAudioProcessor processor;
    auto editor = std::make_unique<TonariumAudioProcessorEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessagesFor (500); // let it appear and settle

    constexpr double seconds = 2.0;
    double processorTime = 0.0, wallTime = 0.0;

    for (auto _ : state)
    {
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto processorStart = processorSeconds();
        pumpMessagesFor ((int) (seconds * 1000.0));
        processorTime += processorSeconds() - processorStart;
        wallTime += (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    }

    state.counters["cpu_percent"] = 100.0 * processorTime / wallTime;
    editor.reset();
}
BENCHMARK (idleWindowOnScreen)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();


//==============================================================================
#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

void ignoreXErrors()
{
    XSetErrorHandler (ignoreXError);
}
} // namespace
