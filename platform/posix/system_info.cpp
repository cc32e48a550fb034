/*
 * Reads the processor count and clocks from Linux scheduler and POSIX clock calls; monotonic ticks
 * are nanoseconds.
 */
#include "platform/system_info.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace norix::platform {

int processorCount()
{
    cpu_set_t set;
    // The affinity mask counts only processors this process may run on; the online count is the
    // fallback, and 1 the last resort.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

int64_t monotonicTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t monotonicFrequency()
{
    return 1000000000;
}

uint64_t timeStampCounter()
{
    return __builtin_ia32_rdtsc();
}

} // namespace norix::platform
