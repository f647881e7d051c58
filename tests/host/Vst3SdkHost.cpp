/*
 * Loads the plug-in's shared library with dlopen, enters it through ModuleEntry and keeps the
 * factory that GetPluginFactory returns, handing it the host context. A global test environment
 * loads it once before any test and checks at the end of the run that ModuleExit agrees.
 * Vst3Instance builds the first class's component and processor and the controller that component
 * names, connects the two and copies the component's state into the controller, undoing all of
 * this in reverse order when destroyed. HostStream is an in-memory IBStream whose habits can make
 * reads short or failing, make writes stop at a set offset, or hide ISizeableStream. The free
 * helpers convert ids, strings and streams and run work on a thread with a chosen stack size.
 */
#include "Vst3SdkHost.h"

#include <public.sdk/source/common/memorystream.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Steinberg;

namespace
{
    using ModuleEntryFunction = bool (*) (void*);
    using ModuleExitFunction = bool (*)();
    using GetFactoryFunction = IPluginFactory* (PLUGIN_API*) ();

    template <typename Function>
    Function findSymbol (void* library, const char* name)
    {
        // dlsym yields null for a missing name, and every caller checks for that before calling.
        return reinterpret_cast<Function> (dlsym (library, name));
    }
}

Vst3Module::Vst3Module (const std::string& libraryPath)
{
    // RTLD_LOCAL keeps the module's symbols out of the global namespace, and RTLD_LAZY resolves
    // them on first call.
    library = dlopen (libraryPath.c_str(), RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
    {
        // Each failure below records a reason and returns, leaving the later members unset; unload
        // still closes whatever was opened.
        loadError = dlerror();
        return;
    }

    const auto moduleEntry = findSymbol<ModuleEntryFunction> (library, "ModuleEntry");
    const auto getFactory = findSymbol<GetFactoryFunction> (library, "GetPluginFactory");

    if (moduleEntry == nullptr || getFactory == nullptr)
    {
        loadError = "the module lacks ModuleEntry or GetPluginFactory";
        return;
    }

    // entered records a successful entry, so unload calls ModuleExit only to match it.
    entered = moduleEntry (library);

    if (! entered)
    {
        loadError = "ModuleEntry refused";
        return;
    }

    // owned adopts the reference GetPluginFactory returned, without adding another.
    factory = owned (getFactory());

    if (factory == nullptr)
    {
        loadError = "GetPluginFactory gave no factory";
        return;
    }

    // Hosts hand the factory their context before creating anything.
    if (FUnknownPtr<IPluginFactory3> factory3 { factory })
        factory3->setHostContext (&hostApplication);
}

Vst3Module::~Vst3Module()
{
    unload();
}

bool Vst3Module::unload()
{
    // The factory is released before ModuleExit and dlclose, since a release after dlclose would
    // call into unmapped code.
    factory = nullptr;
    // A module never entered answers false without calling exit; a second unload, such as the
    // destructor's after an explicit one, finds entered false and the library null and does
    // nothing.
    const auto exitAnswer = entered && exit();
    entered = false;

    if (library != nullptr)
        dlclose (library);

    library = nullptr;
    return exitAnswer;
}

// Looks the entry point up again on each call and leaves entered alone, so extra enter and exit
// pairs do not change what unload does.
bool Vst3Module::enter()
{
    if (library == nullptr)
        return false;

    const auto moduleEntry = findSymbol<ModuleEntryFunction> (library, "ModuleEntry");
    return moduleEntry != nullptr && moduleEntry (library);
}

bool Vst3Module::exit()
{
    if (library == nullptr)
        return false;

    const auto moduleExit = findSymbol<ModuleExitFunction> (library, "ModuleExit");
    return moduleExit != nullptr && moduleExit();
}

// The returned factory carries a reference the caller must release; the result is null if the
// library is closed or lacks the symbol.
IPluginFactory* Vst3Module::callGetPluginFactory() const
{
    const auto getFactory = library != nullptr ? findSymbol<GetFactoryFunction> (library, "GetPluginFactory") : nullptr;
    return getFactory != nullptr ? getFactory() : nullptr;
}

namespace
{
    // gtest runs SetUp before the first test and TearDown after the last one, so every test shares
    // one loaded module.
    class ModuleEnvironment : public testing::Environment
    {
    public:
        void SetUp() override
        {
            module = std::make_unique<Vst3Module> (TONELATCH_BUNDLE_PATH "/Contents/x86_64-linux/Tonelatch.so");
        }

        void TearDown() override
        {
            // unload answers false if ModuleExit refused or if the module was never entered, and
            // either way the run records a failure.
            EXPECT_TRUE (module->unload()) << "ModuleExit refused";
            module.reset();
        }

        // The one module that getModule hands to every test.
        static inline std::unique_ptr<Vst3Module> module;
    };

    // Registered during static initialisation; from here gtest owns the environment.
    [[maybe_unused]] const auto* const moduleEnvironment = testing::AddGlobalTestEnvironment (new ModuleEnvironment);
}

void Vst3SdkHostTest::SetUp()
{
    // Every fixture test stops here with the recorded load error if the module failed to load.
    ASSERT_TRUE (getModule().isLoaded()) << getModule().getLoadError();
}

Vst3Module& Vst3SdkHostTest::getModule()
{
    return *ModuleEnvironment::module;
}

Vst3Instance::Vst3Instance (Vst3Module& module)
{
    auto& factory = module.getFactory();
    auto& host = module.getHostApplication();

    // Any failure in the chain returns at once, leaving the later members null.
    PClassInfo info {};

    // The audio module class is listed first; its controller is the one it names.
    if (factory.getClassInfo (0, &info) != kResultOk
        || createFromFactory (factory, info.cid, component) != kResultOk
        || component->initialize (&host) != kResultOk)
        return;

    // The processor is the component queried for IAudioProcessor, and it stays null if the
    // component lacks that interface.
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);

    TUID controllerId {};

    if (component->getControllerClassId (controllerId) != kResultOk
        || createFromFactory (factory, controllerId, controller) != kResultOk
        || controller->initialize (&host) != kResultOk)
        return;

    componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
    controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

    // The two are connected to each other only if both offer IConnectionPoint, and then in both
    // directions.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // A host brings a new controller up to date with its component.
    controller->setComponentState (makeStream (saveState()));
}

