// One host process for the shared-state tests: it loads the built bundle through the SDK's
// interfaces, plays one part and exits with 0 when everything it saw was right (it names each
// thing that was not). SharedStateHostTests runs it, one process after another.
//
//   adopt-then-unload   processes, lets a plain writer publish root 15 and class 9, checks that
//                       the host is told 1.0 for both, unloads the module and checks that the
//                       block went with it
//   adopt-then-crash    the same, but dies by SIGKILL instead of unloading
//   restore-and-keep    restores ROOT D and SCALE_CLASS harmonic major, processes, and checks that
//                       it keeps them and has a fresh block
//   first-process       writes "loaded" once the module is loaded, then sets up an instance and
//                       writes how long that took and how long its first process call took
//   fork-then-<end>     adopts a publication, forks, and lets the child call exit at once
//                       (exit) or after this process has unloaded the module (outlive, with no
//                       descriptor of the block kept); checks that the block, its hold and the
//                       adoption of the next publication are still this process's own, and
//                       that the block goes when this process unloads the module
//   exit-while-processing
//                       calls exit while another thread is inside the process call, with
//                       publications arriving; ends with 0 unless it crashes

#include "ExpectedIdentity.h"
#include "Vst3HostProcessObjects.h"
#include "Vst3SdkHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Steinberg;

namespace
{
    constexpr auto blockName = "/TonariumSharedState";
    constexpr auto blockPath = "/dev/shm/TonariumSharedState";
    constexpr int blockSize = 512;

    int failures = 0;

