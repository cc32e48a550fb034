#include "engine/spectral_engine.h"

#include "engine/erb_plan.h"
#include "engine/vintage_shaper_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarn {

namespace {

constexpr float dbToNeper = 0.115129255f; // ln(10) / 20: dB to linear as exp(dB x this)
constexpr float noiseAmplitude = 2.8e-6f;
constexpr float floorDb = -200.0f;
// The noise generator, x -> a x + c (mod 2^32), and several of its steps as one.
struct NoiseStep {
    uint32_t multiplier, increment;
    constexpr uint32_t next(uint32_t x) const { return multiplier * x + increment; }
    constexpr NoiseStep then(NoiseStep after) const
    {
        return {after.multiplier * multiplier, after.multiplier * increment + after.increment};
    }
};
constexpr NoiseStep noiseStep{1664525u, 1013904223u};
// One to four steps of the generator, each as one step.
constexpr NoiseStep noiseSteps[4] = {noiseStep, noiseStep.then(noiseStep), noiseStep.then(noiseStep).then(noiseStep),
                                     noiseStep.then(noiseStep).then(noiseStep.then(noiseStep))};
// Fixed, distinct, non-zero noise seeds, one per channel.
constexpr uint32_t noiseSeeds[SpectralEngine::maxChannels] = {0x2545F491u, 0x9E3779B9u};

typedef uint32_t FourStates __attribute__((vector_size(16)));
typedef int32_t FourInts __attribute__((vector_size(16)));
typedef float FourFloats __attribute__((vector_size(16)));
typedef double TwoDoubles __attribute__((vector_size(16)));

// Lanes 2 and 3 as doubles, exactly. Written plainly, the compiler converts them a lane at a time.
TwoDoubles upperPairToDouble(FourFloats x)
{
#if defined(__SSE2__)
    const __m128 upper = _mm_movehl_ps(__m128(x), __m128(x));
    return TwoDoubles(_mm_cvtps_pd(upper));
#else
    return __builtin_convertvector(__builtin_shufflevector(x, x, 2, 3), TwoDoubles);
#endif
}

// out = float(dry + wet), four samples at a time.
void writeSum(const double* dry, const double* wet, float* out, int32_t frames)
{
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        TwoDoubles d0, d1, w0, w1;
        std::memcpy(&d0, dry + i, sizeof d0);
        std::memcpy(&d1, dry + i + 2, sizeof d1);
        std::memcpy(&w0, wet + i, sizeof w0);
        std::memcpy(&w1, wet + i + 2, sizeof w1);
        const TwoDoubles s0 = d0 + w0, s1 = d1 + w1;
        const FourFloats sum = __builtin_convertvector(__builtin_shufflevector(s0, s1, 0, 1, 2, 3), FourFloats);
        std::memcpy(out + i, &sum, sizeof sum);
    }
    for (; i < frames; ++i)
        out[i] = static_cast<float>(dry[i] + wet[i]);
}

// x *= gain, two samples at a time (the compiler leaves such loops scalar at -O2).
void scale(double* x, double gain, int32_t frames)
{
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        TwoDoubles a, b;
        std::memcpy(&a, x + i, sizeof a);
        std::memcpy(&b, x + i + 2, sizeof b);
        a *= gain;
        b *= gain;
        std::memcpy(x + i, &a, sizeof a);
        std::memcpy(x + i + 2, &b, sizeof b);
    }
    for (; i < frames; ++i)
        x[i] *= gain;
}

float linearFromDb(float db)
{
    return std::exp(db * dbToNeper);
}

// One bad sample must not poison the filters: a non-finite one becomes silence, and a finite one
// is limited to a bound far above any real signal, whose rounding residue in the recursive
// analysis stays below audibility and whose effect on the followers passes within the tail.
double limitedInput(float sample)
{
    if (!std::isfinite(sample))
        return 0.0;
    return std::clamp(static_cast<double>(sample), -SpectralEngine::inputLimit, SpectralEngine::inputLimit);
}

} // namespace

