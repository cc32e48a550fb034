#pragma once
// Runs work on a thread of its own, as a host's audio thread, under the allocation and lock traps,
// and returns what it allocated and locked there.
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/lock_trap.h"

#include <cstddef>
#include <thread>

namespace testkit {

struct AudioThreadUse {
    size_t allocations = 0;
    size_t locks = 0;
};

template <typename Work>
AudioThreadUse runOnAudioThread(Work&& work)
{
    AudioThreadUse use;
    std::thread audio([&] {
        AllocationTrap allocationTrap;
        LockTrap lockTrap;
        work();
        use.allocations = allocationTrap.allocations();
        use.locks = lockTrap.locks();
    });
    audio.join();
    return use;
}

} // namespace testkit
