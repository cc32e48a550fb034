// The scalar reference of every spectral kernel: one bin at a time, in the plainest form of the
// arithmetic. The vector builds must agree with these to rounding.
#include "engine/spectral_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zarn {

namespace {

// Added to every level the detector writes, and used in place of any level that is not finite, so
// no level is ever zero and the crest follower's g / f never divides by zero.
constexpr float silentLevel = 1e-7f;

// A level that is not a finite number, or one above 3e38, is heard as silence, so one bad sample
// cannot stick.
float finiteLevel(float x)
{
    // A NaN fails every comparison, so it takes the silent branch just as an infinity or a huge
    // value does.
    return std::fabs(x) <= 3.0e38f ? x : silentLevel;
}

// Bins are the outer loop and frames the inner one, with the three resonator states held in
// locals. They are stored back after the chunk, so the next call continues each resonator where
// this one stopped. `out` trails `in` by the window length N, so the same frame index reads the
// sample that leaves the sliding sum.
void resonate(ResonatorBank& bank, int stride, const double* input, int frames, bool seed, double* re, double* im)
{
    const double r = bank.damping;
    const double w = bank.sideWeight;
    for (int b = 0; b < stride; ++b) {
        double sRe[3], sIm[3];
        for (int d = 0; d < 3; ++d) {
            sRe[d] = bank.stateRe[d][b];
            sIm[d] = bank.stateIm[d][b];
        }
        const double* in = input - bank.delay[b];
        const double* out = in - bank.length[b];
        for (int j = 0; j < frames; ++j) {
            // The input is real, so the outgoing sample's term is real too. combOut holds the real
            // factor r^N / N, and only the incoming sample is rotated into the imaginary part.
            double qRe = in[j] * bank.combInRe[b] - out[j] * bank.combOut[b];
            double qIm = in[j] * bank.combInIm[b];
            // Seeding overwrites all three states with the first comb value before the first
            // update. That frame's output is then (r q + q) x twiddle, not a product of stale
            // state.
            if (seed && j == 0) {
                for (int d = 0; d < 3; ++d) {
                    sRe[d] = qRe;
                    sIm[d] = qIm;
                }
            }
            for (int d = 0; d < 3; ++d) {
                // The complex product (r s + q) x twiddle, written out in real and imaginary
                // parts.
                double tRe = r * sRe[d] + qRe;
                double tIm = r * sIm[d] + qIm;
                sRe[d] = tRe * bank.twiddleRe[d][b] - tIm * bank.twiddleIm[d][b];
                sIm[d] = tRe * bank.twiddleIm[d][b] + tIm * bank.twiddleRe[d][b];
            }
            // With sideWeight 1 (Hann), the bin is X = 2 s0 - (s-1 + s+1).
            re[j * stride + b] = 2.0 * sRe[1] - w * (sRe[0] + sRe[2]);
            im[j * stride + b] = 2.0 * sIm[1] - w * (sIm[0] + sIm[2]);
        }
        for (int d = 0; d < 3; ++d) {
            bank.stateRe[d][b] = sRe[d];
            bank.stateIm[d][b] = sIm[d];
        }
    }
}

// Sums over every lane of the stride, padding included, so a padding lane adds nothing only while
// its norm is zero. Each term is the real part of (normRe + i normIm) x (re + i im).
void resynthesise(const double* normRe, const double* normIm, const double* re, const double* im, int stride,
                  int frames, double* out)
{
    for (int j = 0; j < frames; ++j) {
        double sum = 0.0;
        for (int b = 0; b < stride; ++b)
            sum += normRe[b] * re[j * stride + b] - normIm[b] * im[j * stride + b];
        out[j] = sum;
    }
}

void followCrest(FollowerLanes& s, float outputWeight, const float* levels, float* out, int stride, int frames)
{
    for (int b = 0; b < stride; ++b) {
        float e = s.coefficient[b];
        float g = s.g[b], f = s.f[b], h = s.h[b];
        for (int j = 0; j < frames; ++j) {
            float x = finiteLevel(levels[j * stride + b]);
            g = std::max(x, g * e + (1.0f - e) * x);
            f = f * e + (1.0f - e) * x;
            h = h * outputWeight + (g / f) * (1.0f - outputWeight);
            out[j * stride + b] = h;
        }
        s.g[b] = g;
        s.f[b] = f;
        s.h[b] = h;
    }
}

void followDepth(FollowerLanes& s, float outputWeight, const float* levels, float* out, int stride, int frames)
{
    for (int b = 0; b < stride; ++b) {
        float e = s.coefficient[b];
        float g = s.g[b], f = s.f[b], h = s.h[b];
        for (int j = 0; j < frames; ++j) {
            // g tracks the trough. It drops to a lower x at once and rises with the same
            // coefficient as the mean, so f - g grows with level swings below the mean.
            float x = finiteLevel(levels[j * stride + b]);
            f = f * e + (1.0f - e) * x;
            g = std::min(x, g * e + (1.0f - e) * x);
            h = h * outputWeight + (f - g) * (1.0f - outputWeight);
            out[j * stride + b] = h;
        }
        s.g[b] = g;
        s.f[b] = f;
        s.h[b] = h;
    }
}

void followCrestAndDepth(FollowerLanes& crest, float crestWeight, float* crestOut, FollowerLanes& depth,
                         float depthWeight, float* depthOut, const float* levels, int stride, int frames)
{
    // The two followers keep separate states, so running them one after the other gives the same
    // outputs as separate calls.
    followCrest(crest, crestWeight, levels, crestOut, stride, frames);
    followDepth(depth, depthWeight, levels, depthOut, stride, frames);
}

// diff > 0 means the static gain lies above the current gain, so the gain is releasing. Its speed
// target is then the release curve at this frame's crest times `release`; otherwise it is the
// bin's attack. The speed c is itself smoothed by speedSmoothing, and d moves the fraction c of
// the gap. For example, with d = 0.5, a static gain of 1 and c = 0.1, d becomes 0.55.
void smoothGains(SmootherLanes& s, const ReleaseCurve& curve, const double* attack, float release, double speedSmoothing,
                 const float* crest, const float* staticGain, float* out, int stride, int frames)
{
    for (int b = 0; b < stride; ++b) {
        double d = s.gain[b], c = s.speed[b];
        for (int j = 0; j < frames; ++j) {
            int at = j * stride + b;
            double diff = static_cast<double>(staticGain[at]) - d;
            double target = diff > 0.0 ? static_cast<double>(releaseCurveAt(curve.entries, crest[at]) * release) : attack[b];
            c += (target - c) * speedSmoothing;
            d += diff * c;
            out[at] = static_cast<float>(d);
        }
        s.gain[b] = d;
        s.speed[b] = c;
    }
}

void detect(double* const re[2], double* const im[2], int channels, float own, float other, const float* binWeight,
            float* const level[2], bool replaceBins, int stride, int frames)
{
    // Frames are the outer loop and bins the inner one. The sidechain is formed in single
    // precision from bins rounded to float. With own = other = 0.5, both channels get the same
    // sidechain (l + r) / 2 x w. A single channel uses its bin times the weight only, without
    // `own`.
    for (int j = 0; j < frames; ++j) {
        for (int b = 0; b < stride; ++b) {
            int at = j * stride + b;
            float w = binWeight[b];
            float lRe = static_cast<float>(re[0][at]), lIm = static_cast<float>(im[0][at]);
            float sc[2][2];
            if (channels == 2) {
                float rRe = static_cast<float>(re[1][at]), rIm = static_cast<float>(im[1][at]);
                sc[0][0] = (own * lRe + other * rRe) * w;
                sc[0][1] = (own * lIm + other * rIm) * w;
                sc[1][0] = (other * lRe + own * rRe) * w;
                sc[1][1] = (other * lIm + own * rIm) * w;
            } else {
                sc[0][0] = lRe * w;
                sc[0][1] = lIm * w;
            }
            for (int c = 0; c < channels; ++c) {
                level[c][at] = std::sqrt(sc[c][0] * sc[c][0] + sc[c][1] * sc[c][1]) + silentLevel;
                if (replaceBins) {
                    // Listen writes the float sidechain back into the double bins, so these bins
                    // now carry the weight and the stereo mix.
                    re[c][at] = sc[c][0];
                    im[c][at] = sc[c][1];
                }
            }
        }
    }
}

// log2 of a positive normal float: exponent plus the polynomial on the mantissa in [0.75, 1.5).
float log2Short(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // The biased exponent field, minus 127. Setting the field to 127 below keeps the mantissa bits
    // and puts m in [1, 2).
    int32_t exponent = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    // Halving mantissas from 1.5 up keeps t = m - 1 within [-0.25, 0.5), where the polynomial was
    // fitted. For x = 3, m = 1.5 becomes 0.75 with exponent 2, and t P(t) is about -0.415, giving
    // about 1.585.
    if (m >= 1.5f) {
        m *= 0.5f;
        exponent += 1;
    }
    float t = m - 1.0f;
    float p = 0.0f;
    for (int i = 6; i >= 0; --i)
        p = p * t + log2Coefficients[i];
    return static_cast<float>(exponent) + t * p;
}

// 2^y, with y limited to +-exp2Limit: the nearest integer n by a power-of-two scale, the rest
// (within +-0.5) by the polynomial.
float exp2Short(float y)
{
    // The clamp keeps n + 127 within 1 .. 253, so the scale built below is a normal power of two.
    // For y = -3.3: n = -3, f = -0.3, p is about 0.812, and the result is about 0.1015.
    y = std::clamp(y, -exp2Limit, exp2Limit);
    float n = std::floor(y + 0.5f);
    float f = y - n;
    float p = 0.0f;
    for (int i = 5; i >= 0; --i)
        p = p * f + exp2Coefficients[i];
    // Builds 2^n directly: the biased exponent goes into the exponent field over a zero mantissa.
    int32_t scaleBits = (static_cast<int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return p * scale;
}

void staticGain(float* levels, const float* depth, float threshold, float exponent, int count)
{
    // One reciprocal per call, so each level needs a multiply rather than a division.
    const float inverse = 1.0f / threshold;
    for (int i = 0; i < count; ++i) {
        float level = levels[i] + 0.02f * depth[i];
        level = level > 1e-10f ? std::min(level, 1e30f) : 1e-10f; // NaN reads as silence
        float gain = 1.0f;
        // When this branch runs, level is at least threshold and at most 1e30, so the log2
        // argument is about 1 or more. Example: threshold 0.1, exponent -0.5 (ratio 2) and level
        // 0.4 give log2 4 = 2 and a gain of 2^-1 = 0.5.
        if (level >= threshold)
            gain = std::max(0.000237f, exp2Short(exponent * log2Short(level * inverse)));
        levels[i] = gain;
    }
}


// The output gains of both channels at one cell: shaped, then pulled towards their mean by link.
void linkedGains(const float* const gain[2], const float* curve, int channels, double link, int at, int b,
                 double& u, double& v)
{
    // Computed in double. A gain f of 1 shapes to exactly curve[b]. Link 0 keeps both gains and
    // link 1 gives each the mean: with u = 0.5, v = 1 and link 0.5, the result is u = 0.625 and v
    // = 0.875.
    u = shapedGain<double>(double(gain[0][at]), curve[b]);
    v = 0.0;
    if (channels == 2) {
        v = shapedGain<double>(double(gain[1][at]), curve[b]);
        double mean = (u + v) * 0.5;
        double u2 = u + (mean - u) * link;
        v = v + (mean - v) * link;
        u = u2;
    }
}

void applyGains(const float* const gain[2], const float* curve, int channels, double link, double* const re[2],
                double* const im[2], int stride, int frames)
{
    for (int j = 0; j < frames; ++j) {
        for (int b = 0; b < stride; ++b) {
            int at = j * stride + b;
            double u, v;
            linkedGains(gain, curve, channels, link, at, b, u, v);
            if (channels == 2) {
                re[1][at] *= v;
                im[1][at] *= v;
            }
            // The real gain scales re and im alike, so a bin's magnitude changes and its phase
            // does not.
            re[0][at] *= u;
            im[0][at] *= u;
        }
    }
}

void applyAndResynthesise(const float* const gain[2], const float* curve, int channels, double link,
                          const double* normRe, const double* normIm, const double* const re[2],
                          const double* const im[2], int stride, int frames, double* const out[2])
{
    // The pull (g1 - g0) x link / 2 moves each gain by `link` towards the mean. This is the same
    // rule as linkedGains, but in float, so results agree with applyGains followed by resynthesise
    // only to rounding.
    const float halfLink = static_cast<float>(0.5 * link);
    for (int j = 0; j < frames; ++j) {
        double sum[2] = {0.0, 0.0};
        for (int b = 0; b < stride; ++b) {
            int at = j * stride + b;
            float g[2] = {shapedGain<float>(gain[0][at], curve[b]), 0.0f};
            if (channels == 2) {
                g[1] = shapedGain<float>(gain[1][at], curve[b]);
                float pull = (g[1] - g[0]) * halfLink;
                g[0] += pull;
                g[1] -= pull;
            }
            for (int c = 0; c < channels; ++c)
                sum[c] += static_cast<double>(g[c]) * (normRe[b] * re[c][at] - normIm[b] * im[c][at]);
        }
        for (int c = 0; c < channels; ++c)
            out[c][j] = sum[c];
    }
}

int mirror(int i, int n)
{
    // Example with n = 4: -1 reads 0, -2 reads 1, 4 reads 3 and 5 reads 2. One reflection covers
    // -n .. 2n - 1, which is enough while box < bins.
    return i < 0 ? -i - 1 : (i >= n ? 2 * n - 1 - i : i);
}

void blur(int box, int bins, const float* src, float* dst, int stride, int frames)
{
    if (box <= 2 || bins <= 0) {
        // Copies the whole chunk, padding lanes included.
        std::memcpy(dst, src, sizeof(float) * stride * frames);
        return;
    }
    for (int j = 0; j < frames; ++j) {
        const float* in = src + j * stride;
        float* out = dst + j * stride;
        if (box >= bins) {
            float sum = 0.0f;
            for (int b = 0; b < bins; ++b)
                sum += in[b];
            for (int b = 0; b < bins; ++b)
                out[b] = sum / static_cast<float>(bins);
        } else {
            int r = (box - 1) / 2;
            float scale = 1.0f / static_cast<float>(box);
            float sum = 0.0f;
            // For an odd box the running sum is primed with the window that ends at bin -1. Each
            // step then adds bin b + r and drops bin b - r - 1. For box 3, the sum for bin 0 is
            // in[0] + in[0] + in[1].
            for (int i = 0; i < box; ++i)
                sum += in[mirror(i - r - 1, bins)];
            for (int b = 0; b < bins; ++b) {
                sum += in[mirror(b + r, bins)] - in[mirror(b - r - 1, bins)];
                out[b] = sum * scale;
            }
        }
        // Padding lanes pass through unchanged.
        for (int b = bins; b < stride; ++b)
            out[b] = in[b];
    }
}

void blurTwice(int firstBox, int secondBox, int bins, float* gains, float* scratch, int stride, int frames)
{
    // The scalar build always writes the first result into scratch, then blurs it back into gains.
    blur(firstBox, bins, gains, scratch, stride, frames);
    blur(secondBox, bins, scratch, gains, stride, frames);
}

} // namespace

const SpectralKernels& scalarKernels()
{
    // Positional aggregate initialisation: the order must follow the fields of SpectralKernels.
    static const SpectralKernels table{"scalar",     resonate,  resynthesise, followCrest, followDepth,
                                       smoothGains, detect,    staticGain,   applyGains,  applyAndResynthesise,
                                       blur,        blurTwice,   followCrestAndDepth};
    return table;
}

} // namespace zarn
