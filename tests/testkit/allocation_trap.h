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

// While an AllocationFailure lives, every heap allocation of the thread that made it fails (malloc
// and realloc return null, operator new throws std::bad_alloc), where allocationsCanBeMadeToFail().
class AllocationFailure {
public:
    AllocationFailure();
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

// While a SingleAllocationFailure lives, the thread that made it sees `allocationsBefore` heap
// allocations succeed and the next one fail, then all succeed again. Walking allocationsBefore up
// from 0 until happened() stays false fails each allocation of a call in turn.
class SingleAllocationFailure {
public:
    explicit SingleAllocationFailure(size_t allocationsBefore);
    ~SingleAllocationFailure();
    SingleAllocationFailure(const SingleAllocationFailure&) = delete;
    SingleAllocationFailure& operator=(const SingleAllocationFailure&) = delete;

    // Whether the failing allocation was reached.
    bool happened() const;
};

// True where the test binary can make malloc fail (glibc builds, natively or under the address
// sanitizer).
bool allocationsCanBeMadeToFail();

// True when malloc itself is observed (not only operator new) on this build.
bool trapSeesMalloc();

} // namespace testkit
