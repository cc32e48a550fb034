#include "tests/testkit/lock_trap.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__) && !defined(__SANITIZE_THREAD__)
#define TRAP_INTERPOSES_MUTEXES 1
#include <atomic>

#include <dlfcn.h>
#include <pthread.h>
#endif

namespace {

thread_local int armedDepth = 0;
thread_local size_t seenLocks = 0;

[[maybe_unused]] inline void noteLock()
{
    if (armedDepth > 0)
        ++seenLocks;
}

} // namespace

#if TRAP_INTERPOSES_MUTEXES
// The test binary's definitions come first in every lookup, the loaded plug-in libraries' too (the
// build exports them from each test program); each forwards to the next definition, the C
// library's (or a sanitizer's, which forwards in turn), found on first use: a mutex may be taken
// before any static constructor of this file has run.
namespace {

using MutexCall = int (*)(pthread_mutex_t*);

MutexCall next(std::atomic<MutexCall>& found, const char* name)
{
    MutexCall call = found.load(std::memory_order_acquire);
    if (!call) {
        call = reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, name));
        found.store(call, std::memory_order_release);
    }
    return call;
}

std::atomic<MutexCall> nextLock{nullptr}, nextTryLock{nullptr};

} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    noteLock();
    return next(nextLock, "pthread_mutex_lock")(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    noteLock();
    return next(nextTryLock, "pthread_mutex_trylock")(mutex);
}
#endif

namespace testkit {

LockTrap::LockTrap() : countAtStart_(seenLocks)
{
    ++armedDepth;
}

LockTrap::~LockTrap()
{
    --armedDepth;
    EXPECT_EQ(seenLocks - countAtStart_, 0u) << "mutexes taken inside a LockTrap scope";
}

size_t LockTrap::locks() const
{
    return seenLocks - countAtStart_;
}

bool trapSeesLocks()
{
#if TRAP_INTERPOSES_MUTEXES
    return true;
#else
    return false;
#endif
}

} // namespace testkit
