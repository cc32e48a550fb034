/*
 * Measures rendered audio. Levels come from every finite sample. Delays come either from FFT
 * cross-correlation of the channel sums or from the positions of their largest peaks. Render
 * differences line one buffer up with the other through estimateDelay and then accumulate errors
 * frame by frame. Non-finite samples are zeroed in the channel sums, counted in the levels, and
 * turned into infinite differences in the comparison.
 */
#include "tools/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace zarn {

namespace {

using Complex = std::complex<double>;

// In-place iterative radix-2 FFT; size is a power of two. inverse: unscaled inverse transform.
void fft(std::vector<Complex>& a, bool inverse)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j tracks i with its bits reversed, and each pair is swapped once,
    // only when i < j. For n = 8, index 1 swaps with 4 and 3 swaps with 6.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // The butterfly passes double in span each time. The sign of the twiddle angle is all that
    // separates the forward transform from the inverse, so callers divide inverse results by n
    // themselves.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * std::numbers::pi / static_cast<double>(len) * (inverse ? 1 : -1);
        const Complex step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            Complex w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

std::vector<double> channelSum(const AudioBuffer& audio)
{
    // Indexes every channel up to audio.frames(). Non-finite samples contribute zero, so a single
    // NaN cannot poison the whole FFT.
    std::vector<double> sum(audio.frames(), 0.0);
    for (const auto& channel : audio.channels) {
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += std::isfinite(channel[i]) ? channel[i] : 0.0;
    }
    return sum;
}

double energy(const std::vector<double>& x, size_t begin, size_t end)
{
    double e = 0;
    for (size_t i = begin; i < end && i < x.size(); ++i)
        e += x[i] * x[i];
    return e;
}

} // namespace

Levels measureLevels(const AudioBuffer& audio)
{
    Levels levels;
    double peak = 0, sumSquares = 0;
    size_t count = 0;
    for (const auto& channel : audio.channels) {
        for (float s : channel) {
            if (!std::isfinite(s)) {
                ++levels.nonFinite;
                continue;
            }
            peak = std::max(peak, std::fabs(static_cast<double>(s)));
            sumSquares += static_cast<double>(s) * s;
            ++count;
        }
    }
    // With no finite non-zero sample, both levels stay at −∞, and count is non-zero whenever peak
    // is. Ten times log10 of the mean square equals twenty times log10 of the RMS; for example, a
    // full-scale square wave gives 0 dB for both.
    if (peak > 0) {
        levels.peakDb = 20 * std::log10(peak);
        levels.rmsDb = 10 * std::log10(sumSquares / static_cast<double>(count));
    }
    return levels;
}

std::optional<size_t> estimateDelay(const AudioBuffer& reference, const AudioBuffer& delayed, size_t maxLag,
                                    double* correlation)
{
    const std::vector<double> x = channelSum(reference);
    const std::vector<double> y = channelSum(delayed);
    if (x.empty() || y.empty() || energy(x, 0, x.size()) == 0 || energy(y, 0, y.size()) == 0)
        return std::nullopt;
    // Zero-padding to at least the two lengths combined keeps the circular correlation from
    // wrapping negative lags onto positive ones. For example, 3 and 5 frames give n = 8.
    size_t n = 1;
    while (n < x.size() + y.size())
        n <<= 1;
    std::vector<Complex> fx(n), fy(n);
    std::copy(x.begin(), x.end(), fx.begin());
    std::copy(y.begin(), y.end(), fy.begin());
    fft(fx, false);
    fft(fy, false);
    // Multiplying Y by the conjugate of X in the frequency domain correlates x against y shifted
    // by each lag.
    for (size_t i = 0; i < n; ++i)
        fy[i] *= std::conj(fx[i]);
    fft(fy, true); // fy[lag] = n * sum x[i] y[i + lag]
    size_t best = 0;
    double bestValue = -INFINITY;
    // The scan stops at maxLag or at the last lag y can hold. The strict comparison keeps the
    // smallest lag on a tie.
    for (size_t lag = 0; lag <= maxLag && lag < y.size(); ++lag) {
        const double value = fy[lag].real() / static_cast<double>(n);
        if (value > bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    if (correlation) {
        // Normalises by the energy of the overlapping parts only, so a perfect but shifted copy
        // still scores 1.
        const double norm = std::sqrt(energy(x, 0, y.size() - best) * energy(y, best, y.size()));
        *correlation = norm > 0 ? bestValue / norm : 0;
    }
    return best;
}

namespace {

std::optional<size_t> peakFrame(const AudioBuffer& audio)
{
    const std::vector<double> sum = channelSum(audio);
    size_t best = 0;
    double bestMagnitude = 0.0;
    for (size_t i = 0; i < sum.size(); ++i) {
        if (std::fabs(sum[i]) > bestMagnitude) {
            bestMagnitude = std::fabs(sum[i]);
            best = i;
        }
    }
    // The first frame with the largest magnitude wins, and an all-zero signal gives no peak.
    if (bestMagnitude > 0.0)
        return best;
    return std::nullopt;
}

} // namespace

std::optional<size_t> impulseDelay(const AudioBuffer& input, const AudioBuffer& output)
{
    const std::optional<size_t> in = peakFrame(input), out = peakFrame(output);
    // Rejecting an output that peaks first keeps the unsigned subtraction from wrapping.
    if (!in || !out || *out < *in)
        return std::nullopt;
    return *out - *in;
}

std::optional<RenderDifference> compareRenders(const AudioBuffer& reference, const AudioBuffer& other, size_t maxLag)
{
    if (reference.channels.size() != other.channels.size())
        return std::nullopt;
    const std::optional<size_t> lag = estimateDelay(reference, other, maxLag);
    if (!lag)
        return std::nullopt;
    RenderDifference result;
    result.lag = *lag;
    // estimateDelay returns lags below other's frame count, so this subtraction cannot wrap.
    result.frames = std::min(reference.frames(), other.frames() - *lag);
    double referenceSquares = 0, differenceSquares = 0;
    for (size_t c = 0; c < reference.channels.size(); ++c) {
        for (size_t i = 0; i < result.frames; ++i) {
            const double a = reference.channels[c][i], b = other.channels[c][i + *lag];
            // A non-finite sample makes its difference infinite, which drives both largest and
            // differenceRmsDb to +∞.
            const double difference = std::isfinite(a) && std::isfinite(b) ? a - b : INFINITY;
            referenceSquares += a * a;
            differenceSquares += difference * difference;
            result.largest = std::max(result.largest, std::fabs(difference));
        }
    }
    const double count = static_cast<double>(result.frames * reference.channels.size());
    if (count > 0) {
        result.referenceRmsDb = 10 * std::log10(referenceSquares / count);
        result.differenceRmsDb = 10 * std::log10(differenceSquares / count);
    }
    return result;
}

} // namespace zarn
