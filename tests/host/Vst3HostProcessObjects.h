#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <utility>
#include <vector>

// The host's side of the SDK's process call: its event list and parameter changes. These objects
// live on the host's stack, so reference counting is left out. The SDK's interfaces have no
// virtual destructors: their objects are released, never deleted through them.
namespace Vst3HostProcessObjects
{
   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
    template <typename Interface>
    class HostObject : public Interface
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (queried, Interface::iid)
                || Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::FUnknown::iid))
            {
                *object = this;
                return Steinberg::kResultOk;
            }

            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    // A plain vector sized up front, so adding an event never allocates.
    class EventList final : public HostObject<Steinberg::Vst::IEventList>
    {
    public:
        EventList() { events.reserve (4096); }

        Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }

        Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override
        {
            if (index < 0 || index >= (Steinberg::int32) events.size())
                return Steinberg::kInvalidArgument;

            e = events[(size_t) index];
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override
        {
            if (events.size() == events.capacity())
                return Steinberg::kOutOfMemory;

            events.push_back (e);
            return Steinberg::kResultOk;
        }

        std::vector<Steinberg::Vst::Event> events;
    };

    // One parameter's points in the block, in time order.
    class ParameterQueue final : public HostObject<Steinberg::Vst::IParamValueQueue>
    {
    public:
        struct Point
        {
            Steinberg::int32 sampleOffset;
            Steinberg::Vst::ParamValue value;
        };

        ParameterQueue (Steinberg::Vst::ParamID idIn, std::vector<Point> pointsIn) : id (idIn), points (std::move (pointsIn)) {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override
        {
            if (index < 0 || index >= (Steinberg::int32) points.size())
                return Steinberg::kInvalidArgument;

            sampleOffset = points[(size_t) index].sampleOffset;
            value = points[(size_t) index].value;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override
        {
            index = (Steinberg::int32) points.size();
            points.push_back ({ sampleOffset, value });
            return Steinberg::kResultOk;
        }

    private:
        Steinberg::Vst::ParamID id;
        std::vector<Point> points;
    };

    // The changes the host sends in, or collects from the plug-in: one queue for each parameter.
    class ParameterChanges final : public HostObject<Steinberg::Vst::IParameterChanges>
    {
    public:
        ParameterChanges() { queues.reserve (maxQueues); }

        Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
        {
            return index >= 0 && index < (Steinberg::int32) queues.size() ? &queues[(size_t) index] : nullptr;
        }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
        {
            for (size_t i = 0; i < queues.size(); ++i)
            {
                if (queues[i].getParameterId() == id)
                {
                    index = (Steinberg::int32) i;
                    return &queues[i];
                }
            }

            // A queue handed out stays where it is: the list never grows past its first allocation.
            if (queues.size() == maxQueues)
                return nullptr;

            index = (Steinberg::int32) queues.size();
            return &queues.emplace_back (id, std::vector<ParameterQueue::Point> {});
        }

        static constexpr size_t maxQueues = 64;
        std::vector<ParameterQueue> queues;
    };
   #pragma GCC diagnostic pop

    // A real-time block of 32-bit audio on one input and one output bus, with the host's objects.
    inline Steinberg::Vst::ProcessData realtimeBlock (int numSamples,
                                                      Steinberg::Vst::AudioBusBuffers& inputBus,
                                                      Steinberg::Vst::AudioBusBuffers& outputBus,
                                                      ParameterChanges& parameterChanges,
                                                      EventList& inputEvents,
                                                      EventList& outputEvents)
    {
        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &parameterChanges;
        data.inputEvents = &inputEvents;
        data.outputEvents = &outputEvents;
        return data;
    }
}
