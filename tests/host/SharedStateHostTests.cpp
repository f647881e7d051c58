// The shared-state block between host processes that load the built bundle: a publication that
// a plain writer left in the block goes with the last process that held it, so the next process
// keeps what its host restored. Each process is SharedStateHostProcess, run to its end.

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace
{
    // How the process ended: its exit status, or minus the signal that ended it.
    int runHostProcess (const std::string& part)
    {
        std::string program = TONELATCH_HOST_PROCESS_PATH;
        char* arguments[] = { program.data(), const_cast<char*> (part.c_str()), nullptr };
        pid_t pid = -1;

        if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
            return 127;

        int status = 0;
        waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
    }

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
    shm_unlink ("/TonariumSharedState");

    EXPECT_EQ (runHostProcess (GetParam().part), GetParam().expectedEnd) << "the first process, which adopts the publication";
    EXPECT_EQ (runHostProcess ("restore-and-keep"), 0) << "the second process, which must keep its restored scale";

    shm_unlink ("/TonariumSharedState");
}

INSTANTIATE_TEST_SUITE_P (SharedStateHost, StalePublication,
                          testing::Values (FirstProcessEnd { "FirstProcessUnloadsTheModule", "adopt-then-unload", 0 },
                                           FirstProcessEnd { "FirstProcessIsKilled", "adopt-then-crash", -SIGKILL }),
                          [] (const testing::TestParamInfo<FirstProcessEnd>& testInfo) { return std::string (testInfo.param.name); });
