#pragma once
// Test-only allocation trap: while an AllocationTrap lives, every heap allocation made by the
// thread that armed it (operator new in every form, and malloc/calloc/realloc where the platform
// lets a test binary see them) is counted, and the trap fails the current test on destruction.
#include <cstddef>

namespace testkit {

class AllocationTrap {
public:
    AllocationTrap();
    ~AllocationTrap();
    AllocationTrap(const AllocationTrap&) = delete;
    AllocationTrap& operator=(const AllocationTrap&) = delete;

    // Allocations seen so far inside this scope.
    size_t allocations() const;
    // Stops counting and forgets what was seen (for tests that expect allocations).
    void disarm();

private:
    size_t countAtStart_;
    bool armed_ = true;
};

// True when malloc itself is observed (not only operator new) on this build.
bool trapSeesMalloc();

// Test-only failure injection: while a MallocFailure lives, malloc, calloc and realloc called by
// the thread that made it return null (operator new is not affected). Works only where the test
// binary interposes malloc (see mallocFailureInjectable); elsewhere it does nothing.
class MallocFailure {
public:
    MallocFailure();
    ~MallocFailure();
    MallocFailure(const MallocFailure&) = delete;
    MallocFailure& operator=(const MallocFailure&) = delete;
};

bool mallocFailureInjectable();

} // namespace testkit
