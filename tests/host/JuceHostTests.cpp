// The built bundle loaded through JUCE's VST3 hosting, as a JUCE-based host would see it:
// its description, characteristics, parameters, buses, saved state and processing.

#include "ExpectedIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <utility>
#include <vector>

namespace
{
    const juce::File bundle { TONELATCH_BUNDLE_PATH };

    // Scans one file with a fresh VST3 format and returns every class description JUCE found in
    // it; an empty array means the scan found nothing, which each caller turns into a failed
    // assertion on a count of one.
    juce::OwnedArray<juce::PluginDescription> findTypes (const juce::File& file)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, file.getFullPathName());
        return types;
    }

    // Checks a description field by field against the fixed values in ExpectedIdentity rather than
    // against anything the plug-in reports, so a changed name, vendor, version, category or class
    // id fails here.
    void expectIdentity (const juce::PluginDescription& description)
    {
        EXPECT_EQ (description.name, ExpectedIdentity::pluginName);
        EXPECT_EQ (description.descriptiveName, ExpectedIdentity::pluginName);
        EXPECT_EQ (description.manufacturerName, ExpectedIdentity::vendor);
        EXPECT_EQ (description.version, ExpectedIdentity::version);
        EXPECT_EQ (description.category, ExpectedIdentity::subCategory);
        // Kept beside the exact comparison so that, if the expected sub-category string is ever
        // edited, the description must still classify the plug-in as an effect.
        EXPECT_TRUE (description.category.contains ("Fx"));
        EXPECT_FALSE (description.isInstrument);
        EXPECT_EQ (description.pluginFormatName, "VST3");
        EXPECT_EQ (description.uniqueId, ExpectedIdentity::juceUniqueId);
        EXPECT_EQ (description.deprecatedUid, ExpectedIdentity::juceDeprecatedUid);
    }

    // A MIDI event reduced to what a host compares: its bytes and its sample position.
    using Event = std::pair<std::vector<juce::uint8>, int>;

    // Flattens a buffer into byte vectors with sample positions so two buffers compare with
    // operator== and gtest can print both sides; the order is the buffer's own, which is by sample
    // position.
    std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<Event> events;

        // The bytes are copied out because metadata.data points into the buffer being walked.
        for (const auto metadata : midi)
            events.emplace_back (std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes), metadata.samplePosition);

        return events;
    }

    // Controllers, channel pressure and pitch bend on both ends of their value ranges and
    // on the first and last channel: none of them is a note, so all leave as they came.
    juce::MidiBuffer controllerMessages()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (16, 1, 0), 17);
        midi.addEvent (juce::MidiMessage::controllerEvent (5, 7, 100), 100);
        midi.addEvent (juce::MidiMessage::channelPressureChange (2, 55), 200);
        midi.addEvent (juce::MidiMessage::pitchWheel (3, 16383), 300);
        midi.addEvent (juce::MidiMessage::pitchWheel (3, 0), 301);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 127, 1), 511);
        return midi;
    }

    // Every channel is filled with 0.25 rather than zero, so an output magnitude of exactly 0.0
    // shows the plug-in wrote silence instead of leaving the input in place.
    juce::AudioBuffer<float> constantAudio (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill (audio.getWritePointer (channel), 0.25f, numSamples);

        return audio;
    }

    // Uses exact equality with no tolerance, because a bypassed block must come back bit for bit;
    // a difference in channel or sample count also makes the result false.
    bool equalAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int sample = 0; sample < a.getNumSamples(); ++sample)
                if (! juce::exactlyEqual (a.getSample (channel, sample), b.getSample (channel, sample)))
                    return false;

        return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
    }
}

class JuceHost : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A shared-state block left by an earlier run would be adopted by the plug-in.
        shm_unlink ("/TonariumSharedState");
    }

    // Each test gets a fresh format manager and a fresh scan of the bundle; the assertion ends the
    // test unless the bundle holds exactly one class, so description is that class whenever a test
    // body runs.
    void SetUp() override
    {
        formatManager.addFormat (new juce::VST3PluginFormat());

        const auto types = findTypes (bundle);
        ASSERT_EQ (types.size(), 1);
        description = *types.getFirst();
    }

    // Creates an instance at 44100 Hz with 512-sample blocks; on failure the expectation prints
    // JUCE's error text and nullptr is still returned, so every caller asserts on the result
    // before using it.
    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
};

TEST_F (JuceHost, DescriptionNamesThePlugIn)
{
    expectIdentity (description);
    // The identifier is the full path findTypes was given, not a path JUCE resolved elsewhere.
    EXPECT_EQ (description.fileOrIdentifier, bundle.getFullPathName());
}

