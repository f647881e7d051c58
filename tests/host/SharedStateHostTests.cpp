// The shared-state block between host processes that load the built bundle, and processes that
// hold it with the plug-in's own code: a publication that a plain writer left in the block goes
// with the last process that held it, so the next process keeps what its host restored; a
// process killed or paused at any step of making, opening or letting go of the block leaves
// nothing behind and holds nobody's audio thread up; a forked child leaves its parent's block
// alone; and a host may exit while it processes. SharedStateHostProcess and
// SharedStateStepProcess are the processes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <ostream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs the built host and step programs as child processes and checks, from outside, what they
// leave under /dev/shm and how quickly they respond. TestProcess spawns a child with its standard
// input and output on pipes. A test reads the letters or lines the child writes, closes the
// child's input to tell it to leave, and reaps it with end(). sharedMemoryEntries, nameExists and
// isHeld inspect the block without using the plug-in's code. Every test unlinks its name before
// and after it runs, so leftovers from earlier runs or failed cases cannot decide the result.
extern char** environ;

namespace
{
    // The name each host-process test unlinks and checks. PausedHolder points the step process at
    // this same name, so its holder and the host's block meet.
    constexpr auto blockName = "/TonariumSharedState";

    // How the process ended: its exit status, or minus the signal that ended it.
    int endOf (int status)
    {
        // For example, an exit with 0 gives 0 and a SIGKILL gives -9. Any other status gives 1000,
        // which matches no case's expected end.
        return WIFEXITED (status) ? WEXITSTATUS (status) : WIFSIGNALED (status) ? -WTERMSIG (status) : 1000;
    }

