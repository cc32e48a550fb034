/*
 * Builds the platform critical section on a recursive pthread mutex kept in the class's inline
 * storage. enter imitates a spin count by retrying trylock before it blocks.
 */
#include "platform/critical_section.h"

#include <pthread.h>
#include <sched.h>

namespace norix::platform {

static_assert(sizeof(pthread_mutex_t) <= 64, "native storage too small");

static pthread_mutex_t* mutexOf(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

CriticalSection::CriticalSection(uint32_t spinCount) : spinCount_(spinCount)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The recursive type lets the owning thread enter again, as enter and tryEnter promise.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutexOf(native_), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CriticalSection::~CriticalSection()
{
    pthread_mutex_destroy(mutexOf(native_));
}

void CriticalSection::enter()
{
    // Spin briefly like a Win32 critical section before falling back to a sleeping lock.
    for (uint32_t i = 0; i < spinCount_; ++i) {
        if (pthread_mutex_trylock(mutexOf(native_)) == 0)
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // With spinCount 0 the loop is skipped and enter blocks at once.
    pthread_mutex_lock(mutexOf(native_));
}

bool CriticalSection::tryEnter()
{
    return pthread_mutex_trylock(mutexOf(native_)) == 0;
}

void CriticalSection::leave()
{
    pthread_mutex_unlock(mutexOf(native_));
}

} // namespace norix::platform