Vst3Instance::~Vst3Instance()
{
    // Disconnected before either side is terminated.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    componentConnection = nullptr;
    controllerConnection = nullptr;

    // The controller is terminated before the component, the reverse of the order they were
    // created in.
    if (controller != nullptr)
        controller->terminate();

    processor = nullptr;

    if (component != nullptr)
        component->terminate();
}

tresult Vst3Instance::loadState (const Bytes& state)
{
    // Each call gets a fresh stream positioned at its start, so both sides read the same bytes
    // from the beginning; the controller is told only when the component accepted the state.
    const auto result = component->setState (makeStream (state));

    if (result == kResultOk)
        controller->setComponentState (makeStream (state));

    return result;
}

Bytes Vst3Instance::saveState()
{
    auto stream = owned (new MemoryStream());

    // A refused getState gives an empty result, which callers cannot tell apart from an empty
    // state.
    if (component->getState (stream) != kResultOk)
        return {};

    return readStream (*stream);
}

std::array<std::uint8_t, 16> classIdBytes (const std::array<std::uint32_t, 4>& words)
{
    TUID id {};
    FUID (words[0], words[1], words[2], words[3]).toTUID (id);

    std::array<std::uint8_t, 16> bytes {};
    std::memcpy (bytes.data(), id, bytes.size());
    return bytes;
}

Bytes toBytes (const TUID id)
{
    return { reinterpret_cast<const std::uint8_t*> (id), reinterpret_cast<const std::uint8_t*> (id) + sizeof (TUID) };
}

std::u16string toUtf16 (const char16* text)
{
    return std::u16string (text);
}

std::u16string toUtf16 (const std::string& ascii)
{
    return std::u16string (ascii.begin(), ascii.end());
}

Bytes readStream (IBStream& stream)
{
    int64 end = 0;
    // The size comes from seeking to the end, then the stream is rewound for the read; a short
    // read truncates the result to what arrived.
    stream.seek (0, IBStream::kIBSeekEnd, &end);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);

    Bytes contents ((size_t) end);
    int32 numRead = 0;

    if (! contents.empty())
        stream.read (contents.data(), (int32) contents.size(), &numRead);

    contents.resize ((size_t) numRead);
    return contents;
}

