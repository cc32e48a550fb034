#pragma once
// SpectralEngine: the plug-in's whole audio path, block by block.
//
// Per block (at most maxFrames of the last reset; longer blocks are cut into pieces):
//   1. Feedback clock: every 25 ms of audio one block is "due"; its boundary frame is sampled
//      into the FeedbackRecord and handed to the editor.
//   2. Silence gate, frame by frame: after exactly 3 s of digital silence (the tail) the engine
//      sleeps and outputs zeros; the first frame that is not silent wakes it.
//   3. Input to double (a non-finite sample becomes 0, a huge one is limited), a dry copy delayed by the latency
//      (54 ms), multiplicative noise on the samples that are not zero (keeps the filters out of
//      denormals), input gain, transformer stage, spectral compander (the wet path), even-harmonic
//      shaper, wet and dry gains with a smoothed ramp, out = dry + wet.
// So the output depends on the input and the parameters: not on how much silence the host plays
// before a signal once the fade-in after a reset is over (on silence every state settles), nor
// on where the host's blocks fall around the engine's sleep.
// Threads: reset() runs in the host's activation (not real-time) and allocates for 2 channels and
// maxFrames; render() runs on the audio thread and never allocates, locks or waits, whatever the
// parameters.
#include "core/grow_array.h"
#include "engine/feedback_record.h"
#include "engine/mirrored_ring.h"
#include "engine/spectral_compander.h"
#include "engine/vintage_shapers.h"

#include <cmath>
#include <cstdint>

namespace zarn {

// Parameter values of one block, in their plain units (see the parameter list).
struct EngineParameters {
    float inputGainDb = 0.0f;
    float wetGainDb = 0.0f;
    float dryGainDb = -INFINITY;
    int selectivity = 3;        // 0..5; 5 is the finest analysis
    bool compEnable = true;
    float compThresholdDb = -25.0f;
    float makeupDb = 3.0f;
    float compRatio = 1.8f;
    float attackLowMs = 0.6f;
    float attackHighMs = 0.6f;
    float releaseMs = 200.0f;
    float linkBandsPercent = 50.0f;
    float compWidthPercent = 100.0f;
    bool expRelative = false;
    float stereoLinkPercent = 100.0f;
    bool listen = false;
    bool vintage = false;
    float rateMinHz = 5.0f;
    float rateMaxHz = 24000.0f;
    int stage = 6;              // 0..6
    int even = 6;               // 0..6
    EqSettings sidechainEq;
    EqSettings outputEq;
};

// Ramped linear gain shared by the channels: current = (4000 current + target) / 4001 per frame.
class GainSmoother {
public:
    void reset() { current_ = -1.0; }
    void process(float targetDb, double* const* buffers, int channels, int frames);

private:
    double current_ = -1.0; // negative: not yet set, the first block takes the target at once
};

class SpectralEngine {
public:
    static constexpr int maxChannels = 2;

    // Sample rates the analysis serves, Hz. Below about 1.7 kHz the analysis gives non-finite
    // output; 8 kHz, the lowest rate audio hardware runs at, keeps a wide margin. Above the
    // highest the analysis history outgrows any sane size. At every other positive rate the
    // engine passes its input through, delayed by the latency, so that a host running at an
    // unusual rate still gets its audio, in time with the reported latency.
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 768000.0;
    static bool analysisServes(double sampleRate);
    // The latency is counted at no more than this rate: beyond it a longer delay would only cost
    // memory (the latency is then shorter than 54 ms, and still what the host is told).
    static constexpr double latencyRateCeiling = 2400000.0;
    // Largest input magnitude taken in (+20 dB over full scale); larger samples are limited to it.
    static constexpr double inputLimit = 10.0;

