#pragma once

#include <ostream>

// Counts what a thread asks of the system while it plays the audio thread: trips to the heap and
// locks taken. A test binary that compiles AudioThreadCalls.cpp replaces the global operator new,
// malloc, calloc and realloc (JUCE's containers go to malloc directly) and the pthread lock and
// semaphore calls with counting ones. Only the thread inside countDuring is counted.
namespace AudioThreadCalls
{
    struct Counts
    {
        long operatorNew = 0, mallocFamily = 0, locks = 0;
        int blocks = 0;

        long heap() const { return operatorNew + mallocFamily; }
        Counts& operator+= (const Counts& other);
    };

    std::ostream& operator<< (std::ostream& os, const Counts& counts);

    // False where a sanitizer owns the allocator and the locks, and nothing is counted.
    bool isCounting();

    // Starts and stops counting the calling thread; stop returns what it did since start, as one block.
    void start();
    Counts stop();

    template <typename Function>
    Counts countDuring (Function&& function)
    {
        start();
        function();
        return stop();
    }
}
