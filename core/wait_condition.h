#pragma once
// WaitCondition: a condition variable built from two semaphores and a critical section, so it runs
// on nothing but the platform's kernel services.
//
// 1. A waiter passes the gate (closed while a wake-up is being handed out), counts itself blocked,
//    releases its lock and sleeps on the queue semaphore.
// 2. notify closes the gate, moves one (or every) blocked waiter to "to unblock" and posts the
//    queue once. Each woken waiter passes the wake-up on (posts the queue again) until the last
//    one, which reopens the gate. Late notifies during a chain only raise its length.
// 3. A waiter whose time ran out without a signal counts itself gone; the next notify subtracts
//    the gone from the blocked before it signals, so a notify with nobody waiting changes nothing.
#include "core/lazy_mutex.h"
#include "platform/critical_section.h"
#include "platform/semaphore.h"

#include <atomic>
#include <cstdint>

namespace norix {

class WaitCondition {
public:
    static constexpr uint32_t noTimeout = 0xFFFFFFFFu;

    WaitCondition();
    WaitCondition(const WaitCondition&) = delete;
    WaitCondition& operator=(const WaitCondition&) = delete;

    // [any thread] The caller holds lock (once); it is released while waiting and held again on
    // return. Returns false when the time ran out without a notify. Like any condition variable it
    // may wake without a matching notify: callers re-check their predicate in a loop.
    bool wait(LazyMutex& lock, uint32_t timeoutMs = noTimeout);
    // [any thread] Wakes one waiter, or all of them; nothing when nobody waits.
    void notify(bool all);
    void notifyOne() { notify(false); }
    void notifyAll() { notify(true); }

private:
    void waitOnQueue(bool& signalled, uint32_t timeoutMs);

    platform::Semaphore gate_;  // binary: count 1 when open
    platform::Semaphore queue_; // where waiters sleep
    platform::CriticalSection counters_;
    // Read by notify while a waiter may be entering through the gate, hence atomic.
    std::atomic<int32_t> waitersGone_{0};
    std::atomic<int32_t> waitersBlocked_{0};
    std::atomic<int32_t> waitersToUnblock_{0};
};

} // namespace norix
