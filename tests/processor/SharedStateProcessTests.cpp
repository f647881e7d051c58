// The shared-state block between processes: several processes opening it at once, and holders
// that leave, stay or are killed. Every process here is a fork of the test, on a name of its own.

#include "SharedStateTestTools.h"

#include <csignal>
#include <new>
#include <pthread.h>
#include <sys/wait.h>

namespace
{
    using namespace SharedStateTestTools;

    constexpr int maxRacers = 8;

    // What the racing processes see, in memory shared with the test. The barriers let them
    // start each round together, hold the block together where the case asks, and wait while
    // the test looks at the round.
    struct RaceBoard
    {
        pthread_barrier_t start, allOpened, finished;

        struct Sighting
        {
            bool hasBlock, createdNew;
            BlockBytes bytes;
        } seen[maxRacers];

        explicit RaceBoard (int processes)
        {
            pthread_barrierattr_t shared;
            pthread_barrierattr_init (&shared);
            pthread_barrierattr_setpshared (&shared, PTHREAD_PROCESS_SHARED);
            pthread_barrier_init (&start, &shared, (unsigned) processes + 1);
            pthread_barrier_init (&allOpened, &shared, (unsigned) processes);
            pthread_barrier_init (&finished, &shared, (unsigned) processes + 1);
            pthread_barrierattr_destroy (&shared);
        }

        ~RaceBoard()
        {
            pthread_barrier_destroy (&start);
            pthread_barrier_destroy (&allOpened);
            pthread_barrier_destroy (&finished);
        }
    };

    template <typename Body>
    pid_t fork (Body&& body)
    {
        const auto pid = ::fork();

        if (pid == 0)
        {
            body();
            _exit (0);
        }

        return pid;
    }

    // How the process ended: its exit status, or minus the signal that ended it.
    int waitFor (pid_t pid)
    {
        int status = 0;

        while (waitpid (pid, &status, 0) == -1 && errno == EINTR)
        {
        }

        return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
    }

    struct RaceCase
    {
        const char* name;
        int processes;
        int rounds;
        // Each racer keeps the block until every racer has opened it; otherwise it lets go at
        // once, so openers also meet holders that are leaving and names being removed.
        bool holdUntilAllOpened;
    };

    void PrintTo (const RaceCase& testCase, std::ostream* stream) { *stream << testCase.name; }

    class OpeningRace : public testing::TestWithParam<RaceCase>
    {
    };

    // A process that holds the block until the test tells it to leave, or kills it.
    class HolderProcess
    {
    public:
        explicit HolderProcess (const char* name)
        {
            int toHolder[2], fromHolder[2];
            EXPECT_EQ (pipe (toHolder), 0);
            EXPECT_EQ (pipe (fromHolder), 0);

            pid = fork ([&]
                        {
                            SharedStateMapping mapping;
                            openSharedState (mapping, name);
                            const char seen = mapping.view == nullptr ? 'n' : mapping.createdNew ? 'c' : 'o';
                            (void) ! write (fromHolder[1], &seen, 1);

                            char command;
                            (void) ! read (toHolder[0], &command, 1);
                            closeSharedState (mapping);
                        });

            close (toHolder[0]);
            close (fromHolder[1]);
            commands = toHolder[1];

            char seen = 0;
            EXPECT_EQ (read (fromHolder[0], &seen, 1), 1);
            close (fromHolder[0]);
            hasBlock = seen == 'c' || seen == 'o';
            createdNew = seen == 'c';
        }

        ~HolderProcess()
        {
            if (pid > 0)
                leave();

            close (commands);
        }

        void leave()
        {
            const char command = 'q';
            EXPECT_EQ (write (commands, &command, 1), 1);
            EXPECT_EQ (waitFor (pid), 0);
            pid = -1;
        }

        void kill()
        {
            ::kill (pid, SIGKILL);
            EXPECT_EQ (waitFor (pid), -SIGKILL);
            pid = -1;
        }

        bool hasBlock = false, createdNew = false;

    private:
        pid_t pid = -1;
        int commands = -1;
    };