    void check (bool condition, const std::string& what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "SharedStateHostProcess: %s\n", what.c_str());
            ++failures;
        }
    }

    Vst::ParamID idOf (const char* name)
    {
        for (const auto& parameter : ExpectedIdentity::parameters)
            if (parameter.title == std::string (name))
                return parameter.id;

        return Vst::kNoParamId;
    }

    // The last value the plug-in reported for each parameter in one process call.
    std::map<Vst::ParamID, double> lastValues (Vst3HostProcessObjects::ParameterChanges& changes)
    {
        std::map<Vst::ParamID, double> values;

        for (auto& queue : changes.queues)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0;

            if (queue.getPoint (queue.getPointCount() - 1, offset, value) == kResultOk)
                values[queue.getParameterId()] = value;
        }

        return values;
    }

    // Sets the instance going as a host does before playback.
    bool startProcessing (Vst3Instance& instance)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 44100.0 };
        return instance.processor->setupProcessing (setup) == kResultOk
            && instance.component->setActive (true) == kResultOk
            && instance.processor->setProcessing (true) == kResultOk;
    }

    void stopProcessing (Vst3Instance& instance)
    {
        instance.processor->setProcessing (false);
        instance.component->setActive (false);
    }

    // One block of silence and no events; what the plug-in told the host about its parameters.
    std::map<Vst::ParamID, double> processOneBlock (Vst3Instance& instance)
    {
        std::vector<float> left (blockSize), right (blockSize);
        float* channels[] = { left.data(), right.data() };
        Vst::AudioBusBuffers input {}, output {};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = output.channelBuffers32 = channels;

        Vst3HostProcessObjects::ParameterChanges changes;
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.outputParameterChanges = &changes;

        check (instance.processor->process (data) == kResultOk, "process refused");
        return lastValues (changes);
    }

    bool blockExists()
    {
        struct stat status = {};
        return stat (blockPath, &status) == 0;
    }

    // Whether some process holds the block: then nobody gets its exclusive lock.
    bool blockIsHeld()
    {
        const auto handle = open (blockPath, O_RDONLY);

        if (handle == -1)
            return false;

        const auto held = flock (handle, LOCK_EX | LOCK_NB) != 0;
        close (handle);
        return held;
    }

    // Writes a publication through a mapping that holds nothing, as a plain writer does.
    void publishPlainly (std::int32_t root, std::int32_t scaleClass, std::uint64_t stamp)
    {
        const auto handle = shm_open (blockName, O_RDWR, 0);
        check (handle != -1, "the plain writer found no block");

        if (handle == -1)
            return;

        auto* block = static_cast<unsigned char*> (mmap (nullptr, 80, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0));
        close (handle);
        std::memcpy (block + 8, &root, 4);
        std::memcpy (block + 12, &scaleClass, 4);
        std::memcpy (block, &stamp, 8);
        munmap (block, 80);
    }

    std::uint64_t blockStamp()
    {
        std::uint64_t stamp = ~0ull;
        const auto handle = open (blockPath, O_RDONLY);

        if (handle != -1)
        {
            check (pread (handle, &stamp, 8, 0) == 8, "the block could not be read");
            close (handle);
        }

        return stamp;
    }

    // The saved state with the restored values put in, each written as long as the one it replaces.
    Bytes withValues (Bytes state, const std::map<std::string, std::string>& values)
    {
        for (const auto& [id, value] : values)
        {
            const auto key = "id=\"" + id + "\" value=\"";
            const auto at = std::search (state.begin(), state.end(), key.begin(), key.end());
            check (at != state.end(), "the saved state has no " + id);

            if (at != state.end())
                std::copy (value.begin(), value.end(), at + (long) key.size());
        }

        return state;
    }

    std::string valueIn (const Bytes& state, const std::string& id)
    {
        const auto key = "id=\"" + id + "\" value=\"";
        const auto at = std::search (state.begin(), state.end(), key.begin(), key.end());

        if (at == state.end())
            return "missing";

        const auto start = at + (long) key.size();
        return std::string (start, std::find (start, state.end(), '"'));
    }

    // Publishes root and class with a new stamp and checks that the next block adopts them.
    void checkAdopts (Vst3Instance& instance, std::int32_t root, std::int32_t scaleClass, std::uint64_t stamp)
    {
        publishPlainly (root, scaleClass, stamp);
        const auto told = processOneBlock (instance);
        const auto rootId = idOf ("Root"), scaleClassId = idOf ("Scale Class");
        const auto rootValue = (double) (float) (std::min (root, 11) / 11.0f);
        const auto scaleClassValue = (double) (float) (std::min (scaleClass, 6) / 6.0f);
        check (told.count (rootId) == 1 && told.at (rootId) == rootValue, "the host was not told ROOT " + std::to_string (rootValue));
        check (told.count (scaleClassId) == 1 && told.at (scaleClassId) == scaleClassValue,
               "the host was not told SCALE_CLASS " + std::to_string (scaleClassValue));

        for (const auto& [id, value] : told)
            check (value >= 0.0 && value <= 1.0, "parameter " + std::to_string (id) + " was reported as " + std::to_string (value));
    }

    void adopt (Vst3Module& module)
    {
        Vst3Instance instance (module);
        check (instance.isComplete(), "the instance is incomplete");
        check (startProcessing (instance), "the instance would not start processing");

        processOneBlock (instance);
        check (blockExists() && blockIsHeld(), "the plug-in holds no block after its first block");

        checkAdopts (instance, 15, 9, 1);
        stopProcessing (instance);
    }

    double millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    void say (const std::string& text)
    {
        check (write (STDOUT_FILENO, text.data(), text.size()) == (ssize_t) text.size(), "could not write to the test");
    }

    // How long setting up an instance and its first process call take, written for the test.
    void timeFirstProcess (Vst3Module& module)
    {
        say ("loaded\n");

        const auto settingUp = std::chrono::steady_clock::now();
        Vst3Instance instance (module);
        check (instance.isComplete(), "the instance is incomplete");
        check (startProcessing (instance), "the instance would not start processing");
        const auto setUpMilliseconds = millisecondsSince (settingUp);

        const auto processing = std::chrono::steady_clock::now();
        processOneBlock (instance);
        const auto firstProcessMilliseconds = millisecondsSince (processing);

        check (blockExists() && blockIsHeld(), "the plug-in holds no block after its first block");
        stopProcessing (instance);

        char figures[128];
        std::snprintf (figures, sizeof (figures), "set-up %.3f first-process %.3f\n", setUpMilliseconds, firstProcessMilliseconds);
        say (figures);
    }

    ino_t blockInode()
    {
        struct stat status = {};
        return stat (blockPath, &status) == 0 ? status.st_ino : 0;
    }

    // How many descriptors of the block, told by its inode, the process has open.
    int countDescriptorsOfBlock (pid_t process, ino_t inode)
    {
        const auto folder = "/proc/" + std::to_string (process) + "/fd";
        auto* descriptors = opendir (folder.c_str());
        int count = 0;

        while (auto* entry = descriptors != nullptr ? readdir (descriptors) : nullptr)
        {
            struct stat status = {};

            if (entry->d_name[0] != '.' && stat ((folder + "/" + entry->d_name).c_str(), &status) == 0
                && S_ISREG (status.st_mode) && status.st_ino == inode)
                ++count;
        }

        if (descriptors != nullptr)
            closedir (descriptors);

        return count;
    }

    // Whether this process still maps an object from /dev/shm.
    bool mapsSharedMemory()
    {
        auto* maps = std::fopen ("/proc/self/maps", "r");
        char line[1024];
        bool found = false;

        while (maps != nullptr && std::fgets (line, sizeof (line), maps) != nullptr)
            found = found || std::strstr (line, " /dev/shm/") != nullptr;

        if (maps != nullptr)
            std::fclose (maps);

        return found;
    }

    // Adopts a publication, forks a child that ends as `end` says, and checks that this process
    // keeps its block, its hold and its adoption, and still takes the block with it at unload.
    void forkThen (Vst3Module& module, const std::string& end)
    {
        auto instance = std::make_unique<Vst3Instance> (module);
        check (instance->isComplete(), "the instance is incomplete");
        check (startProcessing (*instance), "the instance would not start processing");
        processOneBlock (*instance);
        checkAdopts (*instance, 3, 2, 1);

        const auto inode = blockInode();
        int toChild[2], fromChild[2];
        check (pipe (toChild) == 0 && pipe (fromChild) == 0, "no pipe");
        const auto child = fork();

        if (child == 0)
        {
            // Only the thread that forked lives on here, without the framework's message
            // thread, so the child cannot tear an instance down: it ends as a failed exec does.
            if (end == "outlive")
            {
                close (toChild[1]);
                const char running = 'r';
                (void) ! write (fromChild[1], &running, 1);
                char command;
                (void) ! read (toChild[0], &command, 1);
            }

            std::exit (0);
        }

        close (toChild[0]);
        close (fromChild[1]);

        if (end == "outlive")
        {
            char running = 0;
            check (read (fromChild[0], &running, 1) == 1, "the child did not start");
            check (countDescriptorsOfBlock (child, inode) == 0,
                   "the child kept a descriptor of the block, which would keep it alive after this process");
        }

        close (fromChild[0]);

        const auto waitForChild = [&]
        {
            int status = 0;
            waitpid (child, &status, 0);
            check (WIFEXITED (status) && WEXITSTATUS (status) == 0, "the child did not end as asked");
        };

        if (end != "outlive")
            waitForChild();

        check (blockExists() && blockInode() == inode, "the child took the block's name with it");
        check (blockIsHeld(), "the child let go of this process's hold");
        checkAdopts (*instance, 4, 5, 2);
        stopProcessing (*instance);
        instance.reset();

        check (module.unload(), "ModuleExit refused");
        check (! blockExists(), end == "outlive" ? "the block outlived this process's unloading: the child kept it"
                                                 : "the block outlived the module's unloading, its last holder");
        check (! mapsSharedMemory(), "the block stayed mapped after the module unloaded");

        close (toChild[1]);

        if (end == "outlive")
            waitForChild();
    }

    // Calls exit while another thread processes block after block.
    [[noreturn]] void exitWhileProcessing (Vst3Module& module)
    {
        auto* instance = new Vst3Instance (module);
        check (instance->isComplete() && startProcessing (*instance), "the instance would not start processing");
        std::atomic<int> blocks { 0 };

        std::thread ([instance, &blocks]
                     {
                         for (;;)
                         {
                             processOneBlock (*instance);
                             ++blocks;
                         }
                     })
            .detach();

        for (std::uint64_t stamp = 1; blocks.load() < 200; ++stamp)
            publishPlainly ((std::int32_t) (stamp % 12), (std::int32_t) (stamp % 7), stamp);

        std::exit (failures == 0 ? 0 : 1);
    }

    void restoreAndKeep (Vst3Module& module)
    {
        Vst3Instance instance (module);
        check (instance.isComplete(), "the instance is incomplete");
        check (instance.loadState (withValues (instance.saveState(), { { "ROOT", "2.0" }, { "SCALE_CLASS", "2.0" } })) == kResultOk,
               "the state was refused");
        check (startProcessing (instance), "the instance would not start processing");

        for (int i = 0; i < 4; ++i)
        {
            const auto told = processOneBlock (instance);
            check (told.count (idOf ("Root")) == 0 && told.count (idOf ("Scale Class")) == 0, "the plug-in changed a restored parameter");
        }

        // The component's own state says what the processor holds now.
        const auto state = instance.saveState();
        check (valueIn (state, "ROOT") == "2.0", "ROOT is " + valueIn (state, "ROOT") + ", not the restored D (2.0)");
        check (valueIn (state, "SCALE_CLASS") == "2.0",
               "SCALE_CLASS is " + valueIn (state, "SCALE_CLASS") + ", not the restored harmonic major (2.0)");
        check (blockStamp() == 0, "the block is not a fresh one");

        stopProcessing (instance);
    }
} // namespace

