#pragma once
// Threads of the platform: created suspended with a chosen stack size, resumed, joined; and the
// calling thread's identity.
#include <cstddef>
#include <cstdint>

namespace norix::platform {

// [any thread] A number that tells the calling thread from every other running thread. Never
// allocates, locks or enters the kernel, so the audio thread may ask it.
uint64_t currentThreadNumber();

using ThreadFunction = void (*)(void* argument);

class Thread {
public:
    // Creates a suspended thread that will run function(argument) once resumed.
    // stackSize 0 takes the platform default. valid() tells whether the thread exists.
    Thread(ThreadFunction function, void* argument, size_t stackSize);
    // Joins the thread when it was resumed and not yet joined; a never-resumed thread is released unrun.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool valid() const { return native_ != nullptr; }
    // Lets the thread run. Calling it twice has no further effect.
    void resume();
    // Waits until the thread function returned.
    void join();

    struct Native; // the platform's thread record

private:
    Native* native_;
};

} // namespace norix::platform
