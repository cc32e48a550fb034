#pragma once
// Counting semaphore of the platform.
#include <cstdint>

namespace norix::platform {

class Semaphore {
public:
    explicit Semaphore(uint32_t initialCount = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // [any thread] Adds count to the semaphore, waking as many waiters.
    void post(uint32_t count = 1);
    // [any thread] Blocks until the count is positive, then takes one.
    void wait();
    // [any thread] Takes one when available; never blocks.
    bool tryWait();
    // [any thread] Blocks at most about the given time for a count; false when it expired.
    bool waitFor(uint32_t milliseconds);

private:
    void* native_;
};

} // namespace norix::platform
