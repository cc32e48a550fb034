#pragma once
// The per-bin inner loops of the spectral engine, in three builds of the same arithmetic:
//   scalar   plain loops, one bin at a time: the reference the others are tested against;
//   portable four bins at a time in GCC vector types, for the x86-64 baseline (SSE2);
//   avx2     the portable source compiled for AVX2 + FMA, chosen at run time when the CPU has it;
//   avx512   the same source for AVX-512 (wider resonator passes and static gains), preferred
//            over avx2 when the CPU and the operating system support it.
//
// Matrices of one analysis chunk are frame-major: entry (frame j, bin b) sits at j x stride + b,
// with stride = bins rounded up to a multiple of four. Lanes past the last bin are padding: the
// kernels compute them like real bins, so their per-bin data must be harmless (zero weights,
// finite states); nothing reads them back into the audio.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace zarn {

inline constexpr int binLanes = 4;
inline constexpr int maxBinStride = 64;

inline int binStrideFor(int bins) { return (bins + binLanes - 1) / binLanes * binLanes; }

// Resonator bank of the sliding analysis, one lane per bin:
// 1. comb q = x[t - delay] x rotation / N - x[t - delay - N] x r^N / N   (windowed sliding sum)
// 2. three resonators at (m - 1, m, m + 1) / N cycles: s_d = (r s_d + q) x twiddle_d
// 3. bin X = 2 s_0 - sideWeight (s_-1 + s_+1)  (the window as a sum of three rotations)
struct ResonatorBank {
    alignas(32) double combInRe[maxBinStride];  // rotation / N
    alignas(32) double combInIm[maxBinStride];
    alignas(32) double combOut[maxBinStride];   // r^N / N
    alignas(32) double twiddleRe[3][maxBinStride];
    alignas(32) double twiddleIm[3][maxBinStride];
    alignas(32) double stateRe[3][maxBinStride];
    alignas(32) double stateIm[3][maxBinStride];
    alignas(32) int32_t delay[maxBinStride];    // samples between the newest input and the window's end
    alignas(32) int32_t length[maxBinStride];   // window length N, samples
    double damping = 0.0;                       // r, the radius that keeps the sums stable
    double sideWeight = 0.0;                    // 0.92328 (three-term window) or 1 (Hann)
};

// Crest or depth follower state, one lane per bin (see level_followers.h for the algorithm).
struct FollowerLanes {
    alignas(32) float coefficient[maxBinStride]; // e_b, per-sample memory of peak/trough and mean
    alignas(32) float g[maxBinStride];           // peak (crest) or trough (depth) state
    alignas(32) float f[maxBinStride];           // mean state
    alignas(32) float h[maxBinStride];           // output state
};

// Gain smoother state, one lane per bin (see level_followers.h).
struct SmootherLanes {
    alignas(32) double gain[maxBinStride];   // d, linear gain
    alignas(32) double speed[maxBinStride];  // c, per-sample step fraction
};

// The release curve 1 - crest^exponent, as the kernels read it: the scalar reference interpolates
// its table (32 entries per unit of crest factor); the vector builds evaluate the curve itself, by
// a polynomial in log2(crest) where the exponent is small (release_series.h, from 20.4 kHz up),
// else as exp2(exponent x log2(crest)) by the short polynomials below, which costs less than the
// four scattered table reads of every bin and needs no table in cache.
struct ReleaseCurve {
    const float* entries;
    float exponent; // a = -20 / (rate x 0.0084672 x ln 10): the table's entry i is 1 - (i / 32)^a
};

// Catmull-Rom interpolation of a release table (32 entries per unit of crest factor) at `crest`,
// clamped to 1 .. 1021; NaN reads as a steady level.
inline float releaseCurveAt(const float* table, float crest)
{
    crest = crest >= 1.0f ? std::min(crest, 1021.0f) : 1.0f;
    float p = crest * 32.0f;
    int i = static_cast<int>(p);
    float u = p - static_cast<float>(i);
    float p0 = table[i], p1 = table[i + 1];
    float m0 = (p1 - table[i - 1]) * 0.5f;
    float m1 = (table[i + 2] - p0) * 0.5f;
    float a3 = 2.0f * p0 - 2.0f * p1 + m0 + m1;
    float a2 = -3.0f * p0 + 3.0f * p1 - 2.0f * m0 - m1;
    return ((a3 * u + a2) * u + m0) * u + p0;
}

// The static gain's power in single precision: a gain needs about 1e-6 of relative accuracy, far
// less than the Cephes-style functions give, so each half is one short polynomial.
// log2(m) = t P(t), t = m - 1, for mantissas m in [0.75, 1.5): absolute error 3.4e-7 (measured
// over every float there, in double with these coefficients; 4.1e-7 in float).
inline constexpr float log2Coefficients[7] = {1.44269843f,  -0.721309382f, 0.480521151f, -0.362009751f,
                                              0.299765991f, -0.240702295f, 0.114521193f};
// 2^f for f in [-0.5, 0.5]: relative error 1.5e-7 (measured likewise), 1.2e-7 at f = 0, where
// the first coefficient, rounded to float, is 1 + 2^-23.
inline constexpr float exp2Coefficients[6] = {1.00000007f,   0.693146967f,  0.240221197f,
                                              0.0555071329f, 0.00967554129f, 0.00132764668f};
// The power's exponent is limited to this (the gain floor 0.000237 is 2^-12.04 anyway).
inline constexpr float exp2Limit = 126.0f;

// Internal linkage: each instruction-set build compiles its own copy, so the linker can never
// hand one build's instructions to another.
namespace {

// The output gain's shape, 0.86 f + 0.14 (3 f^2 - 2 f^3) by Horner, times the EQ curve, with
// constants of precision E: every build evaluates it alike, in double or in single precision.
template <typename E, typename T, typename C>
inline T shapedGain(T f, C curve)
{
    return f * (E(0.86) + f * (E(0.42) - E(0.28) * f)) * curve;
}

} // namespace

