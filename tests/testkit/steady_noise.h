#pragma once
// Steady white noise at -20 dBFS RMS, the same samples for every caller: uniform in +-0.1 sqrt(3),
// from a fixed generator per channel, so that consecutive blocks continue one signal.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace testkit {

class SteadyNoise {
public:
    static constexpr double amplitude = 0.17320508075688773; // 0.1 sqrt(3): RMS 0.1, -20 dBFS

    explicit SteadyNoise(uint32_t seed = 1) : state_(seed * 2654435761u + 1u) {}

    float next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        const double unit = static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24); // [0, 1)
        return static_cast<float>(amplitude * (2.0 * unit - 1.0));
    }
    void fill(float* samples, size_t frames)
    {
        for (size_t i = 0; i < frames; ++i)
            samples[i] = next();
    }

private:
    uint32_t state_;
};

} // namespace testkit
