#pragma once
// Loudness weighting of the detector: each bin is weighted by the inverse of an equal-loudness
// contour (ISO 226:2003), partially, through an exponent.
//
// 1. L = level of the contour of `phon` at the bin's frequency, interpolated linearly in Hz
//    between the standard's rows (20 Hz and below: the 20 Hz row; 12.5 kHz and above: the
//    12.5 kHz row rising 7.8 dB per 10 kHz).
// 2. v = L - phon: how much louder than at 1 kHz the bin must be to sound equally loud.
// 3. weight = 10^((offset - v) x exponent / 20) x the bin's normaliser gain, so the detector sees
//    the same scale as the resynthesised bins.
// Threads: pure functions over the caller's arrays, [any thread]; nothing allocates.
namespace zarn {

inline constexpr int loudnessRows = 30; // the standard's 29 rows and a copy of the last at 20 kHz

struct LoudnessTableRow {
    float hz;
    float alpha;      // alpha_f, exponent for loudness perception
    float unitsDb;    // L_U, magnitude of the linear transfer function normalised at 1 kHz, dB
    float thresholdDb; // T_f, threshold of hearing, dB
};

const LoudnessTableRow& loudnessTableRow(int row);

// Sound pressure level (dB) of the `phon` contour at a table row (ISO 226:2003, clause 4.1).
double equalLoudnessLevel(double phon, int row);

struct LoudnessCurve {
    float phon;
    float offsetDb;
    float exponent;
};

inline constexpr LoudnessCurve compressorLoudness{87.94f, 2.56f, 0.5f};
inline constexpr LoudnessCurve expanderLoudness{110.0f, 5.04f, 0.9f};

// weight[b] for bins of centre hz[b] and normaliser gain normGain[b].
void computeLoudnessWeights(const LoudnessCurve& curve, const float* hz, const float* normGain, int bins,
                            float* weight);

} // namespace zarn
