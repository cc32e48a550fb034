#include "engine/erb_analyser.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace zarn {

namespace {

constexpr double damping = 0.9999999403953552; // 1 - 2^-24
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double lowBinFactor[selectivityCount] = {0.449690133, 0.519294083, 0.65,
                                                   0.572681785, 0.569394588, 0.248549759};
constexpr double highBinFactor[selectivityCount] = {1.019166112, 1.006236315, 1.0,
                                                    1.007418633, 1.039854288, 0.638263464};

double powerBySquaring(double base, int32_t exponent)
{
    double result = 1.0;
    while (exponent > 0) {
        if (exponent & 1)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// The resonators rotate the newest sample by one twiddle step, which puts an even window's
// centre at delay + N/2 - 1: one more sample of delay lands it on the latency, where the dry
// path is, so wet and dry add without a one-sample comb.
int32_t windowDelay(int32_t latency, int32_t length)
{
    return std::max(0, latency - (length - 1) / 2);
}

// Longest window plus delay over every plan this rate can ask for: the bin frequencies depend
// only on the selectivity, and the widest range contains every narrower one.
int32_t worstHistory(float sampleRate)
{
    int32_t latency = framesForMilliseconds(sampleRate, 54.0f);
    int32_t worst = 0;
    ErbBinPlan plan;
    for (int sel = 0; sel < selectivityCount; ++sel) {
        planErbBins(plan, sampleRate, 0.0f, sel, sampleRate);
        for (int b = 0; b < plan.bins; ++b)
            worst = std::max(worst, plan.length[b] + windowDelay(latency, plan.length[b]));
    }
    return worst;
}

} // namespace

void ErbSlidingAnalyser::reserve(float sampleRate, int maxFrames)
{
    if (sampleRate == sampleRate_ && maxFrames == maxFrames_)
        return;
    // Unsized and without bins until every buffer is in place: if an allocation raises, the next
    // reserve starts over instead of trusting buffers that were never made.
    sampleRate_ = -1.0f;
    maxFrames_ = 0;
    plan_ = ErbBinPlan{};
    setUpBank();
    int64_t required = int64_t(maxFrames) + worstHistory(sampleRate);
    if (required > INT32_MAX / 4)
        std::abort(); // no real sample rate or block size comes near
    history_.resize(static_cast<int32_t>(required));
    re_.resize(size_t(maxFrames) * maxBinStride);
    im_.resize(size_t(maxFrames) * maxBinStride);
    std::fill(re_.begin(), re_.end(), 0.0); // the pages in place before the first block
    std::fill(im_.begin(), im_.end(), 0.0);
    sampleRate_ = sampleRate;
    maxFrames_ = maxFrames;
}

void ErbSlidingAnalyser::configure(float maxHz, float minHz, int selIndex, int windowKind, float windowMs)
{
    selIndex = std::clamp(selIndex, 0, selectivityCount - 1);
    planErbBins(plan_, maxHz, minHz, selIndex, sampleRate_);
    latency_ = framesForMilliseconds(sampleRate_, windowMs);
    bank_.sideWeight = windowKind == threeTermWindow ? 0.92328 : 1.0;
    setUpBank();
    // Unsized, or longer than reserve() planned for: no bins.
    if (maxFrames_ == 0 || maxFrames_ + maxHistory_ > history_.size())
        plan_.bins = 0;
    normalise(selIndex);
    history_.clear();
    justConfigured_ = true;
}

void ErbSlidingAnalyser::clearHistory()
{
    history_.clear();
    justConfigured_ = true; // the resonators start from silence at the next analyse()
}

void ErbSlidingAnalyser::setUpBank()
{
    ResonatorBank& bank = bank_;
    double sideWeight = bank.sideWeight;
    bank = ResonatorBank{};
    bank.damping = damping;
    bank.sideWeight = sideWeight;
    maxHistory_ = 0;
    for (int b = 0; b < plan_.bins; ++b) {
        int32_t length = std::max<int32_t>(1, plan_.length[b]);
        double m = plan_.cycles[b];
        bank.length[b] = length;
        bank.delay[b] = windowDelay(latency_, length);
        for (int d = 0; d < 3; ++d) {
            std::complex<double> twiddle = std::polar(1.0, twoPi * (m + d - 1) / length);
            bank.twiddleRe[d][b] = twiddle.real();
            bank.twiddleIm[d][b] = twiddle.imag();
        }
        std::complex<double> rotation = std::polar(1.0, -twoPi * m);
        bank.combInRe[b] = rotation.real() / length;
        bank.combInIm[b] = rotation.imag() / length;
        bank.combOut[b] = powerBySquaring(damping, length) / length;
        maxHistory_ = std::max(maxHistory_, length + bank.delay[b]);
    }
}

void ErbSlidingAnalyser::normalise(int selIndex)
{
    std::fill(std::begin(normRe_), std::end(normRe_), 0.0);
    std::fill(std::begin(normIm_), std::end(normIm_), 0.0);
    int n = plan_.bins;
    std::complex<double> norm[maxAnalysisBins];
    std::complex<double> product = 1.0;
    // Rotate each bin by the phase its window centre lags the next bin's, so neighbours add up.
    for (int k = n - 1; k >= 0; --k) {
        if (k < n - 1) {
            float centre = float(bank_.delay[k]) + float(bank_.length[k]) * 0.5f;
            float nextCentre = float(bank_.delay[k + 1]) + float(bank_.length[k + 1]) * 0.5f;
            double phi = -twoPi * plan_.cycles[k] * (nextCentre - centre) / bank_.length[k];
            product *= std::polar(1.0, phi);
        }
        norm[k] = product;
    }
    double windowGain = (bank_.sideWeight == 1.0 ? 0.25 : 0.256289308) / 0.8835547722693823;
    for (int k = 0; k < n; ++k) {
        norm[k] *= std::polar(windowGain, std::numbers::pi * plan_.cycles[k]);
        if (k < 2)
            norm[k] *= lowBinFactor[selIndex];
        if (plan_.hz[k] > 8000.0f)
            norm[k] *= highBinFactor[selIndex];
    }
    if (n >= 2 && selIndex != 5 && plan_.nyquistBin) {
        double top = plan_.hz[n - 1];
        double gap = (top - plan_.hz[n - 2]) / erbBandwidth(top);
        norm[n - 1] *= std::clamp(gap, 0.0, 1.0) * 0.33 * 0.707;
    }
    for (int k = 0; k < n; ++k) {
        normRe_[k] = norm[k].real();
        normIm_[k] = norm[k].imag();
    }
}

double ErbSlidingAnalyser::normMagnitude(int bin) const
{
    return std::hypot(normRe_[bin], normIm_[bin]);
}

void ErbSlidingAnalyser::analyse(const double* samples, int frames)
{
    if (frames <= 0)
        return;
    history_.write(samples, frames);
    kernels_->resonate(bank_, stride(), history_.fromNewest(frames - 1), frames, justConfigured_, re_.data(),
                       im_.data());
    justConfigured_ = false;
}

void ErbSlidingAnalyser::resynthesise(double* out, int frames) const
{
    if (plan_.bins == 0) {
        std::fill(out, out + std::max(frames, 0), 0.0);
        return;
    }
    kernels_->resynthesise(normRe_, normIm_, re_.data(), im_.data(), stride(), frames, out);
}

} // namespace zarn
