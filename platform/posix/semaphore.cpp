/*
 * Wraps a process-private unnamed POSIX semaphore allocated on the heap; every waiting form
 * retries when a signal interrupts it.
 */
#include "platform/semaphore.h"

#include <cerrno>
#include <cstdlib>
#include <semaphore.h>
#include <time.h>

namespace norix::platform {

static sem_t* semaphoreOf(void* native)
{
    return static_cast<sem_t*>(native);
}

Semaphore::Semaphore(uint32_t initialCount) : native_(new sem_t)
{
    if (sem_init(semaphoreOf(native_), 0, initialCount) != 0)
        std::abort(); // a failed kernel object can't be recovered from
}

Semaphore::~Semaphore()
{
    sem_destroy(semaphoreOf(native_));
    delete semaphoreOf(native_);
}

void Semaphore::post(uint32_t count)
{
    // sem_post adds one at a time, so a count of 0 posts nothing.
    for (uint32_t i = 0; i < count; ++i)
        sem_post(semaphoreOf(native_));
}

void Semaphore::wait()
{
    while (sem_wait(semaphoreOf(native_)) != 0 && errno == EINTR) {
    }
}

bool Semaphore::tryWait()
{
    return sem_trywait(semaphoreOf(native_)) == 0;
}

bool Semaphore::waitFor(uint32_t milliseconds)
{
    // sem_timedwait takes a wall-clock deadline.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    // Example: 2500 ms adds 2 s and 500 000 000 ns; if the clock read 0.7 s into its second,
    // tv_nsec reaches 1 200 000 000 and the carry below makes the deadline 3 s later with 200 000
    // 000 ns.
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    while (sem_timedwait(semaphoreOf(native_), &deadline) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace norix::platform
