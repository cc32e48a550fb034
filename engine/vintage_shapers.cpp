#include "engine/vintage_shapers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarn {

namespace {

constexpr double centreHz = 840.0;
constexpr double bandQ = 0.03;

} // namespace

void TransformerStage::reset(float sampleRate, int channels)
{
    sampleRate_ = sampleRate;
    channels_ = std::clamp(channels, 0, maxChannels);
    for (BandPass& f : filters_)
        f = BandPass{};
}

void TransformerStage::process(double mix, double asymmetry, double drive, double* const* buffers, int frames)
{
    double d = 2.0 * asymmetry - 1.0;
    double sinD = std::sin(d);
    float driveSquared = std::exp(2.0f * std::log(static_cast<float>(drive)));
    double k = std::max(0.001, 1.0 - double(driveSquared));
    double w = std::tan(std::numbers::pi * centreHz / sampleRate_);
    double a = w / bandQ;
    double b = 1.0 / (1.0 + a + w * w);
    for (int c = 0; c < channels_; ++c) {
        BandPass& f = filters_[c];
        f.b0 = a * b;
        f.b2 = -a * b;
        f.a1 = 2.0 * (w * w - 1.0) * b;
        f.a2 = (1.0 - a + w * w) * b;
        double* x = buffers[c];
        if (mix == 0.0) {
            // The output is the input; only the filter runs, so that it is warm when mixed in.
            for (int i = 0; i < frames; ++i) {
                double in = x[i];
                double y = f.b0 * in + f.s1;
                f.s1 = f.s2 - f.a1 * y;
                f.s2 = f.b2 * in - f.a2 * y;
            }
            continue;
        }
        for (int i = 0; i < frames; ++i) {
            double in = x[i];
            double y = f.b0 * in + f.s1;
            f.s1 = f.s2 - f.a1 * y;
            f.s2 = f.b2 * in - f.a2 * y;
            x[i] = in * (1.0 - mix) + mix * (y + k * (std::sin((in - y) / k + d) - sinD));
        }
    }
}

void shapeEvenHarmonics(double amount, double* const* buffers, int channels, int frames)
{
    if (amount == 0.0)
        return;
    const double curve = 0.1806f, depth = 0.459f;
    for (int c = 0; c < channels; ++c) {
        double* x = buffers[c];
        for (int i = 0; i < frames; ++i)
            x[i] += std::sin(x[i] * x[i] * curve) * depth * amount;
    }
}

} // namespace zarn