    // A process of the tests, its standard input and output on pipes to the test.
    class TestProcess
    {
    public:
        // The pipes are close-on-exec, so each child keeps only the two ends dup2 places on its
        // standard input and output. That matters when two children run at once: if the one
        // started later inherited the other's write end, the first would never see end of input.
        explicit TestProcess (std::vector<std::string> arguments)
        {
            int toProcess[2], fromProcess[2];
            EXPECT_EQ (pipe2 (toProcess, O_CLOEXEC), 0);
            EXPECT_EQ (pipe2 (fromProcess, O_CLOEXEC), 0);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, toProcess[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2 (&actions, fromProcess[1], STDOUT_FILENO);

            std::vector<char*> argv;
            for (auto& argument : arguments)
                argv.push_back (argument.data());
            argv.push_back (nullptr);

            EXPECT_EQ (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy (&actions);

            // Once the parent closes the child's ends, the child's exit gives end of file on
            // output, and closing input gives the child end of file.
            close (toProcess[0]);
            close (fromProcess[1]);
            input = toProcess[1];
            output = fromProcess[0];
        }

        // Kills and reaps any child still running, so a failed assertion never leaves a process
        // holding a block. end() sets pid to -1, so a child already reaped is not signalled.
        ~TestProcess()
        {
            if (pid > 0)
            {
                kill (pid, SIGKILL);
                end();
            }

            close (input);
            close (output);
        }

        // The next letter it writes; 0 when it ended without writing one.
        char readLetter()
        {
            char letter = 0;
            // Blocks until the child writes a byte or every write end of the pipe is closed.
            return read (output, &letter, 1) == 1 ? letter : 0;
        }

        std::string readLine()
        {
            std::string line;

            // Reads one byte at a time so nothing past the newline is taken. At end of file it
            // returns whatever came before, which may be empty.
            for (char letter; read (output, &letter, 1) == 1 && letter != '\n';)
                line += letter;

            return line;
        }

        // Tells it to let go of its block and leave.
        void leave()
        {
            // The parent holds the only write end, so closing it delivers end of file to the
            // child. The step process treats that the same as a byte. Setting -1 makes the
            // destructor's later close a harmless failure.
            close (input);
            input = -1;
        }

        bool waitUntilStopped()
        {
            int status = 0;
            // WUNTRACED reports a stop. This is false if the child exits or is killed instead of
            // stopping.
            return waitpid (pid, &status, WUNTRACED) == pid && WIFSTOPPED (status);
        }

        void resume() { kill (pid, SIGCONT); }

        int end()
        {
            int status = 0;

            // Retries only when interrupted. Any other failure leaves status at 0, which endOf
            // reads as exit 0.
            while (waitpid (pid, &status, 0) == -1 && errno == EINTR)
            {
            }

            pid = -1;
            return endOf (status);
        }

    private:
        pid_t pid = -1;
        int input = -1, output = -1;
    };

    int runHostProcess (const std::string& part)
    {
        // Nothing is written to the host process and its input stays open until it ends, so it
        // finishes on its own.
        TestProcess process ({ TONELATCH_HOST_PROCESS_PATH, part });
        return process.end();
    }

    std::set<std::string> sharedMemoryEntries()
    {
        std::set<std::string> entries;
        // readdir gives names without the leading slash. If /dev/shm cannot be opened, the set is
        // empty.
        auto* directory = opendir ("/dev/shm");

        while (auto* entry = directory != nullptr ? readdir (directory) : nullptr)
            if (entry->d_name[0] != '.')
                entries.insert (entry->d_name);

        if (directory != nullptr)
            closedir (directory);

        return entries;
    }

    bool nameExists (const char* name)
    {
        struct stat status = {};
        // The shared memory names start with '/', so this gives the path under /dev/shm.
        return stat ((std::string ("/dev/shm") + name).c_str(), &status) == 0;
    }

    bool isHeld (const char* name)
    {
        const auto handle = shm_open (name, O_RDONLY, 0);

        if (handle == -1)
            return false;

        // A non-blocking exclusive flock fails while any other open description holds a shared or
        // exclusive lock on the object. Closing the handle drops the lock if this call took it. A
        // missing name counts as not held.
        const auto held = flock (handle, LOCK_EX | LOCK_NB) != 0;
        close (handle);
        return held;
    }

    // What a program that crashed, or never held its object, leaves under the name: 80 bytes
    // of a stale publication that nobody holds.
    void leaveUnheldObject (const char* name)
    {
        // O_EXCL makes this fail if the name already exists, which is why callers unlink first.
        // The array holds 7 followed by 79 zero bytes.
        const auto handle = shm_open (name, O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_NE (handle, -1);
        const unsigned char stale[80] = { 7 };
        EXPECT_EQ (pwrite (handle, stale, sizeof (stale), 0), (ssize_t) sizeof (stale));
        close (handle);
    }

    // name becomes the test's suffix, part is the host process's argument, and expectedEnd uses
    // endOf's encoding.
    struct FirstProcessEnd
    {
        const char* name;
        const char* part;
        int expectedEnd;
    };

    void PrintTo (const FirstProcessEnd& end, std::ostream* stream) { *stream << end.part; }

    class StalePublication : public testing::TestWithParam<FirstProcessEnd>
    {
    };
} // namespace

TEST_P (StalePublication, IsNotAdoptedByTheNextHostProcess)
{
    // The first process must start with no block from an earlier run.
    shm_unlink (blockName);

    EXPECT_EQ (runHostProcess (GetParam().part), GetParam().expectedEnd) << "the first process, which adopts the publication";
    // This starts only after the first process has been reaped, so the publication it adopted has
    // no holder.
    EXPECT_EQ (runHostProcess ("restore-and-keep"), 0) << "the second process, which must keep its restored scale";

    shm_unlink (blockName);
}

INSTANTIATE_TEST_SUITE_P (SharedStateHost, StalePublication,
                          testing::Values (FirstProcessEnd { "FirstProcessUnloadsTheModule", "adopt-then-unload", 0 },
                                           FirstProcessEnd { "FirstProcessIsKilled", "adopt-then-crash", -SIGKILL }),
                          [] (const testing::TestParamInfo<FirstProcessEnd>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
    // What is under the name, and who holds it, before the process that is killed starts.
    enum class Before
    {
        nothing,
        unheldObject,
        anotherHolder
    };

    struct KillCase
    {
        const char* name;
        Before before;
        const char* step;
        bool whileLettingGo; // killed while letting go of the block rather than while opening it
    };

    void PrintTo (const KillCase& killCase, std::ostream* stream) { *stream << killCase.name; }

    class KilledAtStep : public testing::TestWithParam<KillCase>
    {
    };

    constexpr auto stepTestName = "/TonelatchStepTest";
} // namespace

TEST_P (KilledAtStep, LeavesNothingBehindOnceEveryProcessHasEnded)
{
    const auto& killCase = GetParam();
    // The snapshot is taken after the unlink, so the final comparison ignores unrelated objects
    // and anything from earlier runs.
    shm_unlink (stepTestName);
    const auto entriesBefore = sharedMemoryEntries();

    std::unique_ptr<TestProcess> other;

    if (killCase.before == Before::unheldObject)
        leaveUnheldObject (stepTestName);

    if (killCase.before == Before::anotherHolder)
    {
        // Waiting for 'c' ensures this process created and holds the block before the killed one
        // tries to open it.
        other = std::make_unique<TestProcess> (std::vector<std::string> { TONELATCH_STEP_PROCESS_PATH, stepTestName });
        ASSERT_EQ (other->readLetter(), 'c');
    }

    {
        TestProcess killed ({ TONELATCH_STEP_PROCESS_PATH, stepTestName, killCase.step, "kill" });

        // Waiting for the opening letter shows the process has the block. Closing its input then
        // sends it into letting go, where the release steps lie.
        if (killCase.whileLettingGo)
        {
            const auto opening = killed.readLetter();
            EXPECT_TRUE (opening == 'c' || opening == 'o') << "opening: " << opening;
            killed.leave();
        }

        // The step process raises SIGKILL at the step. A plain exit means the step was never
        // reached.
        ASSERT_EQ (killed.end(), -SIGKILL) << "the process never reached " << killCase.step;
    }

    if (other != nullptr)
    {
        other->leave();
        EXPECT_EQ (other->end(), 0);
    }

    // Every process has ended. At most the name itself is left, held by nobody...
    auto left = sharedMemoryEntries();
    for (const auto& entry : entriesBefore)
        left.erase (entry);

    // The +1 drops the leading '/' to match readdir's names.
    left.erase (stepTestName + 1);
    EXPECT_TRUE (left.empty()) << "left behind: " << testing::PrintToString (left);
    EXPECT_FALSE (isHeld (stepTestName));

    // ...and the next process replaces it with a fresh block, which goes when it leaves.
    TestProcess next ({ TONELATCH_STEP_PROCESS_PATH, stepTestName });
    // 'c' shows the leftover name was replaced with a fresh block, not opened.
    EXPECT_EQ (next.readLetter(), 'c');
    next.leave();
    EXPECT_EQ (next.end(), 0);
    // Once the fresh block's only holder leaves, /dev/shm matches the snapshot, so the name is
    // gone too.
    EXPECT_EQ (sharedMemoryEntries(), entriesBefore);

    shm_unlink (stepTestName);
}

INSTANTIATE_TEST_SUITE_P (
    SharedStateHost,
    KilledAtStep,
    testing::Values (KillCase { "CreatorWithNothingMade", Before::nothing, "create-made", false },
                     KillCase { "CreatorWithItWritten", Before::nothing, "create-written", false },
                     KillCase { "CreatorHoldingItUnnamed", Before::nothing, "create-held", false },
                     KillCase { "CreatorJustAfterNamingIt", Before::nothing, "create-linked", false },
                     KillCase { "OpenerOfAnUnheldObject", Before::unheldObject, "open-opened", false },
                     KillCase { "OpenerFindingItUnheld", Before::unheldObject, "open-found-unheld", false },
                     KillCase { "OpenerThatRemovedIt", Before::unheldObject, "open-removed-unheld", false },
                     KillCase { "OpenerNamingItsReplacement", Before::unheldObject, "create-linked", false },
                     KillCase { "OpenerOfAHeldBlock", Before::anotherHolder, "open-opened", false },
                     KillCase { "OpenerJustHoldingIt", Before::anotherHolder, "open-held", false },
                     KillCase { "LastHolderTakingTheExclusiveLock", Before::nothing, "release-last", true },
                     KillCase { "LastHolderThatRemovedTheName", Before::nothing, "release-removed", true }),
    [] (const testing::TestParamInfo<KillCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
    struct PauseCase
    {
        const char* name;
        const char* step; // where the holder is paused, holding the block's exclusive lock
        Before before;
        int pauseMilliseconds;
    };

    void PrintTo (const PauseCase& pauseCase, std::ostream* stream) { *stream << pauseCase.name; }

    class PausedHolder : public testing::TestWithParam<PauseCase>
    {
    };
} // namespace

TEST_P (PausedHolder, DoesNotDelayAHostsFirstProcessCall)
{
    const auto& pauseCase = GetParam();
    shm_unlink (blockName);

    std::unique_ptr<TestProcess> holder;

    // Against an unheld object, the holder stops while opening, before it writes its letter, so
    // nothing is read yet.
    if (pauseCase.before == Before::unheldObject)
    {
        leaveUnheldObject (blockName);
        holder = std::make_unique<TestProcess> (std::vector<std::string> { TONELATCH_STEP_PROCESS_PATH, blockName, pauseCase.step, "stop" });
    }
    else
    {
        // Otherwise the holder creates the block ('c') and is told to leave. It then stops while
        // letting go, at the release step.
        holder = std::make_unique<TestProcess> (std::vector<std::string> { TONELATCH_STEP_PROCESS_PATH, blockName, pauseCase.step, "stop" });
        ASSERT_EQ (holder->readLetter(), 'c');
        holder->leave();
    }

    ASSERT_TRUE (holder->waitUntilStopped()) << "the holder never reached " << pauseCase.step;

    // "loaded" marks the host as started. The pause then lasts the case's time after that point
    // before the holder is continued.
    TestProcess host ({ TONELATCH_HOST_PROCESS_PATH, "first-process" });
    ASSERT_EQ (host.readLine(), "loaded");
    std::this_thread::sleep_for (std::chrono::milliseconds (pauseCase.pauseMilliseconds));
    holder->resume();

    double setUp = -1.0, firstProcess = -1.0;
    const auto figures = host.readLine();
    // Both figures must parse. Otherwise they stay at -1 and the later checks fail as well.
    EXPECT_EQ (std::sscanf (figures.c_str(), "set-up %lf first-process %lf", &setUp, &firstProcess), 2) << figures;
    EXPECT_EQ (host.end(), 0);

    if (pauseCase.before == Before::unheldObject)
    {
        // Once continued, the opener finishes opening and writes its letter. Any letter is
        // accepted, and an end of file without one is not.
        EXPECT_NE (holder->readLetter(), 0);
        holder->leave();
    }

    EXPECT_EQ (holder->end(), 0);

    std::printf ("holder paused %d ms at %s: set-up %.1f ms, first process %.3f ms\n", pauseCase.pauseMilliseconds,
                 pauseCase.step, setUp, firstProcess);
    RecordProperty ("setUpMilliseconds", std::to_string (setUp));
    RecordProperty ("firstProcessMilliseconds", std::to_string (firstProcess));

    // The process call never waits for the paused holder; a tenth of the pause is far more than
    // a first block takes.
    EXPECT_GE (firstProcess, 0.0);
    // For a 500 ms pause the first process call must take under 50 ms; for 2000 ms, under 200 ms.
    EXPECT_LT (firstProcess, pauseCase.pauseMilliseconds / 10.0);

    // Both the host and the holder have ended, so neither may leave the name behind.
    EXPECT_FALSE (nameExists (blockName));
}

INSTANTIATE_TEST_SUITE_P (
    SharedStateHost,
    PausedHolder,
    testing::Values (PauseCase { "LastHolderLettingGoForHalfASecond", "release-last", Before::nothing, 500 },
                     PauseCase { "LastHolderLettingGoForTwoSeconds", "release-last", Before::nothing, 2000 },
                     PauseCase { "OpenerReplacingAnUnheldObjectForHalfASecond", "open-found-unheld", Before::unheldObject, 500 },
                     PauseCase { "OpenerReplacingAnUnheldObjectForTwoSeconds", "open-found-unheld", Before::unheldObject, 2000 }),
    [] (const testing::TestParamInfo<PauseCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
    struct ChildEnd
    {
        const char* name;
        const char* part;
    };

    void PrintTo (const ChildEnd& childEnd, std::ostream* stream) { *stream << childEnd.part; }

    class ForkedChild : public testing::TestWithParam<ChildEnd>
    {
    };
} // namespace

TEST_P (ForkedChild, LeavesTheParentsBlockHoldAndAdoptionAlone)
{
    shm_unlink (blockName);
    // The forking and the checks of the parent's block run inside the host process. Here only its
    // exit status and the name it leaves are checked.
    EXPECT_EQ (runHostProcess (GetParam().part), 0);
    EXPECT_FALSE (nameExists (blockName));
    shm_unlink (blockName);
}

INSTANTIATE_TEST_SUITE_P (SharedStateHost, ForkedChild,
                          testing::Values (ChildEnd { "ChildExits", "fork-then-exit" },
                                           ChildEnd { "ChildOutlivesTheParentsUnloading", "fork-then-outlive" }),
                          [] (const testing::TestParamInfo<ChildEnd>& testInfo) { return std::string (testInfo.param.name); });

TEST (SharedStateHost, ExitWhileTheAudioThreadProcessesDoesNotCrash)
{
    constexpr int runs = 20;
    int crashes = 0;

    // Runs 20 times, because an exit that races the audio thread may crash only in some of them.
    // Crashes are counted, not asserted one by one, so every run still happens.
    for (int run = 0; run < runs; ++run)
    {
        shm_unlink (blockName);
        const auto end = runHostProcess ("exit-while-processing");
        // A positive status means the host's own checks failed. A negative one is a signal,
        // counted below as a crash.
        EXPECT_TRUE (end == 0 || end < 0) << "run " << run << " failed its checks: " << end;
        crashes += end < 0 ? 1 : 0;
    }

    EXPECT_EQ (crashes, 0) << "of " << runs << " runs";
    // Only the last run's leftover is checked, because every run unlinks the name before it
    // starts.
    EXPECT_FALSE (nameExists (blockName)) << "the last holder's exit did not remove the name";
    shm_unlink (blockName);
}
