#include "platform/semaphore.h"

#include <cerrno>
#include <cstdlib>
#include <semaphore.h>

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

} // namespace norix::platform
