// libFuzzer target: the built module loaded through the VST3 SDK's interfaces, its component
// handed mutated saved states the way a host loads a project. Each input is loaded twice: whole
// through the SDK's MemoryStream, and in pieces of random sizes through a stream that offers
// ISizeableStream or doesn't (the sizes follow from the input itself, so a finding reproduces).
// Any read outside the data, crash or undefined behaviour is a finding (AddressSanitizer,
// UndefinedBehaviorSanitizer); so is a parameter off its range, an instance that no longer saves a
// whole state, a state that loads differently in pieces, or a saved state that doesn't load back
// as it was written. SavedStateFuzzer.dict holds the XML and private-tree tokens (scripts/fuzz.sh).
//
// --write-seeds=<folder> first writes real saved states into the folder, with their client
// suffix and with its size field near and past the end of the data, for the corpus.

#include "../host/ExpectedIdentity.h"
#include "../host/StateBytes.h"
#include "../host/Vst3SdkHost.h"
#include "FuzzedInstance.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    constexpr size_t markerSize = 15, sizeFieldSize = 8, suffixSize = 60;

    Vst3Instance* instance = nullptr;
    const Bytes* before = nullptr; // a state of its own, every parameter away from its default

    [[noreturn]] void fail (const std::string& what)
    {
        FuzzedInstance::fail ("SavedStateFuzzer", what);
    }

    Bytes withSizeField (Bytes state, std::uint64_t sizeField)
    {
        const auto at = state.size() - markerSize - sizeFieldSize;

        for (size_t i = 0; i < sizeFieldSize; ++i)
            state[at + i] = (std::uint8_t) (sizeField >> (8 * i));

        return state;
    }

    void loadText (const std::string& xml)
    {
        instance->loadState (StateBytes::stateBlob (xml));
    }

    // States the module saved itself, then their size field from zero to far past the data.
    std::vector<Bytes> seedStates()
    {
        std::vector<Bytes> saved { instance->saveState() };

        loadText (R"(<?xml version="1.0" encoding="UTF-8"?> <TonariumParams><PARAM id="MODE" value="1.0"/>)"
                  R"(<PARAM id="ROOT" value="7.0" extra="kept"/><Other/></TonariumParams>)");
        saved.push_back (instance->saveState());

        // Content a later version might write: nesting, references, binary data.
        loadText (R"(<?xml version="1.0" encoding="UTF-8"?> <TonariumParams><PARAM id="ROOT" value="3.0"/>)"
                  R"(<Later note="&#9;&amp;&lt;&#233;&#119070;" base64:data="5.1gTIAz."><a><a><a/></a></a></Later></TonariumParams>)");
        saved.push_back (instance->saveState());

        // The same with bypass on: the boolean just before the private tree's child count.
        auto bypassed = saved.back();
        bypassed[bypassed.size() - markerSize - sizeFieldSize - 2] = 2;
        instance->loadState (bypassed);
        saved.push_back (instance->saveState());

        std::vector<Bytes> seeds;

        for (const auto& state : saved)
        {
            if (state.size() < suffixSize)
                fail ("the module saved no suffix");

            const std::uint64_t beforeSizeField = state.size() - markerSize - sizeFieldSize;

            for (const std::uint64_t sizeField : { (std::uint64_t) 0, (std::uint64_t) 28, (std::uint64_t) 29, (std::uint64_t) 30,
                                                   beforeSizeField - sizeFieldSize, beforeSizeField - sizeFieldSize + 1,
                                                   beforeSizeField, beforeSizeField + 1, (std::uint64_t) 1000,
                                                   (std::uint64_t) 1 << 30, (std::uint64_t) 1 << 63, ~(std::uint64_t) 0 })
                seeds.push_back (withSizeField (state, sizeField));
        }

        const Bytes marker (saved.front().end() - markerSize, saved.front().end());
        seeds.push_back (marker);
        Bytes sevenBytesAndMarker { 29, 0, 0, 0, 0, 0, 0 };
        sevenBytesAndMarker.insert (sevenBytesAndMarker.end(), marker.begin(), marker.end());
        seeds.push_back (sevenBytesAndMarker);
        return seeds;
    }

    void writeSeeds (const std::string& folder)
    {
        const auto seeds = seedStates();
        std::filesystem::create_directories (folder);

        for (size_t i = 0; i < seeds.size(); ++i)
        {
            std::ofstream file (folder + "/seed-" + std::to_string (i), std::ios::binary);
            file.write (reinterpret_cast<const char*> (seeds[i].data()), (std::streamsize) seeds[i].size());

            if (! file)
                fail ("cannot write the seeds into " + folder);
        }
    }

    std::vector<double> parameterValues()
    {
        std::vector<double> values;

        for (const auto& parameter : ExpectedIdentity::parameters)
            values.push_back (instance->controller->getParamNormalized (parameter.id));

        return values;
    }

    // Every parameter the state sets stands on a legal value of its range.
    void checkParameters()
    {
        for (const auto& parameter : ExpectedIdentity::parameters)
        {
            const auto value = instance->controller->getParamNormalized (parameter.id);
            const auto steps = value * parameter.stepCount;

            if (! (value >= 0.0 && value <= 1.0) || std::abs (steps - std::round (steps)) > 1.0e-4)
                fail (std::string (parameter.title) + " stands at " + std::to_string (value));
        }
    }

    // The instance still saves a blob and the client's 60-byte suffix behind it.
    Bytes checkSavedState()
    {
        const auto saved = instance->saveState();

        if (saved.size() < suffixSize + 9 || std::memcmp (saved.data(), "VC2!", 4) != 0
            || std::memcmp (saved.data() + saved.size() - markerSize, "JUCEPrivateData", markerSize) != 0
            || saved[saved.size() - markerSize - sizeFieldSize] != 29)
            fail ("the instance saved a broken state of " + std::to_string (saved.size()) + " bytes");

        return saved;
    }

    // The state in pieces of random sizes, from a stream that offers ISizeableStream or doesn't.
    IPtr<IBStream> inPieces (const Bytes& state)
    {
        const auto seed = std::hash<std::string> {} (std::string (state.begin(), state.end()));

        HostStream::Habits habits;
        habits.sizeable = (seed & 1) == 0;
        habits.bytesPerRead = [random = std::minstd_rand ((unsigned) (seed >> 1))] (int32 asked) mutable
        {
            return random() % 4 == 0 ? asked : 1 + (int32) (random() % (unsigned) std::min (asked, (int32) 64));
        };

        return HostStream::make (state, habits);
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    instance = &FuzzedInstance::open ("SavedStateFuzzer");

    const std::string seedOption = "--write-seeds=";

    for (int i = 1; i < *argc; ++i)
        if (std::strncmp ((*argv)[i], seedOption.c_str(), seedOption.size()) == 0)
            writeSeeds ((*argv)[i] + seedOption.size());

    loadText (R"(<?xml version="1.0" encoding="UTF-8"?> <TonariumParams><PARAM id="INTERRUPT" value="0.0"/>)"
              R"(<PARAM id="MODE" value="1.0"/><PARAM id="ROOT" value="9.0"/><PARAM id="SCALE_CLASS" value="4.0"/></TonariumParams>)");
    before = new Bytes (instance->saveState());

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // From the same state before (whether a parameter changes decides whether its element is
    // rewritten), the input loads the same way whole and in pieces.
    const Bytes state (data, data + size);
    instance->loadState (*before);
    instance->loadState (state);
    checkParameters();
    const auto saved = checkSavedState();

    instance->loadState (*before);
    instance->component->setState (inPieces (state));
    instance->controller->setComponentState (makeStream (state));
    checkParameters();

    if (checkSavedState() != saved)
        fail ("the state loaded differently in pieces");

    // What the plug-in saved loads again to the same parameters and is saved the same way.
    const auto values = parameterValues();
    instance->loadState (saved);

    if (parameterValues() != values)
        fail ("a saved state loaded back to other parameter values");

    if (checkSavedState() != saved)
        fail ("a saved state did not load back as it was written");

    return 0;
}
