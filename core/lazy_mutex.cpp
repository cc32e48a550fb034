/*
 * Implements LazyMutex: the first lock or tryLock allocates the critical section and installs it
 * by compare-and-swap; destroy takes it out again and frees it.
 */
#include "core/lazy_mutex.h"

#include "core/errors.h"

#include <new>

namespace norix {

static constexpr uint32_t lockSpinCount = 40;

void LazyMutex::ensureCreated()
{
    if (section_.load(std::memory_order_acquire))
        return;
    auto* created = new (std::nothrow) platform::CriticalSection(lockSpinCount);
    if (!created)
        raiseOutOfMemory();
    platform::CriticalSection* expected = nullptr;
    // A losing thread frees its own section; section() reloads the pointer, so every thread uses
    // the winner's.
    if (!section_.compare_exchange_strong(expected, created, std::memory_order_acq_rel))
        delete created; // another thread installed its section first
}

platform::CriticalSection& LazyMutex::section()
{
    ensureCreated();
    return *section_.load(std::memory_order_acquire);
}

void LazyMutex::lock()
{
    section().enter();
}

bool LazyMutex::tryLock()
{
    return section().tryEnter();
}

void LazyMutex::unlock()
{
    // Only valid after lock or a successful tryLock, so the section is installed.
    section_.load(std::memory_order_acquire)->leave();
}

void LazyMutex::destroy()
{
    platform::CriticalSection* current = section_.load(std::memory_order_acquire);
    if (current && section_.compare_exchange_strong(current, nullptr, std::memory_order_acq_rel))
        delete current;
}

} // namespace norix