void GainSmoother::process(float targetDb, double* const* buffers, int channels, int frames)
{
    if (std::isnan(targetDb))
        targetDb = 0.0f;
    double target = linearFromDb(std::min(targetDb, 60.0f));
    if (current_ < 0.0)
        current_ = target;
    if (channels < 1 || channels > 2)
        return;
    int i = 0;
    for (; i < frames; ++i) {
        const double next = (4000.0 * current_ + target) / 4001.0;
        if (next == current_)
            break; // settled: every further step gives the same gain
        current_ = next;
        for (int c = 0; c < channels; ++c)
            buffers[c][i] *= current_;
    }
    if (i == frames || current_ == 1.0)
        return; // settled at unity: nothing to multiply
    for (int c = 0; c < channels; ++c)
        scale(buffers[c] + i, current_, frames - i);
}

int32_t SpectralEngine::latencyFor(double sampleRate)
{
    if (!(sampleRate > 0.0))
        return 0;
    return framesForMilliseconds(static_cast<float>(std::min(sampleRate, latencyRateCeiling)), 54.0f);
}

bool SpectralEngine::analysisServes(double sampleRate)
{
    return sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;
}

void SpectralEngine::useKernelBuild(KernelBuild build)
{
    compander_.useKernels(kernelsOf(build));
    const VintageShaperBuild& shapers = vintageShaperBuildOf(build);
    transformer_.useBuild(shapers);
    evenShaper_ = &shapers;
}

void SpectralEngine::reset(double sampleRate, int32_t maxFrames, int32_t channels, const EngineParameters& parameters)
{
    // Unready until everything below is in place: a reset that raises leaves silence behind.
    maxFrames_ = 0;
    passThrough_ = false;
    if (!(sampleRate > 0.0 && std::isfinite(sampleRate)))
        return;
    const int32_t frames = std::max(maxFrames, 1);
    channels_ = std::clamp(channels, 1, maxChannels);
    sampleRate_ = static_cast<float>(sampleRate);
    latency_ = latencyFor(sampleRate);
    // The analysis first: one that runs short of memory at a new rate forgets what it held for the
    // old one, so that returning to the old rate starts it afresh like any other reset.
    const bool analysed = analysisServes(sampleRate);
    if (analysed)
        compander_.reset(channels_, sampleRate_);
    // Work buffers for the most any setting needs: two channels of maxFrames, whatever channels says.
    work_.resize(size_t(2) * maxChannels * frames);
    std::fill(work_.begin(), work_.end(), 0.0); // the pages in place before the first block
    for (int c = 0; c < maxChannels; ++c) {
        input_[c] = work_.data() + (2 * c) * size_t(frames);
        wet_[c] = input_[c] + frames;
    }
    for (int c = 0; c < maxChannels; ++c) {
        dryDelay_[c].resize(latency_ + frames + 1);
        dry_[c] = dryDelay_[c].consumeFromNewest(0);
    }
    if (!analysed) {
        passThrough_ = true; // the analysis is never built
        maxFrames_ = frames;
        return;
    }
    inputGain_.reset();
    wetGain_.reset();
    dryGain_.reset();
    transformer_.reset(sampleRate_, channels_);
    for (int c = 0; c < maxChannels; ++c)
        noiseState_[c] = noiseSeeds[c];
    feedbackPeriod_ = std::max(1, static_cast<int32_t>(sampleRate_ / 40.0f + 0.5f));
    feedbackCounter_ = -1;
    silentFrames_ = 0;
    silenceLimit_ = static_cast<int64_t>(3.0 * sampleRate_ + 0.5);
    // The analysis for the current settings is built now, so that the first block costs no more
    // than any other.
    compander_.prepare(companderSettings(parameters));
    maxFrames_ = frames;
}

