/*
 * Implements the per-bin followers and the gain smoother by keeping their constants and seeds in
 * lane arrays and handing the per-sample loops to the SpectralKernels build passed in. A follower
 * needs reset(), then setTimeConstants() as wanted, then prepare() before run(), because prepare()
 * fills the coefficients and seeds that run() reads. Release tables are built once per sample rate
 * and shared.
 */
#include "engine/level_followers.h"

#include "core/shared_by_key.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>

namespace zarn {

void BinLevelFollower::reset(Kind kind, float initialOutput, float kappa, float tauLow, float tauHigh,
                             float sampleRate)
{
    kind_ = kind;
    initialOutput_ = initialOutput;
    // For example, kappa = 0.01 s at 48 kHz gives 1 - exp(-1/480), which is about 0.00208.
    outputWeight_ = static_cast<float>(1.0 - std::exp(-1.0 / (double(kappa) * sampleRate)));
    tauLow_ = tauLow;
    tauHigh_ = tauHigh;
    sampleRate_ = sampleRate;
    // A cache of -1 makes the next prepare() recompute every coefficient, and 0 makes it reseed
    // every bin.
    cachedBins_ = -1;
    initialisedBins_ = 0;
    // Lanes that are never seeded (padding) still hold a well-defined, silent state.
    for (int b = 0; b < maxBinStride; ++b) {
        lanes_.coefficient[b] = 0.5f;
        lanes_.f[b] = 1e-7f;
        lanes_.h[b] = initialOutput;
        lanes_.g[b] = kind == crest ? 1e-7f * initialOutput : 1e-7f - initialOutput;
    }
}

void BinLevelFollower::setTimeConstants(float tauLow, float tauHigh)
{
    if (tauLow == tauLow_ && tauHigh == tauHigh_)
        return; // unchanged (every block sets them): the coefficients stay
    tauLow_ = tauLow;
    tauHigh_ = tauHigh;
    cachedBins_ = -1;
}

void BinLevelFollower::prepare(const float* notes, int bins, const float* firstLevels)
{
    // Coefficients are recomputed only when the bin count differs from the cached one, or when
    // reset() or setTimeConstants() cleared the cache.
    if (bins != cachedBins_) {
        for (int b = 0; b < bins; ++b) {
            float x = (notes[b] - 16.0f) / 120.0f;
            // For example, at note 76, x = 0.5, so tau is the geometric mean: tauLow 0.1 s and
            // tauHigh 0.001 s give 0.01 s, and at 48 kHz the coefficient is exp(-1/480), about
            // 0.99792.
            float tau = tauLow_ * std::pow(tauHigh_ / tauLow_, x);
            lanes_.coefficient[b] = std::exp(-1.0f / (tau * sampleRate_));
        }
        cachedBins_ = bins;
    }
    // Only bins past initialisedBins_ are seeded, so a grown plan seeds its new bins while
    // existing ones keep their state.
    for (int b = initialisedBins_; b < bins; ++b) {
        // Infinite or NaN levels fail this test (NaN compares false) and seed with 1e-7 instead.
        float x0 = std::fabs(firstLevels[b]) <= 3.0e38f ? firstLevels[b] : 1e-7f;
        lanes_.f[b] = x0;
        lanes_.h[b] = initialOutput_;
        lanes_.g[b] = kind_ == crest ? x0 * initialOutput_ : x0 - initialOutput_;
    }
    initialisedBins_ = bins;
}

void BinLevelFollower::run(const SpectralKernels& kernels, const float* levels, float* out, int stride, int frames)
{
    if (kind_ == crest)
        kernels.followCrest(lanes_, outputWeight_, levels, out, stride, frames);
    else
        kernels.followDepth(lanes_, outputWeight_, levels, out, stride, frames);
}

void BinLevelFollower::runCrestAndDepth(const SpectralKernels& kernels, BinLevelFollower& crest,
                                        BinLevelFollower& depth, const float* levels, float* crestOut,
                                        float* depthOut, int stride, int frames)
{
    assert(crest.kind_ == BinLevelFollower::crest && depth.kind_ == BinLevelFollower::depth);
    kernels.followCrestAndDepth(crest.lanes_, crest.outputWeight_, crestOut, depth.lanes_, depth.outputWeight_,
                                depthOut, levels, stride, frames);
}

std::shared_ptr<const ReleaseCurveTable> ReleaseCurveTable::forSampleRate(float sampleRate)
{
    static norix::SharedByKey<float, ReleaseCurveTable> tables;
    // The builder lambda runs only when no live table matches this exact rate.
    return tables.get(sampleRate, std::equal_to<float>(), [sampleRate] {
        auto table = std::make_shared<ReleaseCurveTable>();
        table->build(sampleRate);
        return table;
    });
}

void ReleaseCurveTable::build(float sampleRate)
{
    table_.resize(entries);
    // 2.302585 is ln 10, so a x ln(c) equals -20 log10(c) / (0.0084672 x rate), the -crestDb term
    // of the curve.
    const float a = -20.0f / (sampleRate * 0.0084672f * 2.302585f);
    float* t = table_.data();
    t[0] = 0.0f; // crest factors are at least 1: entry 0 is never read
    for (int i = 1; i < entries; ++i) {
        // Entry i is crest i / 32; for example, i = 64 is crest 2, or 6.02 dB, and at 48 kHz it
        // gives 1 - exp(-6.02 / 406.4), about 0.0147. The clamp keeps exp() within float range.
        float y = std::clamp(a * std::log(static_cast<float>(i) / entriesPerUnit), -88.3763f, 88.3763f);
        t[i] = 1.0f - std::exp(y);
    }
    exponent_ = a;
    sampleRate_ = sampleRate;
}

float ReleaseCurveTable::at(float crest) const
{
    static_assert(entriesPerUnit == 32.0f, "releaseCurveAt reads 32 entries per unit");
    return releaseCurveAt(table_.data(), crest);
}

void BinGainSmoother::reset(double initialGain, float sampleRate)
{
    sampleRate_ = sampleRate;
    // Every lane, padding included, starts at the initial gain with speed 1.
    for (int b = 0; b < maxBinStride; ++b) {
        lanes_.gain[b] = initialGain;
        lanes_.speed[b] = 1.0;
    }
    configure();
}

void BinGainSmoother::configure()
{
    // At 48 kHz, the rate x 12.6 us product is 0.6048, so k = 1 - exp(-1.653), about 0.809.
    speedSmoothing_ = 1.0 - std::exp(-1.0 / (double(sampleRate_) * 1.26e-5));
}

void BinGainSmoother::run(const SpectralKernels& kernels, const ReleaseCurveTable& table, const double* attack,
                          float release, const float* crest, const float* staticGain, float* out, int stride,
                          int frames)
{
    kernels.smoothGains(lanes_, table.curve(), attack, release, speedSmoothing_, crest, staticGain, out, stride,
                        frames);
}

} // namespace zarn