int main (int argc, char** argv)
{
    const std::string part = argc > 1 ? argv[1] : "";

    // Only ever against a /dev/shm of the tests' own, which SharedStateHostTests has made.
    const auto* const sharedMemory = std::getenv ("TONELATCH_SHARED_MEMORY");
    check (sharedMemory != nullptr, "run only by SharedStateHostTests, which gives it a /dev/shm of its own");

    if (sharedMemory == nullptr)
        return 1;

    Vst3Module module (TONELATCH_BUNDLE_PATH "/Contents/x86_64-linux/Tonelatch.so");
    check (module.isLoaded(), "the module did not load: " + module.getLoadError());

    if (! module.isLoaded())
        return 1;

    if (part == "adopt-then-unload" || part == "adopt-then-crash")
    {
        adopt (module);

        if (part == "adopt-then-crash")
            raise (SIGKILL);

        check (module.unload(), "ModuleExit refused");
        check (! blockExists(), "the block outlived the module's unloading, its last holder");
    }
    else if (part == "restore-and-keep")
    {
        restoreAndKeep (module);
        check (module.unload(), "ModuleExit refused");
    }
    else if (part == "first-process")
    {
        timeFirstProcess (module);
        check (module.unload(), "ModuleExit refused");
    }
    else if (part.rfind ("fork-then-", 0) == 0)
    {
        forkThen (module, part.substr (std::strlen ("fork-then-")));
    }
    else if (part == "exit-while-processing")
    {
        exitWhileProcessing (module);
    }
    else
    {
        check (false, "no such part: " + part);
    }

    return failures == 0 ? 0 : 1;
}
