#pragma once
// Kernel lock of the platform: a re-entrant critical section that spins a little before it sleeps.
#include <cstdint>

namespace norix::platform {

class CriticalSection {
public:
    // spinCount: how many times a contended enter spins before it blocks.
    explicit CriticalSection(uint32_t spinCount = 0);
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // [any thread] Blocks until the calling thread holds the section; re-entrant.
    void enter();
    // [any thread] Takes the section when free or already held by this thread; never waits.
    bool tryEnter();
    // [any thread] Leaves one level of ownership taken by enter or tryEnter.
    void leave();

private:
    // Storage for the native object (CRITICAL_SECTION or pthread_mutex_t); no OS header leaks out.
    alignas(16) unsigned char native_[64];
    uint32_t spinCount_;
};

} // namespace norix::platform
