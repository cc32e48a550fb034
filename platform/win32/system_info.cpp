/*
 * Reads the processor count and clocks from Win32 calls; monotonic ticks are the performance
 * counter, whose rate QueryPerformanceFrequency reports.
 */
#include "platform/system_info.h"

#include <windows.h>

namespace norix::platform {

int processorCount()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // A count of 0 becomes 1.
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

int64_t monotonicTicks()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t monotonicFrequency()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

uint64_t timeStampCounter()
{
    return __builtin_ia32_rdtsc();
}

} // namespace norix::platform
