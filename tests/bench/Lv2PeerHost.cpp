/*
 * Runs one LV2 plug-in through lilv with a URID map of its own, which is the only feature it
 * offers. The constructor loads every installed bundle, finds the plug-in by URI, maps the URIDs
 * it needs and instantiates the plug-in. It then connects every port and sets the named controls
 * before activating. Input is an atom sequence kept in inputStorage that setInput rewrites and
 * every following run re-reads. Each run first hands the output port an empty chunk of capacity,
 * and getNumOutputEvents then counts the MIDI events the plug-in wrote into it.
 */
#include "Lv2PeerHost.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>

#include <cmath>
#include <cstring>

namespace
{
    // lilv's nodes are owned by the caller unless they come from a getter; this frees them.
    struct NodeDeleter
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };
    using Node = std::unique_ptr<LilvNode, NodeDeleter>;

    // The storage is a vector of 8-byte words, so the sequence header and its events start 8-byte
    // aligned as atoms require.
    LV2_Atom_Sequence* asSequence (std::vector<std::uint64_t>& storage)
    {
        return reinterpret_cast<LV2_Atom_Sequence*> (storage.data());
    }

    const LV2_Atom_Sequence* asSequence (const std::vector<std::uint64_t>& storage)
    {
        return reinterpret_cast<const LV2_Atom_Sequence*> (storage.data());
    }
}

// Each storage holds 65536 / 8 = 8192 words, so each is exactly sequenceCapacity bytes.
Lv2PeerHost::Lv2PeerHost (const std::string& pluginUri, const std::vector<Control>& controls, double sampleRate)
    : inputStorage (sequenceCapacity / sizeof (std::uint64_t)),
      outputStorage (sequenceCapacity / sizeof (std::uint64_t))
{
    world = lilv_world_new();
    lilv_world_load_all (world);

    const Node uri { lilv_new_uri (world, pluginUri.c_str()) };
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());

    if (plugin == nullptr)
    {
        error = pluginUri + " is not installed";
        return;
    }

    // These are mapped into the still empty map, so they get 1, 2 and 3, before the plug-in maps
    // any URI of its own.
    midiEventUrid = mapUri (this, LV2_MIDI__MidiEvent);
    sequenceUrid = mapUri (this, LV2_ATOM__Sequence);
    chunkUrid = mapUri (this, LV2_ATOM__Chunk);

    // The list ends with nullptr, as LV2 requires. The map's handle is this object, so every URI
    // the plug-in maps lands in uris.
    const LV2_Feature* features[] { &mapFeature, nullptr };
    instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance == nullptr)
    {
        error = pluginUri + " could not be instantiated";
        return;
    }

    // connectPorts has already set error. Nulling instance makes isReady false and keeps the
    // destructor from deactivating it.
    if (! connectPorts (plugin, controls))
    {
        lilv_instance_free (instance);
        instance = nullptr;
        return;
    }

    // An empty but well-formed sequence, so a run before any setInput still reads a valid atom.
    setInput ({});
    lilv_instance_activate (instance);
}

Lv2PeerHost::~Lv2PeerHost()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    lilv_world_free (world);
}

bool Lv2PeerHost::connectPorts (const LilvPlugin* plugin, const std::vector<Control>& controls)
{
    const Node inputClass { lilv_new_uri (world, LV2_CORE__InputPort) };
    const Node controlClass { lilv_new_uri (world, LV2_CORE__ControlPort) };
    const Node atomClass { lilv_new_uri (world, LV2_ATOM__AtomPort) };

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // The plug-in keeps pointers into controlValues, so the vector is sized once here and never
    // resized afterwards.
    controlValues.assign (numPorts, 0.0f);
    std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());

    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);

        if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            controlValues[i] = std::isnan (defaults[i]) ? minimum[i] : defaults[i]; // NaN: no default given
            lilv_instance_connect_port (instance, i, &controlValues[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            const auto isInput = lilv_port_is_a (plugin, port, inputClass.get());
            // Any port that is neither control nor atom, audio included, ends the setup with an
            // error.
            lilv_instance_connect_port (instance, i, isInput ? inputStorage.data() : outputStorage.data());
        }
        else
        {
            error = "port " + std::to_string (i) + " is neither a control nor an atom port";
            return false;
        }
    }

    // The named controls are applied after the defaults and override them. If a label appears more
    // than once, the last matching point wins.
    for (const auto& control : controls)
    {
        const Node symbol { lilv_new_string (world, control.symbol.c_str()) };
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol.get());

        if (port == nullptr)
        {
            error = "no port " + control.symbol;
            return false;
        }

        auto* points = lilv_port_get_scale_points (plugin, port);
        auto found = false;

        LILV_FOREACH (scale_points, it, points)
        {
            const auto* point = lilv_scale_points_get (points, it);

            if (control.label == lilv_node_as_string (lilv_scale_point_get_label (point)))
            {
                controlValues[lilv_port_get_index (plugin, port)] = lilv_node_as_float (lilv_scale_point_get_value (point));
                found = true;
            }
        }

        // The scale-point collection belongs to the caller and is freed before any return.
        lilv_scale_points_free (points);

        if (! found)
        {
            error = "port " + control.symbol + " has no value named " + control.label;
            return false;
        }
    }

    return true;
}

void Lv2PeerHost::setInput (const std::vector<MidiEvent>& events)
{
    auto* sequence = asSequence (inputStorage);
    sequence->atom.type = sequenceUrid;
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    // Clearing sets the body size to the bare sequence header, so any events from the previous
    // call are dropped.
    lv2_atom_sequence_clear (sequence);

    for (const auto& e : events)
    {
        struct
        {
            LV2_Atom_Event header;
            std::uint8_t bytes[3];
        } event {};

        event.header.time.frames = e.samplePosition;
        event.header.body.size = sizeof (e.bytes);
        event.header.body.type = midiEventUrid;
        std::memcpy (event.bytes, e.bytes, sizeof (e.bytes));
        // Events are appended in the given order, unsorted. Each one takes 16 header bytes plus 3
        // MIDI bytes, padded to 24, so 256 events use 6144 of the 65528 body bytes.
        lv2_atom_sequence_append_event (sequence, sequenceCapacity - sizeof (LV2_Atom), &event.header);
    }
}

void Lv2PeerHost::run (std::uint32_t numSamples)
{
    // The host hands the output port its capacity as an empty chunk before every run.
    auto* output = asSequence (outputStorage);
    // The plug-in overwrites size and type with its own sequence, so both must be reset before
    // every run.
    output->atom.size = sequenceCapacity - sizeof (LV2_Atom);
    output->atom.type = chunkUrid;

    lilv_instance_run (instance, numSamples);
}

int Lv2PeerHost::getNumOutputEvents() const
{
    const auto* sequence = asSequence (outputStorage);

    // If the plug-in wrote nothing, the port still holds the chunk, and that counts as no events.
    if (sequence->atom.type != sequenceUrid)
        return 0;

    int count = 0;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        count += event->body.type == midiEventUrid ? 1 : 0;

    return count;
}

LV2_URID Lv2PeerHost::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    auto& uris = static_cast<Lv2PeerHost*> (handle)->uris;
    // emplace keeps an existing entry, so repeating a URI returns its first id. New ids are size +
    // 1, so they start at 1 and 0 is never handed out.
    return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second;
}