    // [activation, not real-time] Allocates every buffer for 2 channels and maxFrames, and builds
    // the analysis for `parameters`, so that no block allocates or rebuilds anything until the
    // settings change. channels is clamped to 1..2. At a positive rate the analysis does not
    // serve it only prepares the delayed pass-through; a rate that is not positive and finite
    // leaves it unready. Raises norix::OutOfMemoryError, leaving the engine unready.
    void reset(double sampleRate, int32_t maxFrames, int32_t channels, const EngineParameters& parameters = {});
    // False before a reset and after a failed one: render() outputs silence.
    bool ready() const { return maxFrames_ > 0; }
    // True after a reset at a rate the analysis does not serve: render() outputs the input
    // delayed by latency(), with non-finite samples as silence.
    bool passesThrough() const { return passThrough_; }
    // [activation, not real-time] Runs this engine on one kernel build, for the spectral kernels
    // and the Vintage shapers alike (tests compare the builds; ZARN_KERNELS does it for a whole
    // process); the chosen build by default. Takes effect at once; the state carries on.
    void useKernelBuild(KernelBuild build);

    // [audio thread] inputs: at least one pointer (channel 0 stands in for a missing channel 1);
    // outputs: numOutputs pointers, of which the first min(numOutputs, channels()) are processed
    // and any others get silence. While not ready every output gets silence.
    // receiver, when not null, gets each due block's record (it must not block).
    void render(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                int32_t frames, const EngineParameters& parameters, IFeedbackReceiver* receiver);

    int32_t latency() const { return latency_; }
    int32_t channels() const { return channels_; }
    int32_t feedbackPeriod() const { return feedbackPeriod_; }
    int32_t feedbackCounter() const { return feedbackCounter_; }
    int64_t silenceLimit() const { return silenceLimit_; }
    bool sleeping() const { return silentFrames_ >= silenceLimit_; }
    const FeedbackRecord& feedbackRecord() const { return record_; }
    const SpectralCompander& compander() const { return compander_; }

    // 54 ms in frames (single precision, rounded), counted at no more than latencyRateCeiling.
    static int32_t latencyFor(double sampleRate);

private:
    static CompanderSettings companderSettings(const EngineParameters& p);
    void renderPiece(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                     int32_t frames, const EngineParameters& p, IFeedbackReceiver* receiver);
    bool advanceFeedbackClock(int32_t frames, int32_t& boundary);
    static bool silentFrame(const float* const* inputs, int32_t numInputs, int32_t frame);
    // Frames from `from` on, before `to`, that are silent.
    static int32_t silentRun(const float* const* inputs, int32_t numInputs, int32_t from, int32_t to);
    // Frames from `from` on, before `to`, that the engine processes before it falls asleep; counts
    // their silence.
    int32_t awakeRun(const float* const* inputs, int32_t numInputs, int32_t from, int32_t to);
    void processFrames(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                       int32_t frames, const EngineParameters& p, const FeedbackTap& tap);
    static float inputDbOf(const EngineParameters& p);
    static float wetDbOf(const EngineParameters& p);
    static float makeupDbOf(const EngineParameters& p);
    void readInputs(const float* const* inputs, int32_t numInputs, int32_t frames);
    void delayDry(int32_t frames);
    void passThrough(float* const* outputs, int32_t numOutputs, int32_t frames);
    void addNoise(int32_t frames);
    void scaleFeedback(const EngineParameters& p, float inputDb, float wetDb, float makeupDb);
    void handOff(const EngineParameters& p, IFeedbackReceiver* receiver);

    SpectralCompander compander_;
    TransformerStage transformer_;
    const VintageShaperBuild* evenShaper_ = &vintageShaperBuild(); // chosen when made, off the audio thread
    GainSmoother inputGain_, wetGain_, dryGain_;
    MirroredRing dryDelay_[maxChannels];
    norix::GrowArray<double> work_{64};
    double* input_[maxChannels] = {};
    double* dry_[maxChannels] = {};
    double* wet_[maxChannels] = {};
    uint32_t noiseState_[maxChannels] = {};
    FeedbackRecord record_;
    float sampleRate_ = 0.0f;
    int32_t channels_ = 0;
    int32_t maxFrames_ = 0;
    bool passThrough_ = false;
    int32_t latency_ = 0;
    int32_t feedbackPeriod_ = 1;
    int32_t feedbackCounter_ = -1;
    int64_t silentFrames_ = 0;
    int64_t silenceLimit_ = 0;
};

} // namespace zarn
