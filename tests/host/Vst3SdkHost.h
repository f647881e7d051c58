#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A minimal VST3 host built on the SDK's interfaces alone, so the tests see the module
// exactly as any other host would, without JUCE's hosting in between.

using Bytes = std::vector<std::uint8_t>;

// The built module opened the Linux way: dlopen, ModuleEntry, GetPluginFactory.
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& libraryPath);
    ~Vst3Module();

    bool isLoaded() const { return factory != nullptr; }
    std::string getLoadError() const { return loadError; }
    Steinberg::IPluginFactory& getFactory() const { return *factory; }
    Steinberg::Vst::IHostApplication& getHostApplication() { return hostApplication; }

    // Calls the module's entry or exit point once more; the module counts the pairs.
    bool enter();
    bool exit();

    // Calls GetPluginFactory once more; the caller owns the reference it returns.
    Steinberg::IPluginFactory* callGetPluginFactory() const;

    // Releases the factory, leaves the module and closes it; the exit point's answer.
    bool unload();

private:
    void* library = nullptr;
    bool entered = false;
    std::string loadError;
    Steinberg::Vst::HostApplication hostApplication;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
};

// One plug-in instance as a host sets it up: the component and its controller created from the
// factory, both initialised with the host's context and connected to each other.
class Vst3Instance
{
public:
    explicit Vst3Instance (Vst3Module& module);
    ~Vst3Instance();

    bool isComplete() const { return component != nullptr && processor != nullptr && controller != nullptr; }

    // Hands the component a state and lets the controller follow it, as a host does on load.
    Steinberg::tresult loadState (const Bytes& state);
    Bytes saveState();

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;

private:
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
};

// Every test of the process shares one loaded module, as in a host; it is unloaded, and its
// exit point checked, once all tests have run.
class Vst3SdkHostTest : public testing::Test
{
protected:
    void SetUp() override;
    static Vst3Module& getModule();
};

// The host's 128-character text buffer with guard characters right behind it, to see that a
// plug-in writes nothing past the end.
struct GuardedString128
{
    static constexpr Steinberg::Vst::TChar untouched = 0x5a5a;

    GuardedString128()
    {
        std::fill (std::begin (text), std::end (text), untouched);
        std::fill (std::begin (guard), std::end (guard), untouched);
    }

    bool isTerminated() const { return std::find (std::begin (text), std::end (text), 0) != std::end (text); }
    bool isGuardIntact() const { return std::all_of (std::begin (guard), std::end (guard), [] (auto c) { return c == untouched; }); }

    Steinberg::Vst::String128 text;
    Steinberg::Vst::TChar guard[64];
};

// Asks the factory for a class and interface; the result and the object (null on failure).
template <typename Interface>
Steinberg::tresult createFromFactory (Steinberg::IPluginFactory& factory,
                                      const Steinberg::TUID classId,
                                      Steinberg::IPtr<Interface>& result)
{
    void* object = nullptr;
    const auto answer = factory.createInstance (classId, Interface::iid, &object);
    result = Steinberg::owned (static_cast<Interface*> (object));
    return answer;
}

// The 16 bytes the SDK lays out for a class id given as four words on this platform.
std::array<std::uint8_t, 16> classIdBytes (const std::array<std::uint32_t, 4>& words);
Bytes toBytes (const Steinberg::TUID id);

std::u16string toUtf16 (const Steinberg::char16* text);
std::u16string toUtf16 (const std::string& ascii);

Bytes readStream (Steinberg::IBStream& stream);
Steinberg::IPtr<Steinberg::IBStream> makeStream (const Bytes& contents);