IPtr<IBStream> makeStream (const Bytes& contents)
{
    auto stream = owned (new MemoryStream());
    int32 numWritten = 0;

    if (! contents.empty())
        stream->write (const_cast<std::uint8_t*> (contents.data()), (int32) contents.size(), &numWritten);

    // Rewound so the reader starts at the first byte; the const_cast above is there because
    // IBStream::write takes a non-const pointer.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

IPtr<HostStream> HostStream::make (const Bytes& contents, Habits habits)
{
    return owned (new HostStream (contents, std::move (habits)));
}

tresult HostStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Zeroed first so that every early return reports nothing read.
    if (numBytesRead != nullptr)
        *numBytesRead = 0;

    if (numBytes < 0)
        return kInvalidArgument;

    // A negative readsFailFrom turns failures off; at or past that offset every read answers
    // kResultFalse.
    if (habits.readsFailFrom >= 0 && position >= habits.readsFailFrom)
        return kResultFalse;

    auto available = (std::int64_t) contents.size() - std::min ((std::int64_t) contents.size(), position);

    // Reads stop at readsFailFrom: with 10 bytes, position 4, readsFailFrom 6 and a request for 5,
    // the read gives 2 bytes and the next read fails; a position past the end leaves 0 available.
    if (habits.readsFailFrom >= 0)
        available = std::min (available, habits.readsFailFrom - position);

    auto count = (int32) std::min ((std::int64_t) numBytes, available);

    // The callback sets the size of each read, clamped to at least 1 and at most what is
    // available: with 5 available, an answer of 0 gives 1 and an answer of 100 gives 5.
    if (habits.bytesPerRead && count > 0)
        count = std::clamp (habits.bytesPerRead (count), 1, count);

    if (count > 0)
        std::copy_n (contents.data() + position, count, static_cast<std::uint8_t*> (buffer));

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = count;

    // With endAnswersFalse, a read cut short by the end of the contents answers kResultFalse: 10
    // bytes, position 7 and a request for 5 give 3 bytes, position 10 and kResultFalse; a read
    // shortened by bytesPerRead away from the end still answers kResultOk.
    return habits.endAnswersFalse && count < numBytes && position == (std::int64_t) contents.size() ? kResultFalse : kResultOk;
}

tresult HostStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr)
        *numBytesWritten = 0;

    if (numBytes < 0 || buffer == nullptr)
        return kInvalidArgument;

    auto count = (std::int64_t) numBytes;

    // writesFailFrom caps the write so that no byte lands at or past it: position 2,
    // writesFailFrom 4 and 5 bytes write 2; the count never goes below 0.
    if (habits.writesFailFrom >= 0)
        count = std::max ((std::int64_t) 0, std::min (count, habits.writesFailFrom - position));

    // A write after a seek past the end grows the contents, and the gap is filled with zeros.
    if ((std::int64_t) contents.size() < position + count)
        contents.resize ((size_t) (position + count));

    std::copy_n (static_cast<const std::uint8_t*> (buffer), count, contents.data() + position);
    position += count;

    if (numBytesWritten != nullptr)
        *numBytesWritten = (int32) count;

    // A write cut short answers kResultFalse unless shortWritesAnswerOk is set.
    return count == numBytes || habits.shortWritesAnswerOk ? kResultOk : kResultFalse;
}

tresult HostStream::seek (int64 pos, int32 mode, int64* result)
{
    const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (std::int64_t) contents.size();

    // A bad mode or a negative target is refused and the position stays where it was; positions
    // past the end are allowed.
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
        return kInvalidArgument;

    position = base + pos;

    if (result != nullptr)
        *result = position;

    return kResultOk;
}

tresult HostStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = position;
    return kResultOk;
}

tresult HostStream::getStreamSize (int64& size)
{
    size = (int64) contents.size();
    return kResultOk;
}

tresult HostStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    // The position is not moved, so after shrinking it may lie past the end.
    contents.resize ((size_t) size);
    return kResultOk;
}

tresult HostStream::queryInterface (const TUID iid, void** object)
{
    // ISizeableStream is offered only when habits.sizeable is set, so code that reads streams can
    // be tried both with and without it.
    if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        *object = static_cast<IBStream*> (this);
    else if (habits.sizeable && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        *object = static_cast<ISizeableStream*> (this);
    else
    {
        *object = nullptr;
        return kNoInterface;
    }

    // A successful query hands out a new reference, as FUnknown requires.
    addRef();
    return kResultOk;
}

uint32 HostStream::release()
{
    const auto remaining = --refCount;

    // remaining is read before the delete, so no member is touched after the object is gone.
    if (remaining == 0)
        delete this;

    return remaining;
}

void runWithStackSize (size_t stackBytes, const std::function<void()>& work)
{
    // Runs work on a new thread with the given stack size and joins it, so the caller returns only
    // after work has finished.
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);

    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create needs; work is passed by address and stays valid because the call joins
    // before returning.
    const auto started = pthread_create (&thread, &attributes, [] (void* w) -> void*
                                         {
                                             (*static_cast<const std::function<void()>*> (w))();
                                             return nullptr;
                                         },
                                         const_cast<std::function<void()>*> (&work));
    // pthread_create is the only user of the attributes, so they are destroyed right after it.
    pthread_attr_destroy (&attributes);

    if (started != 0)
    {
        // If the thread cannot start, work never runs and the test fails.
        ADD_FAILURE() << "cannot start a thread with a stack of " << stackBytes << " bytes";
        return;
    }

    pthread_join (thread, nullptr);
}