    // Writes a publication through a mapping that holds nothing, as a plain writer would.
    void publishPlainly (const char* name, std::uint64_t stamp)
    {
        const auto handle = shm_open (name, O_RDWR, 0);
        ASSERT_NE (handle, -1);
        auto* address = mmap (nullptr, sizeof (SharedStateBlock), PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
        close (handle);
        ASSERT_NE (address, MAP_FAILED);

        auto* block = static_cast<SharedStateBlock*> (address);
        block->scaleRoot = 2;
        block->scaleClass = 1;
        block->changeStamp = stamp;
        munmap (address, sizeof (SharedStateBlock));
    }

} // namespace

TEST_P (OpeningRace, EveryProcessGetsTheCompleteBlockAndOneCreatesIt)
{
    const auto& race = GetParam();
    ASSERT_LE (race.processes, maxRacers);

    auto* memory = mmap (nullptr, sizeof (RaceBoard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (memory, MAP_FAILED);

    ScopedObjectName name;
    auto* const board = new (memory) RaceBoard (race.processes);
    std::vector<pid_t> racers;

    // The same processes race in every round, on the same name: each round starts after every
    // holder of the last has left, so each round must find no block and make a fresh one.
    for (int i = 0; i < race.processes; ++i)
        racers.push_back (fork ([&, i]
                                {
                                    for (int round = 0; round < race.rounds; ++round)
                                    {
                                        pthread_barrier_wait (&board->start);

                                        SharedStateMapping mapping;
                                        openSharedState (mapping, name.get());
                                        auto& seen = board->seen[i];
                                        seen.hasBlock = mapping.view != nullptr;
                                        seen.createdNew = mapping.createdNew;
                                        seen.bytes = seen.hasBlock ? bytesOf (mapping.view) : BlockBytes {};

                                        if (race.holdUntilAllOpened)
                                            pthread_barrier_wait (&board->allOpened);

                                        closeSharedState (mapping);
                                        pthread_barrier_wait (&board->finished);
                                    }
                                }));

    int withoutBlock = 0, otherContents = 0, roundsWithoutOneCreator = 0, namesLeftBehind = 0, failedProcesses = 0;

    for (int round = 0; round < race.rounds; ++round)
    {
        pthread_barrier_wait (&board->start);
        pthread_barrier_wait (&board->finished);

        int creators = 0;

        for (int i = 0; i < race.processes; ++i)
        {
            const auto& seen = board->seen[i];
            withoutBlock += seen.hasBlock ? 0 : 1;
            otherContents += seen.hasBlock && seen.bytes != initialContents() ? 1 : 0;
            creators += seen.createdNew ? 1 : 0;
        }

        // Racers that let go at once may leave before a later one opens, who then makes the
        // next fresh block; racers that hold together share exactly one.
        const auto oneCreator = race.holdUntilAllOpened ? creators == 1 : creators >= 1;
        roundsWithoutOneCreator += oneCreator ? 0 : 1;
        namesLeftBehind += nameExists (name.get()) ? 1 : 0;
    }

    for (auto pid : racers)
        failedProcesses += waitFor (pid) != 0 ? 1 : 0;

    board->~RaceBoard();
    munmap (memory, sizeof (RaceBoard));

    EXPECT_EQ (failedProcesses, 0);
    EXPECT_EQ (withoutBlock, 0) << "processes that got no block";
    EXPECT_EQ (otherContents, 0) << "processes that saw other than the initial contents";
    EXPECT_EQ (roundsWithoutOneCreator, 0) << "rounds without the expected creator";
    EXPECT_EQ (namesLeftBehind, 0) << "rounds after which the block outlived its holders";
}

INSTANTIATE_TEST_SUITE_P (SharedStateProcesses, OpeningRace,
                          testing::Values (RaceCase { "FourHoldingTogether", 4, 3000, true },
                                           RaceCase { "FourLeavingAtOnce", 4, 3000, false },
                                           RaceCase { "EightHoldingTogether", 8, 1000, true }),
                          [] (const testing::TestParamInfo<RaceCase>& testInfo) { return std::string (testInfo.param.name); });

struct Departure
{
    const char* name;
    bool killed;
};

class LastHolderDeparture : public testing::TestWithParam<Departure>
{
};

TEST_P (LastHolderDeparture, TakesThePublicationWithIt)
{
    ScopedObjectName name;

    {
        HolderProcess holder (name.get());
        ASSERT_TRUE (holder.hasBlock);
        EXPECT_TRUE (holder.createdNew);
        publishPlainly (name.get(), 7);

        if (GetParam().killed)
            holder.kill();
        else
            holder.leave();
    }

    // A killed holder runs no release; the object it leaves behind is held by nobody.
    EXPECT_EQ (nameExists (name.get()), GetParam().killed);

    const auto next = openAndLetGo (name.get());
    EXPECT_TRUE (next.hasBlock && next.createdNew);
    EXPECT_EQ (next.bytes, initialContents());
    EXPECT_FALSE (nameExists (name.get()));
}

INSTANTIATE_TEST_SUITE_P (SharedStateProcesses, LastHolderDeparture,
                          testing::Values (Departure { "Leaving", false }, Departure { "KilledWithSigkill", true }),
                          [] (const testing::TestParamInfo<Departure>& testInfo) { return std::string (testInfo.param.name); });

TEST (SharedStateProcesses, BlockStaysWhileOneHolderRemains)
{
    ScopedObjectName name;
    HolderProcess staying (name.get());
    ASSERT_TRUE (staying.hasBlock);
    EXPECT_TRUE (staying.createdNew);

    {
        HolderProcess leaving (name.get()), killed (name.get());
        EXPECT_TRUE (leaving.hasBlock && killed.hasBlock);
        EXPECT_FALSE (leaving.createdNew || killed.createdNew);
        publishPlainly (name.get(), 7);
        leaving.leave();
        killed.kill();
    }

    const auto whileStaying = openAndLetGo (name.get());
    EXPECT_TRUE (whileStaying.hasBlock);
    EXPECT_FALSE (whileStaying.createdNew);
    EXPECT_EQ (blockFromBytes (whileStaying.bytes).changeStamp, 7u);

    staying.leave();
    EXPECT_FALSE (nameExists (name.get()));
    const auto afterwards = openAndLetGo (name.get());
    EXPECT_TRUE (afterwards.hasBlock && afterwards.createdNew);
    EXPECT_EQ (afterwards.bytes, initialContents());
}

TEST (SharedStateProcesses, ForkedChildThatLetsGoLeavesTheParentsHold)
{
    ScopedObjectName name;
    SharedStateMapping mapping;
    openSharedState (mapping, name.get());
    ASSERT_NE (mapping.view, nullptr);
    ASSERT_TRUE (mapping.createdNew);

    // The child shares the parent's descriptor, and with it the parent's lock.
    const auto child = fork ([&] { closeSharedState (mapping); });
    EXPECT_EQ (waitFor (child), 0);

    EXPECT_TRUE (nameExists (name.get()));
    const auto other = shm_open (name.get(), O_RDONLY, 0);
    ASSERT_NE (other, -1);
    EXPECT_NE (flock (other, LOCK_EX | LOCK_NB), 0) << "nobody holds the block any more";
    close (other);

    closeSharedState (mapping);
    EXPECT_FALSE (nameExists (name.get()));
}