TEST_F (JuceHost, FactoryDescribesThePlugInAsTheModuleInfoDoes)
{
    // Without its moduleinfo.json, JUCE scans the bundle by asking its factory and component.
    const auto scannedCopy = juce::File (TONELATCH_TEST_OUTPUT_DIR).getChildFile ("without-moduleinfo/Tonelatch.vst3");
    // Removes a copy left by an earlier run, so the directory creation and the copy below start
    // from nothing.
    scannedCopy.getParentDirectory().deleteRecursively();
    ASSERT_TRUE (scannedCopy.createDirectory());
    // Only the platform's binary folder is copied, so the copy lacks everything else in the
    // bundle, moduleinfo.json included.
    ASSERT_TRUE (bundle.getChildFile ("Contents/x86_64-linux").copyDirectoryTo (scannedCopy.getChildFile ("Contents/x86_64-linux")));

    const auto types = findTypes (scannedCopy);
    ASSERT_EQ (types.size(), 1);
    expectIdentity (*types.getFirst());
    // The factory-driven scan must report two inputs and two outputs, matching the default stereo
    // buses checked in OneStereoInputAndOneStereoOutput.
    EXPECT_EQ (types.getFirst()->numInputChannels, 2);
    EXPECT_EQ (types.getFirst()->numOutputChannels, 2);

    // The instance comes from the fixture's description of the original bundle, so this compares
    // what a live instance reports with the same fixed identity.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    expectIdentity (instance->getPluginDescription());
}

TEST_F (JuceHost, InstanceAnswersAsAnFxWithMidiInAndOut)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), ExpectedIdentity::pluginName);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    // JUCE's host counts programs through a program-change parameter, which the client adds
    // only for more than one program: the single unnamed program stays out of its list.
    EXPECT_EQ (instance->getNumPrograms(), 0);
    EXPECT_EQ (instance->getProgramName (0), "");
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (JuceHost, ParametersAreTheFourThenBypassThenMidiControllers)
{
    struct Expected
    {
        int numSteps;
        juce::String textOfDefault;
    };

    // Indexed like ExpectedIdentity::parameters. JUCE counts values where VST3 counts steps, so
    // numSteps is stepCount plus one: Root's 11 gives 12, Scale Class's 6 gives 7. Root's default
    // 0 reads "C" and Scale Class's default 1/6 reads "Diatonic".
    const Expected expected[] { { 2, "Scale" }, { 2, "On" }, { 12, "C" }, { 7, "Diatonic" }, { 2, "Off" } };

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // Five plug-in parameters plus 16 channels of 130 controller parameters: 5 + 2080 = 2085.
    ASSERT_EQ (parameters.size(), ExpectedIdentity::numParameters);

    for (int index = 0; index < ExpectedIdentity::numPluginParameters; ++index)
    {
        const auto& identity = ExpectedIdentity::parameters[(size_t) index];
        const auto* parameter = parameters[index];
        SCOPED_TRACE (identity.title);

        // A length limit of 128 is enough for every title, so the full title is expected, not the
        // short one.
        EXPECT_EQ (parameter->getName (128), identity.title);
        EXPECT_EQ (parameter->getNumSteps(), expected[index].numSteps);
        EXPECT_TRUE (parameter->isDiscrete());
        EXPECT_TRUE (parameter->isAutomatable());
        // Exact equality holds because both sides are single precision; 1/6 is compared as the
        // same float on each side.
        EXPECT_EQ (parameter->getDefaultValue(), identity.defaultValue);
        EXPECT_EQ (parameter->getValue(), identity.defaultValue);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 128), expected[index].textOfDefault);
        EXPECT_EQ (parameter->getLabel(), "");

        // JUCE's hosted parameters expose the VST3 parameter id as text, and juce::String of the
        // unsigned integer gives its decimal form.
        const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (identity.id));
    }

    // The bypass is the fifth parameter, index 4, after the plug-in's four.
    EXPECT_EQ (instance->getBypassParameter(), parameters[4]);

    const auto* firstController = parameters[ExpectedIdentity::numPluginParameters];
    // Controller parameters are named by zero-based channel and controller index, so the first is
    // channel 0, controller 0 and the last is channel 15, controller 129, the 130th of that
    // channel.
    EXPECT_EQ (firstController->getName (128), "MIDI CC 0|0");
    EXPECT_FALSE (firstController->isAutomatable());
    EXPECT_FALSE (firstController->isDiscrete());
    EXPECT_EQ (parameters.getLast()->getName (128), "MIDI CC 15|129");
}

