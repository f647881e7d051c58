/*
 * Tests a TonariumAudioProcessor built alone, with no harness and no shared block: its defaults,
 * its four parameters in host order, what it tells the host, its single program, which bus layouts
 * it takes, its gesture callbacks, index round trips through normalised values, and silent audio
 * output. The two helpers read and write a parameter's normalised value by its id through the
 * processor's parameter tree. Each test makes its own processor, so nothing carries over from one
 * test to the next.
 */
#include "ParamIDs.h"
#include "TonariumAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Returns the normalised value in 0..1, so a choice index is read back by multiplying by the
    // top index, as the tests below do.
    float valueOf (TonariumAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getParameter (id)->getValue();
    }

    // Writes the value as a host or editor would, so the processor's listeners are notified of the
    // change.
    void setValue (TonariumAudioProcessor& processor, const char* id, float normalised)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }
}

TEST (Processor, NewInstanceIsScaleModeInterruptOnCDiatonic)
{
    TonariumAudioProcessor processor;

    EXPECT_EQ (processor.getModeIndex(), 0);
    EXPECT_EQ (valueOf (processor, ParamIDs::mode), 0.0f);
    EXPECT_EQ (valueOf (processor, ParamIDs::interrupt), 1.0f);
    EXPECT_EQ (valueOf (processor, ParamIDs::root), 0.0f);
    // Scale class index 1 of 0..6 is 1/6 when normalised; EXPECT_FLOAT_EQ is used because 1/6 is
    // not exact in a float.
    EXPECT_FLOAT_EQ (valueOf (processor, ParamIDs::scaleClass), 1.0f / 6.0f);
}