void SpectralEngine::render(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                            int32_t frames, const EngineParameters& parameters, IFeedbackReceiver* receiver)
{
    if (frames <= 0)
        return;
    int written = ready() && numInputs > 0 ? std::min(numOutputs, channels_) : 0;
    for (int c = written; c < numOutputs; ++c)
        std::memset(outputs[c], 0, sizeof(float) * frames);
    if (written == 0)
        return;
    for (int32_t done = 0; done < frames; done += maxFrames_) {
        int32_t n = std::min(maxFrames_, frames - done);
        const float* in[maxChannels] = {inputs[0] + done, (numInputs > 1 ? inputs[1] : inputs[0]) + done};
        float* out[maxChannels] = {outputs[0] + done, written > 1 ? outputs[1] + done : nullptr};
        if (passThrough_) {
            readInputs(in, numInputs, n);
            passThrough(out, written, n);
        } else {
            renderPiece(in, numInputs, out, written, n, parameters, receiver);
        }
    }
}

bool SpectralEngine::advanceFeedbackClock(int32_t frames, int32_t& boundary)
{
    bool due = false;
    if (feedbackCounter_ == -1) {
        feedbackCounter_ = 0;
        due = true;
    }
    feedbackCounter_ += frames;
    boundary = 0;
    if (feedbackCounter_ >= feedbackPeriod_) {
        feedbackCounter_ %= feedbackPeriod_;
        due = true;
        boundary = frames - 1 - feedbackCounter_;
    }
    boundary = std::clamp(boundary, 0, frames - 1);
    return due;
}

bool SpectralEngine::silentFrame(const float* const* inputs, int32_t numInputs, int32_t frame)
{
    const float* second = numInputs > 1 ? inputs[1] : inputs[0];
    return inputs[0][frame] == 0.0f && second[frame] == 0.0f; // a NaN is not silence
}

int32_t SpectralEngine::silentRun(const float* const* inputs, int32_t numInputs, int32_t from, int32_t to)
{
    int32_t i = from;
    while (i < to && silentFrame(inputs, numInputs, i))
        ++i;
    return i - from;
}

int32_t SpectralEngine::awakeRun(const float* const* inputs, int32_t numInputs, int32_t from, int32_t to)
{
    int32_t i = from;
    while (i < to && silentFrames_ < silenceLimit_) {
        silentFrames_ = silentFrame(inputs, numInputs, i) ? silentFrames_ + 1 : 0;
        ++i;
    }
    return i - from;
}

CompanderSettings SpectralEngine::companderSettings(const EngineParameters& p)
{
    const bool vintage = p.vintage;
    CompanderSettings s;
    s.compOn = p.compEnable;
    s.listen = p.listen;
    s.selIndex = p.selectivity > 5 ? 0 : 5 - std::max(p.selectivity, 0);
    s.minHz = vintage ? p.rateMinHz : 5.0f;
    s.maxHz = vintage ? p.rateMaxHz : 24000.0f;
    s.atkLo = p.attackLowMs * 0.001f / 2.2f;
    s.atkHi = p.attackHighMs * 0.001f / 2.2f;
    s.release = p.releaseMs * 0.001f / 2.2f;
    s.threshold = p.compThresholdDb - 29.1f;
    s.ratio = p.compRatio;
    s.bandLink = p.linkBandsPercent * 0.01f;
    s.compWidth = p.compWidthPercent * 0.01f;
    s.stereoLink = p.stereoLinkPercent * 0.01f;
    s.sidechainEq = p.sidechainEq;
    s.outputEq = p.outputEq;
    return s;
}

void SpectralEngine::renderPiece(const float* const* inputs, int32_t numInputs, float* const* outputs,
                                 int32_t numOutputs, int32_t frames, const EngineParameters& p,
                                 IFeedbackReceiver* receiver)
{
    int32_t boundary = 0;
    const bool due = advanceFeedbackClock(frames, boundary);
    bool dueProcessed = false;
    // The silence gate works frame by frame, so that where the engine sleeps and wakes does not
    // depend on how the host cuts the stream: the first silenceLimit_ frames of silence are
    // processed (the tail), the ones after them are not, and the first frame that is not silent
    // wakes the engine.
    for (int32_t done = 0; done < frames;) {
        if (sleeping()) {
            const int32_t still = silentRun(inputs, numInputs, done, frames);
            silentFrames_ += still;
            for (int c = 0; c < numOutputs; ++c)
                std::memset(outputs[c] + done, 0, sizeof(float) * still);
            done += still;
            if (done == frames)
                break;
            silentFrames_ = 0; // a sound wakes the engine
        }
        const int32_t n = awakeRun(inputs, numInputs, done, frames);
        const bool dueHere = due && boundary >= done && boundary < done + n;
        const float* in[maxChannels] = {inputs[0] + done, inputs[1] + done};
        float* out[maxChannels] = {outputs[0] + done, numOutputs > 1 ? outputs[1] + done : nullptr};
        processFrames(in, numInputs, out, numOutputs, n, p, FeedbackTap{&record_, dueHere, boundary - done});
        dueProcessed = dueProcessed || dueHere;
        done += n;
    }
    if (!due)
        return;
    if (dueProcessed)
        scaleFeedback(p, inputDbOf(p), wetDbOf(p), makeupDbOf(p));
    handOff(p, receiver);
}

