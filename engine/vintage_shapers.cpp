#include "engine/vintage_shapers.h"

#include "engine/spectral_kernels.h"
#include "engine/vintage_shaper_build.h"
#include "engine/vintage_shaper_lanes.inc"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarn {

namespace {

constexpr double centreHz = 840.0;
constexpr double bandQ = 0.03;

// Samples the transformer filters ahead of its shaper, on the stack.
constexpr int shaperPiece = 64;

} // namespace

extern const VintageShaperBuild avx2VintageShapers;   // vintage_shapers_avx2.cpp
extern const VintageShaperBuild avx512VintageShapers; // vintage_shapers_avx512.cpp

const VintageShaperBuild& vintageShaperBuildOf(KernelBuild build)
{
    static const VintageShaperBuild baseline{shapeTransformerLanes<2>, shapeEvenLanes<2>};
    switch (build) {
    case KernelBuild::avx512: return avx512Kernels() ? avx512VintageShapers : baseline;
    case KernelBuild::avx2: return avx2Kernels() ? avx2VintageShapers : baseline;
    default: return baseline; // the scalar build's shapers are the baseline's
    }
}

const VintageShaperBuild& vintageShaperBuild()
{
    // The spectral kernels' choice, whose probes also check that the operating system saves the registers.
    static const VintageShaperBuild& chosen = vintageShaperBuildOf(chosenKernelBuild());
    return chosen;
}

double shaperSine(double x)
{
    if (!(std::fabs(x) < reducedRange))
        return std::sin(x);
    const double scaled = x * twoOverPi;
    const int nearest = static_cast<int>(scaled + (scaled < 0.0 ? -0.5 : 0.5)); // one truncating conversion
    const double n = nearest;
    const double r = (x - n * halfPiHead) - n * halfPiTail;
    const int quadrant = nearest & 3;
    const double s = (quadrant & 1) ? cosinePolynomial(r) : sinePolynomial(r);
    return (quadrant & 2) ? -s : s;
}

void TransformerStage::reset(float sampleRate, int channels)
{
    sampleRate_ = sampleRate;
    channels_ = std::clamp(channels, 0, maxChannels);
    const double w = std::tan(std::numbers::pi * centreHz / sampleRate_);
    const double a = w / bandQ;
    const double b = 1.0 / (1.0 + a + w * w);
    for (BandPass& f : filters_) {
        f = BandPass{};
        f.b0 = a * b;
        f.b2 = -a * b;
        f.a1 = 2.0 * (w * w - 1.0) * b;
        f.a2 = (1.0 - a + w * w) * b;
    }
}

void TransformerStage::process(double mix, double asymmetry, double drive, double* const* buffers, int frames)
{
    if (asymmetry != shapedAsymmetry_ || drive != shapedDrive_) {
        d_ = 2.0 * asymmetry - 1.0;
        sinD_ = std::sin(d_);
        float driveSquared = std::exp(2.0f * std::log(static_cast<float>(drive)));
        k_ = std::max(0.001, 1.0 - double(driveSquared));
        shapedAsymmetry_ = asymmetry;
        shapedDrive_ = drive;
    }
    const double d = d_, sinD = sinD_, k = k_;
    auto step = [](BandPass& f, double in) {
        double y = f.b0 * in + f.s1;
        f.s1 = f.s2 - f.a1 * y;
        f.s2 = f.b2 * in - f.a2 * y;
        return y;
    };
    // Each filter is a chain of dependent steps: the channels' chains run side by side, a piece at
    // a time; then the shaper takes each channel's piece in vectors. With mix 0 the output is the
    // input and only the filters run, so that they are warm when mixed in.
    double* x0 = buffers[0];
    double* x1 = channels_ == 2 ? buffers[1] : nullptr;
    for (int done = 0; done < frames; done += shaperPiece) {
        const int n = std::min(shaperPiece, frames - done);
        double band[maxChannels][shaperPiece];
        if (x1) {
            for (int i = 0; i < n; ++i) {
                band[0][i] = step(filters_[0], x0[done + i]);
                band[1][i] = step(filters_[1], x1[done + i]);
            }
        } else if (channels_ == 1) {
            for (int i = 0; i < n; ++i)
                band[0][i] = step(filters_[0], x0[done + i]);
        }
        if (mix == 0.0)
            continue;
        for (int c = 0; c < channels_; ++c)
            build_->transformer(band[c], buffers[c] + done, n, mix, k, d, sinD);
    }
}

void shapeEvenHarmonics(double amount, double* const* buffers, int channels, int frames,
                        const VintageShaperBuild& build)
{
    if (amount == 0.0)
        return;
    const double curve = 0.1806f, depth = 0.459f;
    for (int c = 0; c < channels; ++c)
        build.even(buffers[c], frames, curve, depth, amount);
}

} // namespace zarn