TEST_F (JuceHost, ChoiceParametersNameTheirValues)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();

    EXPECT_EQ (parameters[0]->getText (1.0f, 128), "Chord");
    EXPECT_EQ (parameters[1]->getText (0.0f, 128), "Off");
    // Root's twelve values lie at i/11, so 5/11 selects the sixth pitch class counted from C,
    // which is F, and 1.0 selects the twelfth, B.
    EXPECT_EQ (parameters[2]->getText (5.0f / 11.0f, 128), "F");
    EXPECT_EQ (parameters[2]->getText (1.0f, 128), "B");
    EXPECT_EQ (parameters[3]->getText (0.0f, 128), "Acoustic");
    EXPECT_EQ (parameters[3]->getText (1.0f, 128), "Whole Tone");
}

TEST_F (JuceHost, OneStereoInputAndOneStereoOutput)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Asserted rather than expected so that getBus below is never called for a bus that is not
    // there.
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (instance->getBus (false, 0)->isEnabledByDefault());
}

// One case of the layout test; name becomes the instantiation's suffix and is what PrintTo shows.
struct Layout
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool accepted;
};

// gtest calls this overload to print a Layout in failure messages, so a failing case shows its
// name instead of raw bytes.
void PrintTo (const Layout& layout, std::ostream* stream)
{
    *stream << layout.name;
}

class JuceHostLayout : public JuceHost,
                       public testing::WithParamInterface<Layout>
{
};

TEST_P (JuceHostLayout, OnlyMatchingMonoOrStereoIsAccepted)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);

    // Both calls must give the same answer, so the plug-in's layout check and JUCE's applying of
    // the layout cannot disagree.
    EXPECT_EQ (instance->checkBusesLayoutSupported (layout), GetParam().accepted);
    EXPECT_EQ (instance->setBusesLayout (layout), GetParam().accepted);

    if (! GetParam().accepted)
        return;

    // An accepted layout processes to silence with every channel it has.
    const auto numChannels = GetParam().output.size();
    // Prepared after the layout is set, so the channel totals reflect it: 1 for MonoToMono, 2 for
    // StereoToStereo.
    instance->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (instance->getTotalNumInputChannels(), numChannels);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), numChannels);

    auto audio = constantAudio (numChannels, blockSize);
    juce::MidiBuffer midi;
    instance->processBlock (audio, midi);
    // The magnitude covers every channel, so one channel left unwritten would show its 0.25 here.
    EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          JuceHostLayout,
                          testing::Values (Layout { "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
                                           Layout { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
                                           Layout { "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
                                           Layout { "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false }),
                          [] (const testing::TestParamInfo<Layout>& paramInfo) { return std::string (paramInfo.param.name); });

TEST_F (JuceHost, SavedStateLoadsBack)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();

    // Captured before any change, to serve later as the state holding every default.
    juce::MemoryBlock fresh;
    instance->getStateInformation (fresh);

    // Each value differs from its default: Mode 1 for 0, Interrupt 0 for 1, Root 5/11 for 0, Scale
    // Class 3/6 for 1/6, and Bypass 1 for 0.
    const float changed[] { 1.0f, 0.0f, 5.0f / 11.0f, 3.0f / 6.0f, 1.0f };

    for (int index = 0; index < ExpectedIdentity::numPluginParameters; ++index)
        parameters[index]->setValueNotifyingHost (changed[index]);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    EXPECT_NE (saved, fresh);

    // Loading the fresh state must bring every parameter back to its exact default, which also
    // shows the loaded state replaces the changed values rather than merging with them.
    instance->setStateInformation (fresh.getData(), (int) fresh.getSize());

    for (int index = 0; index < ExpectedIdentity::numPluginParameters; ++index)
        EXPECT_EQ (parameters[index]->getValue(), ExpectedIdentity::parameters[(size_t) index].defaultValue) << index;

    instance->setStateInformation (saved.getData(), (int) saved.getSize());

    for (int index = 0; index < ExpectedIdentity::numPluginParameters; ++index)
        EXPECT_FLOAT_EQ (parameters[index]->getValue(), changed[index]) << index;

    juce::MemoryBlock savedAgain;
    instance->getStateInformation (savedAgain);
    // Saving right after a load must give the same bytes, so the state survives a round trip
    // without drift.
    EXPECT_EQ (savedAgain, saved);
}

TEST_F (JuceHost, AudioComesOutSilentAndControllersPassUnchanged)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    const auto input = controllerMessages();

    // Three blocks in a row, so that anything the plug-in carries from one block to the next would
    // alter the second or third block's output.
    for (int block = 0; block < 3; ++block)
    {
        auto audio = constantAudio (2, blockSize);
        // A copy is processed, leaving input untouched for the comparison.
        auto midi = input;
        instance->processBlock (audio, midi);

        EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f) << "block " << block;
        EXPECT_EQ (eventsOf (midi), eventsOf (input)) << "block " << block;
    }

    instance->releaseResources();
}

TEST_F (JuceHost, NotesComeOutMappedAndNoteOffsFollowThem)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    // Pairs each message with the position at the same place in the second list, so both lists
    // must be equally long; runs one block, checks it is silent and returns what came out.
    const auto process = [&] (std::initializer_list<juce::MidiMessage> messages, std::initializer_list<int> positions)
    {
        juce::MidiBuffer midi;
        auto position = positions.begin();
        for (const auto& message : messages)
            midi.addEvent (message, *position++);

        auto audio = constantAudio (2, blockSize);
        instance->processBlock (audio, midi);
        EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);
        return eventsOf (midi);
    };
    // JUCE numbers channels from 1, so channel 1 gives status 0x90 for note-on and 0x80 for
    // note-off, channel 4 gives 0x93 and 0x83.
    const auto on = [] (int channel, int note, int velocity) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); };
    const auto off = [] (int channel, int note) { return juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0); };

    // C diatonic, the default: C sharp goes down to C, F sharp down to F.
    EXPECT_EQ (process ({ on (1, 61, 100), on (2, 66, 90), on (3, 64, 80) }, { 10, 20, 30 }),
               (std::vector<Event> { { { 0x90, 60, 100 }, 10 }, { { 0x91, 65, 90 }, 20 }, { { 0x92, 64, 80 }, 30 } }));
    EXPECT_EQ (process ({ off (1, 61), off (2, 66), off (3, 64) }, { 5, 6, 7 }),
               (std::vector<Event> { { { 0x80, 60, 0 }, 5 }, { { 0x81, 65, 0 }, 6 }, { { 0x82, 64, 0 }, 7 } }));

    // The host moves ROOT to D: a held C sharp is struck again where it now belongs, itself.
    EXPECT_EQ (process ({ on (4, 61, 77) }, { 0 }), (std::vector<Event> { { { 0x93, 60, 77 }, 0 } }));
    // 2/11 selects the third pitch class, D. The next block, with no input, ends the held 60 at
    // sample 0 and strikes 61 at sample 1, so the note-off comes before the new note-on.
    instance->getParameters()[2]->setValueNotifyingHost (2.0f / 11.0f);
    EXPECT_EQ (process ({}, {}), (std::vector<Event> { { { 0x83, 60, 0 }, 0 }, { { 0x93, 61, 77 }, 1 } }));
    // The incoming note-off names 61, and it leaves as 61, the note now sounding, not the 60
    // already ended.
    EXPECT_EQ (process ({ off (4, 61) }, { 9 }), (std::vector<Event> { { { 0x83, 61, 0 }, 9 } }));

    // Bypassed, notes pass as they came.
    auto midi = juce::MidiBuffer (on (1, 61, 100));
    auto audio = constantAudio (2, blockSize);
    // Bypassed, the C sharp 61 is not mapped down to 60 as it was at the start of the test.
    instance->processBlockBypassed (audio, midi);
    EXPECT_EQ (eventsOf (midi), (std::vector<Event> { { { 0x90, 61, 100 }, 0 } }));

    instance->releaseResources();
}

