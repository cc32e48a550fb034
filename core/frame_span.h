#pragma once
// framesIn: the whole frames in a span of seconds at a sample rate, for deadlines counted in audio.
// Rates come from hosts: one far beyond any real rate gives the largest count rather than a value
// no integer holds, and a rate that is not positive and finite gives none.
#include <cstdint>
#include <limits>

namespace norix {

constexpr int64_t framesIn(double seconds, double sampleRate)
{
    const double frames = seconds * sampleRate;
    if (!(frames > 0.0))
        return 0;
    constexpr auto largest = std::numeric_limits<int64_t>::max();
    return frames < static_cast<double>(largest) ? static_cast<int64_t>(frames) : largest;
}

} // namespace norix
