/*
 * Backs the platform semaphore with a Win32 semaphore object whose maximum count is LONG_MAX; each
 * wait is WaitForSingleObject with an infinite, zero or given timeout.
 */
#include "platform/semaphore.h"

#include <windows.h>

#include <climits>
#include <cstdlib>

namespace norix::platform {

Semaphore::Semaphore(uint32_t initialCount)
    : native_(CreateSemaphoreA(nullptr, static_cast<LONG>(initialCount), LONG_MAX, nullptr))
{
    if (!native_)
        std::abort(); // a failed kernel object can't be recovered from
}

Semaphore::~Semaphore()
{
    CloseHandle(native_);
}

void Semaphore::post(uint32_t count)
{
    // A count of 0 posts nothing, as in the POSIX loop.
    if (count)
        ReleaseSemaphore(native_, static_cast<LONG>(count), nullptr);
}

void Semaphore::wait()
{
    WaitForSingleObject(native_, INFINITE);
}

bool Semaphore::tryWait()
{
    return WaitForSingleObject(native_, 0) == WAIT_OBJECT_0;
}

bool Semaphore::waitFor(uint32_t milliseconds)
{
    return WaitForSingleObject(native_, milliseconds) == WAIT_OBJECT_0;
}

} // namespace norix::platform
