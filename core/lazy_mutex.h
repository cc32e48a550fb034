#pragma once
// LazyMutex: a re-entrant critical section (spin count 40) created on first use and published by
// compare-and-swap, so a race between creators leaves exactly one winner and no leak.
#include "platform/critical_section.h"

#include <atomic>

namespace norix {

class LazyMutex {
public:
    LazyMutex() = default;
    ~LazyMutex() { destroy(); }
    LazyMutex(const LazyMutex&) = delete;
    LazyMutex& operator=(const LazyMutex&) = delete;

    // [any thread, lock-free] Creates the section if none is installed yet. Raises OutOfMemoryError.
    void ensureCreated();
    // [any thread] Re-entrant; creates the section when needed.
    void lock();
    // [any thread] Returns false at once when another thread holds the lock.
    bool tryLock();
    void unlock();
    // Frees the section. No other thread may use the lock any more.
    void destroy();

    bool isCreated() const { return section_.load(std::memory_order_acquire) != nullptr; }

private:
    platform::CriticalSection& section();

    std::atomic<platform::CriticalSection*> section_{nullptr};
};

// Scoped ownership of a LazyMutex.
class LazyMutexLock {
public:
    explicit LazyMutexLock(LazyMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~LazyMutexLock() { mutex_.unlock(); }
    LazyMutexLock(const LazyMutexLock&) = delete;
    LazyMutexLock& operator=(const LazyMutexLock&) = delete;

private:
    LazyMutex& mutex_;
};

} // namespace norix
