/*
 * Runs the Google Test suite inside JUCE's GUI initialiser. When built to reach the shared-state
 * block, it first tries to give the process a /dev/shm of its own, and if that fails it registers
 * an environment whose setup skips every test.
 */
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if TONELATCH_REACHES_SHARED_BLOCK
    #include "PrivateSharedMemory.h"
#endif

#if TONELATCH_REACHES_SHARED_BLOCK
namespace
{
    class SkipEverything : public testing::Environment
    {
    public:
        void SetUp() override
        {
            GTEST_SKIP() << "these tests reach the shared-state block by its real name and need a /dev/shm of "
                            "their own: run them as root or through scripts/test.sh";
        }
    };
}
#endif

int main (int argc, char** argv)
{
   #if TONELATCH_REACHES_SHARED_BLOCK
    // Comes before InitGoogleTest and the JUCE initialiser, while the process still has a single
    // thread.
    const auto mayReachTheBlock = PrivateSharedMemory::enter();
   #endif

    testing::InitGoogleTest (&argc, argv);

   #if TONELATCH_REACHES_SHARED_BLOCK
    if (! mayReachTheBlock)
        testing::AddGlobalTestEnvironment (new SkipEverything);
   #endif

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
