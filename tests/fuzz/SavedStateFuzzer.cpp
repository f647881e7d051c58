// libFuzzer target: the built module loaded through the VST3 SDK's interfaces, its component
// handed mutated saved states the way a host loads a project. Any read outside the data,
// crash or undefined behaviour is a finding (AddressSanitizer, UndefinedBehaviorSanitizer);
// so is a parameter off its range or an instance that no longer saves a whole state.
//
// --write-seeds=<folder> first writes real saved states into the folder, with their client
// suffix and with its size field near and past the end of the data, for the corpus.

#include "../host/ExpectedIdentity.h"
#include "../host/Vst3SdkHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    constexpr size_t markerSize = 15, sizeFieldSize = 8, suffixSize = 60;

    // One module and one instance for the whole run, as a host keeps a plug-in across loads.
    Vst3Module* module = nullptr;
    Vst3Instance* instance = nullptr;

    [[noreturn]] void fail (const std::string& what)
    {
        std::fprintf (stderr, "SavedStateFuzzer: %s\n", what.c_str());
        std::abort();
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
        Bytes blob { 'V', 'C', '2', '!' };
        for (int i = 0; i < 4; ++i)
            blob.push_back ((std::uint8_t) (xml.size() >> (8 * i)));
        blob.insert (blob.end(), xml.begin(), xml.end());
        blob.push_back (0);
        instance->loadState (blob);
    }

    // States the module saved itself, then their size field from zero to far past the data.
    std::vector<Bytes> seedStates()
    {
        std::vector<Bytes> saved { instance->saveState() };

        loadText (R"(<?xml version="1.0" encoding="UTF-8"?> <TonariumParams><PARAM id="MODE" value="1.0"/>)"
                  R"(<PARAM id="ROOT" value="7.0" extra="kept"/><Other/></TonariumParams>)");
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
    void checkSavedState()
    {
        const auto saved = instance->saveState();

        if (saved.size() < suffixSize + 9 || std::memcmp (saved.data(), "VC2!", 4) != 0
            || std::memcmp (saved.data() + saved.size() - markerSize, "JUCEPrivateData", markerSize) != 0
            || saved[saved.size() - markerSize - sizeFieldSize] != 29)
            fail ("the instance saved a broken state of " + std::to_string (saved.size()) + " bytes");
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    module = new Vst3Module (TONELATCH_BUNDLE_PATH "/Contents/x86_64-linux/Tonelatch.so");

    if (! module->isLoaded())
        fail ("cannot load the module: " + module->getLoadError());

    instance = new Vst3Instance (*module);

    if (! instance->isComplete())
        fail ("cannot set up an instance");

    const std::string seedOption = "--write-seeds=";

    for (int i = 1; i < *argc; ++i)
        if (std::strncmp ((*argv)[i], seedOption.c_str(), seedOption.size()) == 0)
            writeSeeds ((*argv)[i] + seedOption.size());

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    instance->loadState (Bytes (data, data + size));
    checkParameters();
    checkSavedState();
    return 0;
}