struct SpectralKernels {
    const char* name;

    // Analysis of `frames` samples: `input` points at the history sample of frame 0 (delay 0);
    // x[j - k] must be readable for every lane's delay + N. Writes re/im planes (frames x stride).
    // seed: start every resonator from the first comb value (first chunk after a configuration).
    void (*resonate)(ResonatorBank& bank, int stride, const double* input, int frames, bool seed,
                     double* re, double* im);

    // out[j] = sum over lanes of normRe x re - normIm x im.
    void (*resynthesise)(const double* normRe, const double* normIm, const double* re, const double* im,
                         int stride, int frames, double* out);

    // Crest follower: g = max(x, g e + (1 - e) x); f = f e + (1 - e) x; h = h b + (g / f)(1 - b).
    void (*followCrest)(FollowerLanes& state, float outputWeight, const float* levels, float* out, int stride,
                        int frames);
    // Depth follower: f = f e + (1 - e) x; g = min(x, g e + (1 - e) x); h = h b + (f - g)(1 - b).
    void (*followDepth)(FollowerLanes& state, float outputWeight, const float* levels, float* out, int stride,
                        int frames);

    // Gain smoothing towards the static gains with per-bin attack and crest-driven release. The
    // state stays in double (a slow release moves the gain by less than a float's rounding step);
    // the gains it writes are single precision, like the rest of the gain path.
    void (*smoothGains)(SmootherLanes& state, const ReleaseCurve& releaseCurve, const double* attack, float release,
                        double speedSmoothing, const float* crest, const float* staticGain, float* out,
                        int stride, int frames);

    // Stereo-linked, weighted detector, in single precision: the sidechain of a channel is
    // own x itself + other x the other channel (a copy with one channel), times the bin's weight.
    // Writes levels |sidechain| + 1e-7; with replaceBins the bins become the sidechain (Listen).
    void (*detect)(double* const re[2], double* const im[2], int channels, float own, float other,
                   const float* binWeight, float* const level[2], bool replaceBins, int stride, int frames);

    // Static compressor gain of `count` levels, in place: level = max(1e-10, level + 0.02 depth);
    // gain = level < threshold ? 1 : max(0.000237, (level / threshold)^exponent), the power as
    // exp2(exponent x log2(level / threshold)) by the short polynomials above (the AVX2 and AVX-512
    // builds take log2(level) - log2(threshold) from a table of eight mantissa intervals held in a
    // register, without a division, in the same arithmetic lane by lane). The exponent is
    // 1 / ratio - 1 of a ratio of 1 or more, within [-1, 0]: the vector builds take no other.
    void (*staticGain)(float* levelsToGains, const float* depth, float threshold, float exponent, int count);

    // Output gains: f = compressor gain; shaped = (0.86 f + 0.14 (3 f^2 - 2 f^3)) x curve[b];
    // two channels are pulled towards their mean by `link` (0..1); the bins are multiplied.
    void (*applyGains)(const float* const gain[2], const float* curve, int channels, double link,
                       double* const re[2], double* const im[2], int stride, int frames);

    // applyGains and resynthesise in one pass, for bins that are not read again: each channel's
    // out[j] = sum over lanes of shaped gain x (normRe x re - normIm x im), the gains shaped and
    // linked in single precision like the rest of the gain path. The bins stay as they are.
    void (*applyAndResynthesise)(const float* const gain[2], const float* curve, int channels, double link,
                                 const double* normRe, const double* normIm, const double* const re[2],
                                 const double* const im[2], int stride, int frames, double* const out[2]);

    // Box blur across bins with mirrored edges (bin -1 reads bin 0, bin n reads bin n - 1), every
    // frame on its own: box <= 2 copies, box < bins averages bins b - r .. b + r (r = (box - 1) / 2),
    // larger boxes give every bin the mean of all bins. Padding lanes are copied. src != dst.
    void (*blur)(int box, int bins, const float* src, float* dst, int stride, int frames);
    // Two blurs in a row, in place on gains: firstBox from gains into scratch, secondBox back.
    // Vector builds keep the intermediate in registers and cache and may leave scratch untouched.
    void (*blurTwice)(int firstBox, int secondBox, int bins, float* gains, float* scratch, int stride, int frames);

    // followCrest and followDepth of the same levels in one pass, each with its own state, output
    // weight and output: the levels read and checked once.
    void (*followCrestAndDepth)(FollowerLanes& crest, float crestWeight, float* crestOut, FollowerLanes& depth,
                                float depthWeight, float* depthOut, const float* levels, int stride, int frames);
};

const SpectralKernels& scalarKernels();
const SpectralKernels& portableKernels();
// The AVX2 build, or null when this CPU or build lacks it.
const SpectralKernels* avx2Kernels();
// The AVX-512 build, or null when this CPU, its operating system or this build lacks it.
const SpectralKernels* avx512Kernels();

// The builds by name, as the environment variable ZARN_KERNELS names them.
enum class KernelBuild { scalar, sse2, avx2, avx512 };
const char* kernelBuildName(KernelBuild build);
// The builds this processor runs, slowest first.
std::vector<KernelBuild> availableKernelBuilds();
// The build the engine and the Vintage shapers use: the one ZARN_KERNELS names when this processor
// has it, otherwise the fastest. Read once; first call from a non-real-time thread (it probes the CPU).
KernelBuild chosenKernelBuild();
const SpectralKernels& kernelsOf(KernelBuild build);
// kernelsOf(chosenKernelBuild()).
const SpectralKernels& spectralKernels();

} // namespace zarn