float SpectralEngine::inputDbOf(const EngineParameters& p)
{
    return std::max(-120.0f, p.inputGainDb);
}

float SpectralEngine::wetDbOf(const EngineParameters& p)
{
    return p.listen ? 0.0f : p.wetGainDb;
}

float SpectralEngine::makeupDbOf(const EngineParameters& p)
{
    return p.listen ? 0.0f : (p.compEnable ? p.makeupDb : 0.0f);
}

void SpectralEngine::processFrames(const float* const* inputs, int32_t numInputs, float* const* outputs,
                                   int32_t numOutputs, int32_t frames, const EngineParameters& p,
                                   const FeedbackTap& tap)
{
    const bool vintage = p.vintage, listen = p.listen;
    readInputs(inputs, numInputs, frames);
    delayDry(frames);
    addNoise(frames);
    inputGain_.process(inputDbOf(p), input_, channels_, frames);
    transformer_.process(vintage ? std::clamp(p.stage, 0, 6) / 6.0 : 0.0, 0.23, 0.40975, input_, frames);
    compander_.process(companderSettings(p), input_, wet_, frames, tap);
    shapeEvenHarmonics(vintage && !listen ? std::clamp(p.even, 0, 6) / 6.0 : 0.0, wet_, channels_, frames,
                       *evenShaper_);
    wetGain_.process(wetDbOf(p) + makeupDbOf(p), wet_, channels_, frames);
    dryGain_.process(listen ? floorDb : std::max(floorDb, p.dryGainDb), dry_, channels_, frames);
    for (int c = 0; c < numOutputs; ++c)
        writeSum(dry_[c], wet_[c], outputs[c], frames);
}

void SpectralEngine::readInputs(const float* const* inputs, int32_t numInputs, int32_t frames)
{
    for (int c = 0; c < channels_; ++c) {
        const float* in = c < numInputs ? inputs[c] : inputs[0];
        double* out = input_[c];
        int32_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            // limitedInput four at a time: the limit is a float, so limiting before the exact
            // widening to double gives the same values.
            FourFloats x;
            std::memcpy(&x, in + i, sizeof x);
            const FourFloats magnitude = x < 0.0f ? -x : x;
            const FourFloats limit = FourFloats{} + float(inputLimit);
            x = magnitude <= std::numeric_limits<float>::max() ? (magnitude > limit ? (x < 0.0f ? -limit : limit) : x)
                                                               : FourFloats{};
            const TwoDoubles first = __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1), TwoDoubles);
            const TwoDoubles second = __builtin_convertvector(__builtin_shufflevector(x, x, 2, 3), TwoDoubles);
            std::memcpy(out + i, &first, sizeof first);
            std::memcpy(out + i + 2, &second, sizeof second);
        }
        for (; i < frames; ++i)
            out[i] = limitedInput(in[i]);
    }
}

void SpectralEngine::delayDry(int32_t frames)
{
    for (int c = 0; c < channels_; ++c) {
        dryDelay_[c].write(input_[c], frames);
        // The dry gain then works on the delay line's oldest samples in place: they are never
        // read from it again.
        dry_[c] = dryDelay_[c].consumeFromNewest(latency_ + frames - 1);
    }
}

