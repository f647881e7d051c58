// What a block costs through each plug-in's own host interface, in one run: the built bundle
// through the VST3 SDK's IAudioProcessor::process, with and without its bypass, and beside it
// x42 MIDI Enforce Scale in its "Always down" mode through LV2 with lilv, which snaps notes to
// a scale as we do. 512-sample blocks at 48 kHz, 0, 16 or 256 events a block: half note-ons and
// half their note-offs, spread over the block, on varied notes and channels; beside them none, 128
// or 1,024 notes held down for the whole run, as sustained chords or a pedal hold them, on keys of
// their own below and above the traffic's.
//
// The benchmark thread pins itself to the CPU it starts on (sched_setaffinity), so every figure
// comes from one core. Besides Google Benchmark's mean, each benchmark reports the median over
// batches of blocks, "median_ns_per_block", which a stray interruption does not move.
#include "../host/ExpectedIdentity.h"
#include "../host/Vst3HostProcessObjects.h"
#include "../host/Vst3SdkHost.h"
#include "Lv2PeerHost.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Steinberg;

namespace
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    struct NoteEvent
    {
        int samplePosition;
        bool isNoteOn;
        int channel; // 0 to 15
        int note;
    };

    std::vector<NoteEvent> noteTraffic (int numEvents)
    {
        std::vector<NoteEvent> traffic;
        const auto pairs = numEvents / 2;

        for (int i = 0; i < pairs; ++i)
        {
            const auto position = i * (blockSize / 2) / std::max (1, pairs) * 2;
            const auto channel = i % 16;
            const auto note = 36 + (i * 7) % 64;
            traffic.push_back ({ position, true, channel, note });
            traffic.push_back ({ position + 1, false, channel, note });
        }

        return traffic;
    }

    // Notes pressed before the timing starts and let go after it, on every channel: the keys below
    // and above the traffic's (36 to 99), so every note-off of the traffic ends its own note-on.
    std::vector<NoteEvent> heldNotes (int numHeld, bool isNoteOn)
    {
        std::vector<NoteEvent> held;

        for (int i = 0; i < numHeld; ++i)
        {
            const auto key = i / 16;
            held.push_back ({ 0, isNoteOn, i % 16, key < 36 ? key : 100 + (key - 36) });
        }

        return held;
    }

    void pinToCurrentCpu()
    {
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (sched_getcpu(), &one);
        sched_setaffinity (0, sizeof (one), &one);
    }

    // Runs one block per iteration and times batches of blocks, so reading the clock costs
    // next to nothing per block; the median over the batches goes into the benchmark's counters.
    template <typename RunBlock>
    void timeBlocks (benchmark::State& state, RunBlock&& runBlock)
    {
        using Clock = std::chrono::steady_clock;
        constexpr int blocksPerBatch = 32;
        std::vector<double> batchNsPerBlock;
        batchNsPerBlock.reserve (1 << 16);

        int inBatch = 0;
        auto batchStart = Clock::now();

        for (auto _ : state)
        {
            runBlock();

            if (++inBatch == blocksPerBatch)
            {
                const auto now = Clock::now();
                batchNsPerBlock.push_back (std::chrono::duration<double, std::nano> (now - batchStart).count() / blocksPerBatch);
                batchStart = now;
                inBatch = 0;
            }
        }

        if (! batchNsPerBlock.empty())
        {
            const auto middle = batchNsPerBlock.begin() + (std::ptrdiff_t) batchNsPerBlock.size() / 2;
            std::nth_element (batchNsPerBlock.begin(), middle, batchNsPerBlock.end());
            state.counters["median_ns_per_block"] = *middle;
        }

        state.SetItemsProcessed (state.iterations() * state.range (0));
    }

    using Vst3HostProcessObjects::EventList;
    using Vst3HostProcessObjects::ParameterChanges;

    //==============================================================================
    // The built module, loaded once for the whole run, with one instance set up as a host
    // sets it up for playback: every bus on, 32-bit float, real-time processing.
    class Vst3Player
    {
    public:
        Vst3Player()
            : module (TONELATCH_BUNDLE_PATH "/Contents/x86_64-linux/Tonelatch.so")
        {
            if (! module.isLoaded())
            {
                error = module.getLoadError();
                return;
            }

            instance = std::make_unique<Vst3Instance> (module);

            if (! instance->isComplete())
            {
                error = "the module gave no complete instance";
                return;
            }

            auto& component = *instance->component;

            for (const auto type : { Vst::kAudio, Vst::kEvent })
                for (const auto direction : { Vst::kInput, Vst::kOutput })
                    for (int32 i = 0; i < component.getBusCount (type, direction); ++i)
                        component.activateBus (type, direction, i, true);

            Vst::BusInfo inputInfo {}, outputInfo {};
            component.getBusInfo (Vst::kAudio, Vst::kInput, 0, inputInfo);
            component.getBusInfo (Vst::kAudio, Vst::kOutput, 0, outputInfo);
            inputChannels.assign ((size_t) inputInfo.channelCount, std::vector<float> (blockSize));
            outputChannels.assign ((size_t) outputInfo.channelCount, std::vector<float> (blockSize));

            for (auto& c : inputChannels)
                inputPointers.push_back (c.data());

            for (auto& c : outputChannels)
                outputPointers.push_back (c.data());

            inputBus.numChannels = (int32) inputPointers.size();
            inputBus.channelBuffers32 = inputPointers.data();
            outputBus.numChannels = (int32) outputPointers.size();
            outputBus.channelBuffers32 = outputPointers.data();

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };

            if (instance->processor->setupProcessing (setup) != kResultOk
                || component.setActive (true) != kResultOk)
            {
                error = "the instance refused to be set up for playback";
                return;
            }

            instance->processor->setProcessing (true);
            active = true;

            data = Vst3HostProcessObjects::realtimeBlock (blockSize, inputBus, outputBus, parameterChanges, inputEvents, outputEvents);
        }

        ~Vst3Player()
        {
            if (active)
            {
                instance->processor->setProcessing (false);
                instance->component->setActive (false);
            }

            instance.reset();
        }

        std::string getError() const { return error; }

        void setInput (const std::vector<NoteEvent>& traffic)
        {
            inputEvents.events.clear();

            for (const auto& n : traffic)
            {
                Vst::Event e {};
                e.sampleOffset = n.samplePosition;

                if (n.isNoteOn)
                {
                    e.type = Vst::Event::kNoteOnEvent;
                    e.noteOn = { (int16) n.channel, (int16) n.note, 0.0f, 100.0f / 127.0f, 0, -1 };
                }
                else
                {
                    e.type = Vst::Event::kNoteOffEvent;
                    e.noteOff = { (int16) n.channel, (int16) n.note, 0.0f, -1, 0.0f };
                }

                inputEvents.addEvent (e);
            }
        }

        // One block with the bypass parameter set as a host automates it, and no events.
        void setBypass (bool bypassed)
        {
            parameterChanges.queues = { { ExpectedIdentity::bypassParamId, { { 0, bypassed ? 1.0 : 0.0 } } } };
            const auto traffic = inputEvents.events;
            inputEvents.events.clear();
            process();
            inputEvents.events.assign (traffic.begin(), traffic.end());
            parameterChanges.queues.clear();
        }

        tresult process()
        {
            outputEvents.events.clear();
            return instance->processor->process (data);
        }

        int getNumOutputEvents() const { return (int) outputEvents.events.size(); }

    private:
        Vst3Module module;
        std::unique_ptr<Vst3Instance> instance;
        std::string error;
        bool active = false;

        std::vector<std::vector<float>> inputChannels, outputChannels;
        std::vector<float*> inputPointers, outputPointers;
        Vst::AudioBusBuffers inputBus {}, outputBus {};
        EventList inputEvents, outputEvents;
        ParameterChanges parameterChanges;
        Vst::ProcessData data {};
    };

    Vst3Player& getVst3Player()
    {
        static Vst3Player player;
        return player;
    }

    void tonelatchVst3 (benchmark::State& state)
    {
        pinToCurrentCpu();
        auto& player = getVst3Player();

        if (! player.getError().empty())
        {
            state.SkipWithError (player.getError().c_str());
            return;
        }

        const auto numHeld = (int) state.range (1);
        const auto bypassed = state.range (2) == 1;
        player.setInput (heldNotes (numHeld, true));

        if (player.process() != kResultOk)
        {
            state.SkipWithError ("process refused the block");
            return;
        }

        player.setInput (noteTraffic ((int) state.range (0)));
        player.setBypass (bypassed);
        player.process();
        const auto numOut = player.getNumOutputEvents();

        timeBlocks (state, [&] { player.process(); });

        state.counters["events_out"] = numOut;
        player.setBypass (false);
        player.setInput (heldNotes (numHeld, false));
        player.process();
        state.SetLabel (bypassed ? "bypassed" : "");
    }

    //==============================================================================
    void x42EnforceScale (benchmark::State& state)
    {
        pinToCurrentCpu();
        // Found among the installed LV2 bundles by its URI; its ports and values by the names
        // its own description gives them.
        static Lv2PeerHost peer ("http://gareus.org/oss/lv2/midifilter#enforcescale",
                                 { { "channelf", "Any" }, { "scale", "C Major" }, { "mode", "Always down" } },
                                 sampleRate);

        if (! peer.isReady())
        {
            state.SkipWithError (peer.getError().c_str());
            return;
        }

        const auto toPeer = [] (const std::vector<NoteEvent>& notes)
        {
            std::vector<Lv2PeerHost::MidiEvent> events;

            for (const auto& n : notes)
                events.push_back ({ n.samplePosition,
                                    { (std::uint8_t) ((n.isNoteOn ? 0x90 : 0x80) | n.channel), (std::uint8_t) n.note, (std::uint8_t) (n.isNoteOn ? 100 : 0) } });

            return events;
        };

        const auto numHeld = (int) state.range (1);
        peer.setInput (toPeer (heldNotes (numHeld, true)));
        peer.run (blockSize);

        peer.setInput (toPeer (noteTraffic ((int) state.range (0))));
        peer.run (blockSize);
        const auto numOut = peer.getNumOutputEvents();

        timeBlocks (state, [&] { peer.run (blockSize); });

        state.counters["events_out"] = numOut;
        peer.setInput (toPeer (heldNotes (numHeld, false)));
        peer.run (blockSize);
    }
}

BENCHMARK (x42EnforceScale)->ArgsProduct ({ { 0, 16, 256 }, { 0, 128, 1024 } })->ArgNames ({ "events", "held" });
BENCHMARK (tonelatchVst3)->ArgsProduct ({ { 0, 16, 256 }, { 0, 128, 1024 }, { 0, 1 } })->ArgNames ({ "events", "held", "bypass" });