TEST (Processor, ParametersInHostOrderWithNamesAndChoices)
{
    TonariumAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Asserted, so the loop below never indexes past the parameters the processor has.
    ASSERT_EQ (params.size(), 4);

    struct Expected { const char* id; const char* name; int numSteps; juce::StringArray choices; };
    // The table is in host order: MODE is index 0, INTERRUPT 1, ROOT 2 and SCALE_CLASS 3, the
    // indices PublicationTests reads from its host listener.
    const std::vector<Expected> expected {
        { "MODE", "Mode", 2, { "Scale", "Chord" } },
        { "INTERRUPT", "Interrupt", 2, {} },
        { "ROOT", "Root", 12, { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { "SCALE_CLASS", "Scale Class", 7, { "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor", "Octatonic", "Hexatonic", "Whole Tone" } },
    };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (expected[(size_t) i].id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expected[(size_t) i].id);
        EXPECT_EQ (param->getVersionHint(), 0);
        EXPECT_EQ (param->getName (100), expected[(size_t) i].name);
        // A bool parameter has 2 steps, and a choice has as many steps as it has choices: 12 roots
        // and 7 scale classes.
        EXPECT_EQ (param->getNumSteps(), expected[(size_t) i].numSteps);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_EQ (param->getLabel(), "");

        // A parameter that is not a choice must be a bool, which is why INTERRUPT's expected
        // choices are left empty.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
            EXPECT_EQ (choice->choices, expected[(size_t) i].choices);
        else
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
    }
}

TEST (Processor, AnswersTheHostsQuestions)
{
    TonariumAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tonelatch");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (Processor, OneUnnamedProgramThatNothingChanges)
{
    TonariumAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Index 3 is past the only program, and the rename of program 0 is expected to change nothing
    // either.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Indices outside 0..0 are asked as well, and every one of them must give an empty name.
    for (int index : { -1, 0, 1, 100 })
        EXPECT_EQ (processor.getProgramName (index), "");
}

struct LayoutCase
{
    const char* description;
    juce::AudioChannelSet input, output;
    bool supported;
};

// Lets gtest print a failing case by its description rather than as raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.description; }

class BusLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P (BusLayouts, OnlyMatchingMonoOrStereoAccepted)
{
    TonariumAudioProcessor processor;
    const auto& c = GetParam();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);
    // Only a matching mono or stereo pair is accepted; a disabled input fails even when the output
    // is stereo.
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
}

INSTANTIATE_TEST_SUITE_P (Processor, BusLayouts, testing::Values (
    LayoutCase { "mono to mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
    LayoutCase { "stereo to stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
    LayoutCase { "mono to stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
    LayoutCase { "stereo to mono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
    LayoutCase { "no input to stereo", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
    LayoutCase { "no input to nothing", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    LayoutCase { "quad to quad", juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false },
    LayoutCase { "LCR to LCR", juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false }),
    [] (const testing::TestParamInfo<LayoutCase>& caseInfo)
    {
        // gtest parameter names take only letters, digits and underscores, so "mono to mono"
        // becomes mono_to_mono.
        return juce::String (caseInfo.param.description).replaceCharacter (' ', '_').toStdString();
    });

TEST (Processor, GestureStartsCallOnlyTheirOwnCallback)
{
    TonariumAudioProcessor processor;
    int root = 0, scaleClass = 0, mode = 0;
    processor.onRootGesture = [&] { ++root; };
    processor.onScaleClassGesture = [&] { ++scaleClass; };
    processor.onModeGesture = [&] { ++mode; };

    auto* rootParam = processor.parameters.getParameter (ParamIDs::root);
    // Beginning a gesture on ROOT calls onRootGesture once, and ending it calls it no further, as
    // the next check on root shows.
    rootParam->beginChangeGesture();
    EXPECT_EQ (root, 1);
    rootParam->endChangeGesture();

    processor.parameters.getParameter (ParamIDs::scaleClass)->beginChangeGesture();
    processor.parameters.getParameter (ParamIDs::mode)->beginChangeGesture();
    // INTERRUPT has no gesture callback, so beginning its gesture must leave all three counters
    // where they are.
    processor.parameters.getParameter (ParamIDs::interrupt)->beginChangeGesture();
    // Value changes made without a gesture of their own must not call any gesture callback, so
    // root stays at 1 after these writes.
    setValue (processor, ParamIDs::root, 5.0f / 11.0f);
    setValue (processor, ParamIDs::mode, 1.0f);

    EXPECT_EQ (root, 1);
    EXPECT_EQ (scaleClass, 1);
    EXPECT_EQ (mode, 1);
}

TEST (Processor, GestureWithoutCallbackDoesNothing)
{
    TonariumAudioProcessor processor;
    // With no callbacks assigned, beginning and ending a gesture must not crash; reaching SUCCEED
    // is the whole test.
    processor.parameters.getParameter (ParamIDs::root)->beginChangeGesture();
    processor.parameters.getParameter (ParamIDs::root)->endChangeGesture();
    SUCCEED();
}

TEST (Processor, ValuesWrittenAsIndexOverRangeReadBackAsThatIndex)
{
    TonariumAudioProcessor processor;

    for (int index = 0; index <= 11; ++index)
    {
        // Index 5 is written as 5/11, about 0.4545; multiplied by 11 and rounded it comes back as
        // 5, and the choice reports index 5.
        setValue (processor, ParamIDs::root, (float) index / 11.0f);
        EXPECT_EQ (juce::roundToInt (valueOf (processor, ParamIDs::root) * 11.0f), index);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (ParamIDs::root))->getIndex(), index);
    }

    for (int index = 0; index <= 6; ++index)
    {
        setValue (processor, ParamIDs::scaleClass, (float) index / 6.0f);
        EXPECT_EQ (juce::roundToInt (valueOf (processor, ParamIDs::scaleClass) * 6.0f), index);
    }
}

TEST (Processor, ProcessBlockSilencesAudio)
{
    TonariumAudioProcessor processor;
    // Prepared first, as a host would do before it calls processBlock.
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> audio (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            audio.setSample (ch, i, 0.5f);

    // An empty MIDI buffer; the 0.5 samples must come out as zero, since getMagnitude is the
    // largest absolute sample across the channels.
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);

    EXPECT_EQ (audio.getMagnitude (0, 64), 0.0f);
}
