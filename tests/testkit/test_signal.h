#pragma once
// Test signals shared by the suites that drive the plug-in libraries: a sine per channel (each
// channel a little detuned and phase-shifted), computed at its global frame position so that
// consecutive blocks join without a seam.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace testkit {

// radiansPerFrame: the sine's step; the channel adds a phase of one radian and 30 % to the step.
inline void fillSine(float* samples, size_t frames, int64_t start, size_t channel, double radiansPerFrame = 0.013,
                     float amplitude = 0.25f)
{
    const double step = radiansPerFrame * (1.0 + 0.3 * static_cast<double>(channel));
    for (size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(step * static_cast<double>(start + static_cast<int64_t>(i)) +
                                                             static_cast<double>(channel)));
}

// The largest magnitude in a block; NaN when any sample is not finite.
inline float peakOf(const float* samples, size_t frames)
{
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        if (!std::isfinite(samples[i]))
            return NAN;
        peak = std::fmax(peak, std::fabs(samples[i]));
    }
    return peak;
}

} // namespace testkit