void SpectralEngine::passThrough(float* const* outputs, int32_t numOutputs, int32_t frames)
{
    delayDry(frames);
    for (int c = 0; c < numOutputs; ++c)
        for (int32_t i = 0; i < frames; ++i)
            outputs[c][i] = static_cast<float>(dry_[c][i]);
}

void SpectralEngine::addNoise(int32_t frames)
{
    // The generator steps only at samples that are not zero: on zero the noise changes nothing, and
    // so the sequence a signal meets does not depend on how much silence the host played before it.
    const double base = 1.0 - noiseAmplitude / 2.0;
    auto scaled = [base](TwoDoubles x, TwoDoubles u) { return x * (base + double(noiseAmplitude) * u); };
    const FourStates multipliers = {noiseSteps[0].multiplier, noiseSteps[1].multiplier, noiseSteps[2].multiplier,
                                    noiseSteps[3].multiplier};
    const FourStates increments = {noiseSteps[0].increment, noiseSteps[1].increment, noiseSteps[2].increment,
                                   noiseSteps[3].increment};
    for (int c = 0; c < channels_; ++c) {
        uint32_t state = noiseState_[c];
        double* x = input_[c];
        auto scalarStep = [&](int32_t i) {
            if (x[i] == 0.0)
                return;
            state = noiseStep.next(state);
            float u = static_cast<float>(state) * 2.32831e-10f;
            x[i] *= base + double(noiseAmplitude) * u;
        };
        int32_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            if (x[i] == 0.0 || x[i + 1] == 0.0 || x[i + 2] == 0.0 || x[i + 3] == 0.0) {
                for (int k = 0; k < 4; ++k)
                    scalarStep(i + k);
                continue;
            }
            // Four samples, one to four steps on.
            const FourStates lanes = state * multipliers + increments;
            state = lanes[3];
            // Exactly rounded, as the scalar conversion of an unsigned value: both halves convert
            // exactly, and their sum rounds once.
            const FourFloats high = __builtin_convertvector(FourInts(lanes >> 16), FourFloats) * 65536.0f;
            const FourFloats low = __builtin_convertvector(FourInts(lanes & 0xffff), FourFloats);
            const FourFloats u = (high + low) * 2.32831e-10f;
            TwoDoubles first, second;
            std::memcpy(&first, x + i, sizeof first);
            std::memcpy(&second, x + i + 2, sizeof second);
            first = scaled(first, __builtin_convertvector(__builtin_shufflevector(u, u, 0, 1), TwoDoubles));
            second = scaled(second, upperPairToDouble(u));
            std::memcpy(x + i, &first, sizeof first);
            std::memcpy(x + i + 2, &second, sizeof second);
        }
        for (; i < frames; ++i)
            scalarStep(i);
        noiseState_[c] = state;
    }
}

void SpectralEngine::scaleFeedback(const EngineParameters& p, float inputDb, float wetDb, float makeupDb)
{
    FeedbackRecord& r = record_;
    const int n = std::clamp(r.binCount, 0, FeedbackRecord::maxBins);
    const float inverseInput = 1.0f / linearFromDb(std::max(inputDb, -40.0f));
    const float makeup = linearFromDb(makeupDb);
    const float output = linearFromDb(wetDb + makeupDb - 8.84f);
    const float expScale = p.expRelative ? 0.056234136f : linearFromDb(-inputDb);
    for (int b = 0; b < n; ++b) {
        r.sidechainSpectrum[b] *= inverseInput;
        r.compGainCurve[b] = r.compGain[b];
        r.compGain[b] *= makeup;
        if (!p.listen)
            r.outputSpectrum[b] *= output;
        r.expLevel[b] *= expScale;
    }
}

void SpectralEngine::handOff(const EngineParameters& p, IFeedbackReceiver* receiver)
{
    record_.sampleRate = sampleRate_;
    record_.listen = p.listen;
    record_.expRelative = p.expRelative;
    if (!receiver)
        return;
    FeedbackRecord copy = record_;
    receiver->receiveFeedback(&copy);
}

} // namespace zarn
