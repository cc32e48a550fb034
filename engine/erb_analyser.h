#pragma once
// ErbSlidingAnalyser: one channel of audio into at most 64 complex bins per sample, and back.
//
// 1. Bins sit evenly on the ERB-rate scale (erb_plan.h); bin b sums a window of N_b samples with
//    a three-term window, evaluated recursively per sample (ResonatorBank in spectral_kernels.h).
// 2. Every window is delayed so that its centre sits at the latency (54 ms): the resynthesised
//    signal lines up with a dry copy delayed by the same amount.
// 3. Resynthesis is the real part of the bins weighted by per-bin normalisers, which undo the
//    windows' gain and the phase of the long low windows that cannot be centred.
// Between analyse() and resynthesise() the caller may scale the bins in place.
//
// Threads: everything runs on the audio thread. reserve() is the only call that allocates; it
// sizes for the worst plan of the sample rate, so configure() never allocates.
#include "core/grow_array.h"
#include "engine/erb_plan.h"
#include "engine/mirrored_ring.h"
#include "engine/spectral_kernels.h"

namespace zarn {

class ErbSlidingAnalyser {
public:
    enum WindowKind { hannWindow = 0, threeTermWindow = 1 };

    // Prepares storage for blocks of up to maxFrames at sampleRate. Keeps the configuration
    // and history when neither changed; otherwise the analyser is left without bins until
    // configure(). Raises norix::OutOfMemoryError.
    void reserve(float sampleRate, int maxFrames);
    // Plans the bins, zeroes the history and the resonators. Never allocates.
    void configure(float maxHz, float minHz, int selIndex, int windowKind = threeTermWindow, float windowMs = 54.0f);
    // Forgets what was heard (history and resonators), keeping the bins. Never allocates.
    void clearHistory();

    // Appends frames (<= maxFrames) samples and computes frames x bins outputs.
    void analyse(const double* samples, int frames);
    // Writes frames output samples from the (possibly modified) bins of the last analyse().
    void resynthesise(double* out, int frames) const;

    // Bins of the last analyse(): entry (frame j, bin b) at j x stride() + b.
    double* binsRe() { return re_.data(); }
    double* binsIm() { return im_.data(); }
    const double* binsRe() const { return re_.data(); }
    const double* binsIm() const { return im_.data(); }

    int bins() const { return plan_.bins; }
    int stride() const { return binStrideFor(plan_.bins); }
    const ErbBinPlan& plan() const { return plan_; }
    const double* normRe() const { return normRe_; }
    const double* normIm() const { return normIm_; }
    double normMagnitude(int bin) const;
    int32_t latency() const { return latency_; }
    int32_t historyNeeded() const { return maxHistory_; }

    // Selects the kernel build (tests compare the builds); the chosen build by default.
    void useKernels(const SpectralKernels& kernels) { kernels_ = &kernels; }

private:
    void setUpBank();
    void normalise(int selIndex);

    ErbBinPlan plan_;
    ResonatorBank bank_{};
    alignas(32) double normRe_[maxBinStride] = {};
    alignas(32) double normIm_[maxBinStride] = {};
    MirroredRing history_;
    norix::GrowArray<double> re_{64}; // on cache lines, like the widest vectors
    norix::GrowArray<double> im_{64};
    const SpectralKernels* kernels_ = &spectralKernels(); // chosen when made, off the audio thread
    float sampleRate_ = -1.0f;
    int maxFrames_ = 0;
    int32_t latency_ = 0;
    int32_t maxHistory_ = 0;
    bool justConfigured_ = false;
};

} // namespace zarn
