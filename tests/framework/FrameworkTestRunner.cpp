// Runs the framework's own unit tests for the modules we patch (core, events, data structures,
// audio basics), compiled into them from the patched sources. A patch that breaks the framework
// is caught by the framework's own tests. Exits with 1 on any failure.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

namespace
{
    // A fixed seed keeps the tests that draw random values the same from run to run.
    constexpr juce::int64 randomSeed = 0x546f6e65;

    struct SkippedTest
    {
        const char* name;
        const char* reason;
    };

    // Tests that cannot pass when run as root, as CI runs them: root ignores file permissions.
    const SkippedTest skippedWhenRoot[] {
        { "Files", "expects a file made read-only to have no write access" },
    };

    bool isSkipped (const juce::UnitTest& test)
    {
        if (geteuid() != 0)
            return false;

        for (const auto& skipped : skippedWhenRoot)
        {
            if (test.getName() == skipped.name)
            {
                std::printf ("Skipped (running as root): %s: %s\n", skipped.name, skipped.reason);
                return true;
            }
        }

        return false;
    }
}

int main()
{
    // As in the framework's own test application, this thread is the message thread.
    juce::MessageManager::getInstance();

    juce::Array<juce::UnitTest*> tests;

    for (auto* test : juce::UnitTest::getAllTests())
        if (! isSkipped (*test))
            tests.add (test);

    if (tests.isEmpty())
    {
        std::printf ("No tests compiled in: the framework must be built with JUCE_UNIT_TESTS=1\n");
        return 1;
    }

    juce::UnitTestRunner runner;
    runner.setAssertOnFailure (false);
    runner.runTests (tests, randomSeed);

    int passes = 0, failures = 0;

    for (int i = 0; i < runner.getNumResults(); ++i)
    {
        const auto* result = runner.getResult (i);
        passes += result->passes;
        failures += result->failures;
    }

    std::printf ("%d tests, %d groups: %d expectations passed, %d failed\n", tests.size(), runner.getNumResults(), passes, failures);

    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return failures == 0 ? 0 : 1;
}