TEST_F (JuceHost, BypassedInstancePassesAudioAndMidi)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    const auto input = controllerMessages();
    auto audio = constantAudio (2, blockSize);
    auto midi = input;
    instance->processBlockBypassed (audio, midi);

    // After processBlockBypassed the bypass parameter reads 1.0, which the next step relies on.
    EXPECT_FLOAT_EQ (instance->getBypassParameter()->getValue(), 1.0f);
    EXPECT_TRUE (equalAudio (audio, constantAudio (2, blockSize)));
    EXPECT_EQ (eventsOf (midi), eventsOf (input));

    // Processing normally again lifts the bypass.
    audio = constantAudio (2, blockSize);
    // The bypassed block's output MIDI is fed in again; a silent result shows normal processing
    // resumed.
    instance->processBlock (audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);

    instance->releaseResources();
}

TEST_F (JuceHost, InstancesCanBeCreatedDestroyedAndCreatedAgain)
{
    // Each round's instance is destroyed at the end of its iteration, before the next is created.
    for (int round = 0; round < 3; ++round)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr) << "round " << round;
        EXPECT_EQ (instance->getParameters().size(), ExpectedIdentity::numParameters);
    }
}

TEST_F (JuceHost, InstancesKeepTheirOwnParameters)
{
    auto first = createInstance();
    auto second = createInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Only the first instance changes: Root to 9/11.
    first->getParameters()[2]->setValueNotifyingHost (9.0f / 11.0f);

    juce::MemoryBlock firstState, secondState, freshState;
    first->getStateInformation (firstState);
    second->getStateInformation (secondState);
    // A third, temporary instance gives the state of one never changed; the second matching it
    // shows the first's change did not reach another instance.
    createInstance()->getStateInformation (freshState);

    EXPECT_NE (firstState, secondState);
    EXPECT_EQ (secondState, freshState);
}
