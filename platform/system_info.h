#pragma once
// Clocks and processor facts of the platform.
#include <cstdint>

namespace norix::platform {

// Number of logical processors available to the process (at least 1).
int processorCount();
// Monotonic high-resolution clock in ticks; ticks per second from monotonicFrequency().
int64_t monotonicTicks();
int64_t monotonicFrequency();
// The processor's time-stamp counter (rdtsc).
uint64_t timeStampCounter();

} // namespace norix::platform
