// What the window's parts cost on the message thread: one ring rebuild, one paint of the ring at
// the window's size, and one paint of the keyboard picture, which is repainted 30 times a second.

#include "InterFonts.h"
#include "MappingVisualizer.h"
#include "ScaleDatabase.h"
#include "TonariumInterface.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
juce::Image transparentImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

void setScaleWithRebuild (benchmark::State& state)
{
    TonariumInterface ring;
    ring.setBounds (0, 0, 462, 234);
    const int scaleClass = (int) state.range (0);

    for (auto _ : state)
        ring.setScale (4, scaleClass);

    state.SetLabel (ring.getNumRingShapes() == 12 ? "twelve neighbours" : "six neighbours");
}
BENCHMARK (setScaleWithRebuild)->Arg (1)->Arg (4);

void paintRing (benchmark::State& state)
{
    getInterFont (14.0f, false); // the window has made the faces before the ring first paints
    TonariumInterface ring;
    ring.setBounds (0, 0, 462, 234);
    ring.setScale (0, (int) state.range (0));
    auto image = transparentImage (462, 234);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        ring.paintEntireComponent (g, false);
    }
}
BENCHMARK (paintRing)->Arg (1)->Arg (4);

void paintKeyboard (benchmark::State& state)
{
    MappingVisualizer keyboard;
    keyboard.setBounds (0, 0, 442, 150);
    keyboard.setHighlightColour (juce::Colour (0xff01cb91));
    keyboard.scaleName = "cs_diatonic";
    keyboard.setMapping (findScalePitchMap (1, ScaleUtils::ScaleClass::Diatonic, loadScaleDatabase()));
    keyboard.setNotePairs ({ { 0, 1 }, { 4, 5 }, { 7, 8 }, { 7, 8 } });
    auto image = transparentImage (442, 150);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        keyboard.paintEntireComponent (g, false);
    }
}
BENCHMARK (paintKeyboard);
} // namespace

