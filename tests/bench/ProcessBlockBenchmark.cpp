// What processBlock costs for a 512-sample block, with 0, 16 and 256 note events, in scale and in
// chord mode, beside a processor that does the same buffer handling without mapping anything.
// Each iteration refills the host's MIDI buffer in place (appending the events in order, as the
// client does); refillOnly measures that alone so it can be taken off both.
#include "ParamIDs.h"
#include "SharedStateBlock.h"
#include "TonariumAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int blockSize = 512;

    // Clears the audio, appends the MIDI events to a pre-sized buffer and hands that buffer to the
    // host in place of its own: the buffer handling of the real processor, with no mapping and no
    // held notes.
    class PassThroughProcessor : public juce::AudioProcessor
    {
    public:
        PassThroughProcessor()
            : juce::AudioProcessor (BusesProperties()
                                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
            output.ensureSize ((size_t) BlockRoom::midiBufferBytes);
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            buffer.clear();
            output.clear();

            for (const auto metadata : midi)
                output.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

            midi.swapWith (output);
        }
        using juce::AudioProcessor::processBlock;

        const juce::String getName() const override { return "PassThrough"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::MidiBuffer output;
    };

    // Half note-ons, half their note-offs, spread over the block, on varied notes and channels
    // (most of them off the scale and off the chord, so they really move).
    juce::MidiBuffer noteTraffic (int numEvents)
    {
        juce::MidiBuffer traffic;
        const auto pairs = numEvents / 2;

        for (int i = 0; i < pairs; ++i)
        {
            const auto position = i * (blockSize / 2) / juce::jmax (1, pairs) * 2;
            const auto channel = 1 + i % 16;
            const auto note = 36 + (i * 7) % 64;
            traffic.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), position);
            traffic.addEvent (juce::MidiMessage::noteOff (channel, note), position + 1);
        }

        return traffic;
    }

    // The host's side of one block: its buffers, kept between blocks, and the events it delivers.
    struct HostBlock
    {
        // The host's buffer is reserved as the VST3 client reserves it.
        explicit HostBlock (int numEvents) : traffic (noteTraffic (numEvents)) { midi.ensureSize ((size_t) BlockRoom::midiBufferBytes); }

        void refill()
        {
            midi.clear();
            midi.addEvents (traffic, 0, -1, 0);
        }

        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi, traffic;
    };

    void run (benchmark::State& state, juce::AudioProcessor& processor)
    {
        const auto numEvents = (int) state.range (0);
        HostBlock host (numEvents);

        host.refill();
        processor.processBlock (host.audio, host.midi); // adopts the publication, if any

        for (auto _ : state)
        {
            host.refill();
            processor.processBlock (host.audio, host.midi);
            benchmark::DoNotOptimize (host.midi);
        }

        state.SetItemsProcessed (state.iterations() * numEvents);
    }

    void tonelatch (benchmark::State& state)
    {
        const auto chordMode = state.range (1) == 1;
        auto& shared = getSharedState();

        if (chordMode)
        {
            if (shared.view == nullptr)
            {
                state.SkipWithError ("no shared-state block to publish a chord in");
                return;
            }

            // Publish C, E and G in C diatonic, as the publishing program would.
            shared.view->scaleRoot = 0;
            shared.view->scaleClass = 1;
            shared.view->chordMask = (1 << 0) | (1 << 4) | (1 << 7);
            shared.view->changeStamp = shared.getChangeStamp() + 1;
        }

        TonariumAudioProcessor processor;
        processor.parameters.getParameter (ParamIDs::mode)->setValueNotifyingHost (chordMode ? 1.0f : 0.0f);
        run (state, processor);
        state.SetLabel (chordMode ? "chord" : "scale");
    }

    void passThrough (benchmark::State& state)
    {
        PassThroughProcessor processor;
        run (state, processor);
    }

    void refillOnly (benchmark::State& state)
    {
        HostBlock host ((int) state.range (0));

        for (auto _ : state)
        {
            host.refill();
            benchmark::DoNotOptimize (host.midi);
        }
    }
}

BENCHMARK (tonelatch)->ArgsProduct ({ { 0, 16, 256 }, { 0, 1 } })->ArgNames ({ "events", "chord" });
BENCHMARK (passThrough)->Arg (0)->Arg (16)->Arg (256)->ArgName ("events");
BENCHMARK (refillOnly)->Arg (0)->Arg (16)->Arg (256)->ArgName ("events");

