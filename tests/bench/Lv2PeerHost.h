#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One LV2 MIDI plug-in run the way an LV2 host runs it, through lilv: found by its URI among the
// installed bundles, its ports found by symbol and its control values by the labels its own
// description gives them, a MIDI sequence in, a MIDI sequence out.
class Lv2PeerHost
{
public:
    struct Control
    {
        std::string symbol, label; // the port, and the name of the value it is set to
    };

    struct MidiEvent
    {
        int samplePosition;
        std::uint8_t bytes[3];
    };

    Lv2PeerHost (const std::string& pluginUri, const std::vector<Control>& controls, double sampleRate);
    ~Lv2PeerHost();

    bool isReady() const { return instance != nullptr; }
    std::string getError() const { return error; }

    // The events given to every following block.
    void setInput (const std::vector<MidiEvent>& events);

    // One block: the output sequence emptied, then the plug-in run.
    void run (std::uint32_t numSamples);

    int getNumOutputEvents() const;

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri);
    bool connectPorts (const LilvPlugin* plugin, const std::vector<Control>& controls);

    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    std::string error;

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map uridMap { this, &Lv2PeerHost::mapUri };
    LV2_Feature mapFeature { LV2_URID__map, &uridMap };

    // Atom sequences live in 8-byte aligned storage.
    static constexpr std::uint32_t sequenceCapacity = 64 * 1024;
    std::vector<std::uint64_t> inputStorage, outputStorage;
    std::vector<float> controlValues;
    LV2_URID midiEventUrid = 0, sequenceUrid = 0, chunkUrid = 0;
};
