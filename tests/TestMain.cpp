#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if TONELATCH_REACHES_SHARED_BLOCK
    #include "PrivateSharedMemory.h"
#endif

int main (int argc, char** argv)
{
   #if TONELATCH_REACHES_SHARED_BLOCK
    PrivateSharedMemory::enter();
   #endif

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
