// What loading and saving the largest states the plug-in accepts cost, through the built bundle's
// IComponent::setState and getState as a host calls them. For each kind of content a later
// version might add (unknown attributes, which the framework turns into XML in quadratic time;
// elements side by side; elements nested to the depth, over and over; characters written as
// references; properties in the client's private tree) the state holds as much of it as is still
// accepted, found by trying; the plug-in's own fresh state is the measure beside them.
#include "../host/ExpectedIdentity.h"
#include "../host/StateBytes.h"
#include "../host/Vst3SdkHost.h"

#include <benchmark/benchmark.h>

#include <public.sdk/source/common/memorystream.h>

#include <functional>
#include <map>
#include <string>

using namespace Steinberg;
using namespace StateBytes;

namespace
{
    const std::string rootFive = xmlWithValues ({ { "ROOT", "5.0" } });

    // rootFive with content after the four elements, as the plug-in writes it back.
    Bytes withLaterContent (const std::string& content)
    {
        auto xml = rootFive;
        xml.insert (xml.rfind ("</TonariumParams>"), content);
        return concatenate (stateBlob (xml), clientSuffix (false));
    }

    Bytes unknownAttributes (int count)
    {
        static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::string element = "<Later";

        for (int i = 0; i < count; ++i)
            element += std::string (" ") + letters[(size_t) i % letters.size()] + letters[(size_t) i / letters.size() % letters.size()] + "=\"\"";

        return withLaterContent (element + "/>");
    }

    Bytes unknownElements (int count)
    {
        std::string elements;

        for (int i = 0; i < count; ++i)
            elements += "<a/>";

        return withLaterContent (elements);
    }

    // Chains of elements nested as deep as accepted: the root, then 31 more.
    Bytes nestedChains (int count)
    {
        std::string chain;

        for (int i = 0; i < 30; ++i)
            chain += "<a>";

        chain += "<a/>";

        for (int i = 0; i < 30; ++i)
            chain += "</a>";

        std::string chains;

        for (int i = 0; i < count; ++i)
            chains += chain;

        return withLaterContent (chains);
    }

    Bytes characterReferences (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += "&#119070;";

        return withLaterContent ("<Later text=\"" + text + "\"/>");
    }

    // The client's private tree with Bypass on and as many more properties.
    Bytes privateProperties (int count)
    {
        Bytes tree;
        appendText (tree, std::string ("JUCEPrivateData") + '\0');
        tree.insert (tree.end(), { 2, (std::uint8_t) (count + 1), (std::uint8_t) ((count + 1) >> 8) });
        appendText (tree, std::string ("Bypass") + '\0');
        tree.insert (tree.end(), { 1, 1, 2 });

        for (int i = 0; i < count; ++i)
        {
            appendText (tree, "p" + std::to_string (i) + '\0');
            tree.push_back (0); // an empty value
        }

        tree.push_back (0);
        return concatenate (stateBlob (rootFive), suffixAround (tree, tree.size()));
    }

    // The built module, loaded once for the whole run (after the benchmarks' main has set up).
    Vst3Module& getModule()
    {
        static Vst3Module module (TONELATCH_BUNDLE_PATH "/Contents/x86_64-linux/Tonelatch.so");
        return module;
    }

    tresult load (Vst3Instance& instance, const Bytes& state)
    {
        auto stream = owned (new MemoryStream (const_cast<std::uint8_t*> (state.data()), (TSize) state.size()));
        return instance.component->setState (stream);
    }

    // Whether a fresh instance takes the blob (it is written back as it came) or reads the private
    // tree (Bypass turns on).
    bool blobIsTaken (const Bytes& state)
    {
        Vst3Instance instance (getModule());
        load (instance, state);
        return instance.saveState() == state;
    }

    bool privateTreeIsRead (const Bytes& state)
    {
        Vst3Instance instance (getModule());
        load (instance, state);
        instance.controller->setComponentState (makeStream (state));
        return instance.controller->getParamNormalized (ExpectedIdentity::bypassParamId) == 1.0;
    }

    // The state holding the largest count that is still accepted.
    Bytes largestAccepted (const std::function<Bytes (int)>& makeState, const std::function<bool (const Bytes&)>& isAccepted)
    {
        int low = 0, high = 1;

        while (isAccepted (makeState (high)))
            high *= 2;

        while (high - low > 1)
        {
            const auto middle = (low + high) / 2;
            (isAccepted (makeState (middle)) ? low : high) = middle;
        }

        return makeState (low);
    }

    enum class Kind { fresh, unknownAttributes, unknownElements, nestedChains, characterReferences, privateProperties };

    const Bytes& stateOf (Kind kind)
    {
        static std::map<Kind, Bytes> states;

        if (states.count (kind) == 0)
        {
            switch (kind)
            {
                case Kind::fresh:               states[kind] = concatenate (stateBlob (freshXml), clientSuffix (false)); break;
                case Kind::unknownAttributes:   states[kind] = largestAccepted (unknownAttributes, blobIsTaken); break;
                case Kind::unknownElements:     states[kind] = largestAccepted (unknownElements, blobIsTaken); break;
                case Kind::nestedChains:        states[kind] = largestAccepted (nestedChains, blobIsTaken); break;
                case Kind::characterReferences: states[kind] = largestAccepted (characterReferences, blobIsTaken); break;
                case Kind::privateProperties:   states[kind] = largestAccepted (privateProperties, privateTreeIsRead); break;
            }
        }

        return states[kind];
    }
}

static void loadState (benchmark::State& benchmarkState, Kind kind)
{
    const auto& state = stateOf (kind);
    Vst3Instance instance (getModule());

    for (auto _ : benchmarkState)
        if (load (instance, state) != kResultOk)
            benchmarkState.SkipWithError ("setState failed");

    benchmarkState.counters["bytes"] = (double) state.size();
}

static void saveState (benchmark::State& benchmarkState, Kind kind)
{
    const auto& state = stateOf (kind);
    Vst3Instance instance (getModule());
    load (instance, state);

    for (auto _ : benchmarkState)
    {
        auto stream = owned (new MemoryStream());

        if (instance.component->getState (stream) != kResultOk)
            benchmarkState.SkipWithError ("getState failed");
    }

    benchmarkState.counters["bytes"] = (double) state.size();
}

BENCHMARK_CAPTURE (loadState, FreshState, Kind::fresh)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveState, FreshState, Kind::fresh)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadState, LargestUnknownAttributes, Kind::unknownAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveState, LargestUnknownAttributes, Kind::unknownAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadState, LargestUnknownElements, Kind::unknownElements)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveState, LargestUnknownElements, Kind::unknownElements)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadState, LargestNestedChains, Kind::nestedChains)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveState, LargestNestedChains, Kind::nestedChains)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadState, LargestCharacterReferences, Kind::characterReferences)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveState, LargestCharacterReferences, Kind::characterReferences)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadState, LargestPrivateProperties, Kind::privateProperties)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveState, LargestPrivateProperties, Kind::privateProperties)->Unit (benchmark::kMillisecond);
