#pragma once
// Test-only lock trap: while a LockTrap lives, every mutex the thread that armed it takes
// (pthread_mutex_lock and pthread_mutex_trylock, which the platform's critical sections and the
// standard mutexes use, in the test binary and in the libraries it loads) is counted, and the trap
// fails the current test on destruction when there was one. Where the test binary can't see the
// calls (Windows, ThreadSanitizer, which owns them), nothing is counted: see trapSeesLocks.
#include <cstddef>

namespace testkit {

class LockTrap {
public:
    LockTrap();
    ~LockTrap();
    LockTrap(const LockTrap&) = delete;
    LockTrap& operator=(const LockTrap&) = delete;

    // Mutexes taken (or tried) so far inside this scope.
    size_t locks() const;

private:
    size_t countAtStart_;
};

// True when this build counts the calls.
bool trapSeesLocks();

} // namespace testkit
