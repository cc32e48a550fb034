#pragma once
// The compressor's time behaviour, per bin and per sample.
//
// BinLevelFollower (crest or depth), per bin b with per-sample memory e_b:
//   1. e_b = exp(-1 / (tau_b x rate)), tau_b = tauLow x (tauHigh / tauLow)^((note_b - 16) / 120):
//      tauLow applies at note 16 (~20.6 Hz), tauHigh at note 136 (~21.1 kHz).
//   2. crest: peak g = max(x, g e + (1 - e) x), mean f = f e + (1 - e) x, output h -> g / f;
//      depth: mean f, trough g = min(x, ...), output h -> f - g;
//      h moves with weight b = 1 - exp(-1 / (kappa x rate)) on the old value.
//   3. A bin is seeded from its first level when first seen: f = x0, h = initialOutput,
//      g = x0 x initialOutput (crest) or x0 - initialOutput (depth).
// ReleaseCurveTable: release speed by crest factor, 1 - exp(-crestDb / (0.0084672 x rate)), 32
//   entries per unit of crest factor: a steady level (crest 1) recovers very slowly, a transient one fast.
//   It depends on the sample rate alone, so instances at one rate share one table (forSampleRate).
// BinGainSmoother, per bin: gain d moves towards the static gain t by d += (t - d) c, where the
//   speed c itself moves (by k per sample) towards the attack coefficient when t <= d, else
//   towards release x table(crest).
// Levels that are not finite numbers are taken as silence.
//
// Threads: audio thread only, but for ReleaseCurveTable::forSampleRate, which any thread may call
// while activating an instance (it locks and may allocate); a table once built is only read.
#include "core/grow_array.h"
#include "engine/spectral_kernels.h"

#include <memory>

namespace zarn {

class BinLevelFollower {
public:
    enum Kind { crest, depth };

    // Sets the constants; every bin is reseeded by the next prepare(). Never allocates.
    void reset(Kind kind, float initialOutput, float kappa, float tauLow, float tauHigh, float sampleRate);
    // New time constants (s); coefficients are recomputed by the next prepare().
    void setTimeConstants(float tauLow, float tauHigh);
    // Recomputes the per-bin coefficients when the bin count changed and seeds bins not seen yet
    // from firstLevels (one level per lane, bins padded to the stride).
    void prepare(const float* notes, int bins, const float* firstLevels);
    // levels and out: frames x stride, frame-major.
    void run(const SpectralKernels& kernels, const float* levels, float* out, int stride, int frames);
    // A crest and a depth follower of the same levels in one pass.
    static void runCrestAndDepth(const SpectralKernels& kernels, BinLevelFollower& crest, BinLevelFollower& depth,
                                 const float* levels, float* crestOut, float* depthOut, int stride, int frames);

    const FollowerLanes& lanes() const { return lanes_; }

private:
    FollowerLanes lanes_{};
    Kind kind_ = crest;
    float initialOutput_ = 0.0f;
    float outputWeight_ = 0.0f;   // b = 1 - exp(-1 / (kappa x rate))
    float sampleRate_ = 48000.0f;
    float tauLow_ = 0.0f;         // s, at note 16
    float tauHigh_ = 0.0f;        // s, at note 136
    int cachedBins_ = -1;
    int initialisedBins_ = 0;
};

class ReleaseCurveTable {
public:
    static constexpr int entries = 32768;
    static constexpr float entriesPerUnit = 32.0f;

    // [activation, any thread; not real-time] The table of a sample rate, built by the first
    // caller and shared with every later one while anybody holds it. Raises norix::OutOfMemoryError.
    static std::shared_ptr<const ReleaseCurveTable> forSampleRate(float sampleRate);

    // Allocates on first use; raises norix::OutOfMemoryError.
    void build(float sampleRate);
    const float* data() const { return table_.data(); }
    ReleaseCurve curve() const { return {table_.data(), exponent_}; }
    float sampleRate() const { return sampleRate_; }
    // Catmull-Rom interpolation at a crest factor (clamped to 1 .. 1021).
    float at(float crest) const;

private:
    norix::GrowArray<float> table_{32};
    float exponent_ = 0.0f;
    float sampleRate_ = 0.0f;
};

class BinGainSmoother {
public:
    void reset(double initialGain, float sampleRate);
    // Speed smoothing for the sample rate: k = 1 - exp(-1 / (rate x 12.6 us)).
    void configure();
    // crest, staticGain, out: frames x stride floats (the state stays in double).
    void run(const SpectralKernels& kernels, const ReleaseCurveTable& table, const double* attack, float release,
             const float* crest, const float* staticGain, float* out, int stride, int frames);

    const SmootherLanes& lanes() const { return lanes_; }

private:
    SmootherLanes lanes_{};
    float sampleRate_ = 48000.0f;
    double speedSmoothing_ = 0.0;
};

} // namespace zarn
