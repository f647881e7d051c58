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
#include <atomic>
#include <cstdint>
#include <functional>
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

// A host's stream with the habits a host's stream may have: reads that hand over fewer bytes than
// asked for, with or without ISizeableStream, and reads or writes that fail part-way. (The SDK's
// interfaces have no virtual destructors: their objects are released, never deleted through them.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class HostStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    struct Habits
    {
        bool sizeable = true;
        // How many of the bytes asked for one read hands over (at least 1); all when empty.
        std::function<Steinberg::int32 (Steinberg::int32 asked)> bytesPerRead;
        // Reads from this position on fail (kResultFalse, nothing read); writes stop there, and
        // fail, or with shortWritesAnswerOk report the bytes written as if all were well.
        std::int64_t readsFailFrom = -1, writesFailFrom = -1;
        bool shortWritesAnswerOk = false;
        // A read cut short by the end answers kResultFalse, as the SDK's FileStream does.
        bool endAnswersFalse = false;
    };

    static Steinberg::IPtr<HostStream> make (const Bytes& contents, Habits habits);

    const Bytes& getContents() const { return contents; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    HostStream (const Bytes& contentsToUse, Habits habitsToUse) : contents (contentsToUse), habits (std::move (habitsToUse)) {}

    Bytes contents;
    Habits habits;
    std::int64_t position = 0;
    std::atomic<Steinberg::uint32> refCount { 1 };
};
#pragma GCC diagnostic pop

// Runs the work on a thread of its own with the given stack size, as hosts load and save states
// on worker threads, and waits for it.
void runWithStackSize (size_t stackBytes, const std::function<void()>& work);
