#pragma once
// Bin placement of the sliding constant-Q analysis on the ERB-rate scale.
//
// ERB-rate E(f) = 9.265 ln(1 + f / 228.8455); bandwidth ERB(f) = f / 9.265 + 24.7 Hz.
// 1. lo = min(nyquist, minHz), hi = min(nyquist, maxHz); spacing s (ERB) by selectivity index.
// 2. Candidate i = 0..63 sits at E = i x s (the first one pulled down to 0.4865 of the second's
//    frequency); its window holds Q = 4.92 / (9.265 ERB(f) / f) / s cycles, so every bin spans the
//    same fraction of its auditory bandwidth.
// 3. Candidates below lo are skipped; the first at or above hi ends the plan, adding a bin at the
//    Nyquist frequency when the range reaches it.
#include <array>
#include <cstdint>

namespace zarn {

inline constexpr int maxAnalysisBins = 64;
inline constexpr int selectivityCount = 6;

struct ErbBinPlan {
    int bins = 0;
    bool nyquistBin = false;
    std::array<float, maxAnalysisBins> hz{};      // centre frequency, Hz
    std::array<float, maxAnalysisBins> note{};    // centre as a fractional MIDI note
    std::array<int32_t, maxAnalysisBins> length{}; // window length N, samples
    std::array<float, maxAnalysisBins> cycles{};  // m = N f / sampleRate, cycles per window
};

// Fills plan for the range minHz..maxHz (Hz), selectivity index 0 (finest) .. 5 (coarsest).
void planErbBins(ErbBinPlan& plan, float maxHz, float minHz, int selIndex, float sampleRate);

// ERB bandwidth of a frequency, Hz.
inline double erbBandwidth(double hz) { return hz / 9.265 + 24.7; }

// Rounded frames of a duration: int(rate x 0.001 x ms + 0.5) in single precision.
inline int32_t framesForMilliseconds(float sampleRate, float ms)
{
    return static_cast<int32_t>(sampleRate * 0.001f * ms + 0.5f);
}

} // namespace zarn
