#pragma once
// SpectralCompander: the wet path. Each channel is analysed into ERB bins; a stereo-linked,
// loudness- and equaliser-weighted copy of the bins drives a compressor per bin and sample; the
// gains are smoothed, blurred across bins, shaped by the output equaliser and multiplied in, and
// the bins are resynthesised.
//
// Per block:
//   1. (Re)configure the analysis when rate, selectivity or range changed (history restarts,
//      the wet output fades in over 1/3 s). During playback a change of selectivity or range is
//      applied once it has held for structureSettleSeconds, so that a host ramp of many small
//      steps costs one rebuild, not one per step; until then the analysis in use carries on.
//      A change that arrives between a reset and the first block (a host restoring its state or
//      a preset right after activation) is applied at once: nothing has been heard yet, so the
//      block starts as if the reset had been given those settings.
//   2. Refresh the EQ curves whose settings changed.
//   3. Per chunk of up to chunkFrames samples: analyse; detector = link(width) x weight;
//      level = |detector| + 1e-7; crest and depth followers; static gain
//      (level/T)^(1/ratio - 1) on level + 0.02 depth, floored at 0.000237; smoothing with per-bin
//      attack and crest-driven release; two box blurs across bins (a triangle as wide as
//      "C. Link Bands" asks); shape, output EQ, stereo link; multiply; resynthesise.
//      Listen: the weighted detector itself is resynthesised.
//   4. Fade the wet output in after a configuration, after Comp Enable went off, or after Listen
//      toggled.
// Processing in chunks gives the same result as whole blocks (every step is per sample or per
// frame) while the working set stays in cache.
//
// Threads: audio thread only. reset() allocates everything for 2 channels and 64 bins; process()
// never allocates, whatever the settings.
#include "core/grow_array.h"
#include "engine/eq_curve.h"
#include "engine/erb_analyser.h"
#include "engine/feedback_record.h"
#include "engine/level_followers.h"

namespace zarn {

struct CompanderSettings {
    bool compOn = true;
    bool listen = false;
    int selIndex = 2;          // 0 finest .. 5 coarsest
    float minHz = 5.0f;        // analysis range, Hz
    float maxHz = 24000.0f;
    float threshold = -54.1f;  // dB
    float ratio = 1.8f;
    float atkLo = 0.0006f / 2.2f; // s, at note 16
    float atkHi = 0.0006f / 2.2f; // s, at note 136
    float release = 0.2f / 2.2f;  // s
    float bandLink = 0.5f;     // 0..1
    float compWidth = 1.0f;    // sidechain stereo width, 0..4
    float stereoLink = 1.0f;   // 0..1
    EqSettings sidechainEq;
    EqSettings outputEq;
};

// Box sizes of the two blurs across bins for "C. Link Bands" (0..1): s = round((2 bins + 1)^link),
// boxes s rounded up and down to odd sizes, so 0 leaves bins alone and 1 averages all of them.
struct BandLinkBoxes {
    int first;
    int second;
};
BandLinkBoxes bandLinkBoxes(int bins, float link);

// The frame of a block whose analysis goes to the editor.
struct FeedbackTap {
    FeedbackRecord* record = nullptr;
    bool due = false;
    int boundary = 0;
};

class SpectralCompander {
public:
    static constexpr int chunkFrames = 64;
    static constexpr int maxChannels = 2;
    // How long a new selectivity or analysis range must hold before the analysis is rebuilt.
    static constexpr float structureSettleSeconds = 0.2f;

    // [activation] Allocates; raises norix::OutOfMemoryError. Keeps the analysis (its bins,
    // not what it heard) when rate and channel count are unchanged. The next process() takes any
    // selectivity or range at once.
    void reset(int channels, float sampleRate);
    // [activation] Builds the analysis, the curves and the dynamics for settings at once (no
    // settle time), so that the next process() builds nothing. Never allocates.
    void prepare(const CompanderSettings& settings);
    // [activation] Runs the analysis and the dynamics on one kernel build (tests compare the
    // builds); the chosen build by default.
    void useKernels(const SpectralKernels& kernels);
    // [audio thread] From `in` into `wet` (channels() buffers of frames doubles each).
    void process(const CompanderSettings& settings, const double* const* in, double* const* wet, int frames,
                 const FeedbackTap& tap);

    int channels() const { return channels_; }
    int bins() const { return analysers_[0].bins(); }
    const ErbSlidingAnalyser& analyser(int channel) const { return analysers_[channel]; }
    double fadeInRamp() const { return fadeInRamp_; }
    const float* sidechainWeight() const { return sidechainWeight_; }

    // Analysis range in use (what the last rebuild was for).
    float minHz() const { return cachedMinHz_; }
    float maxHz() const { return cachedMaxHz_; }
    int selIndex() const { return cachedSelIndex_; }

private:
    struct ChunkContext;
    // What a rebuild of the analysis depends on, besides the sample rate.
    struct Structure {
        int selIndex = -1;
        float minHz = -1.0f;
        float maxHz = -1.0f;
        bool operator==(const Structure&) const = default;
    };
    bool configured() const { return cachedSelIndex_ >= 0 && cachedSampleRate_ == sampleRate_; }
    Structure current() const { return {cachedSelIndex_, cachedMinHz_, cachedMaxHz_}; }
    void followStructure(const CompanderSettings& settings, int frames);

    void configure(float minHz, float maxHz, int selIndex);
    void refreshEqCurves(const CompanderSettings& settings);
    void prepareDynamics(const CompanderSettings& settings);
    void processChunk(const CompanderSettings& settings, const double* const* in, double* const* wet, int start,
                      int frames, const FeedbackTap& tap);
    void computeGains(const CompanderSettings& settings, int frames);
    // The editor's output spectrum: the bins of one frame of the chunk times their output gains.
    void recordOutputSpectrum(const float* const* gains, double link, double* const* re, double* const* im,
                              int tapRow, FeedbackRecord& record) const;
    void fadeIn(const CompanderSettings& settings, double* const* wet, int frames);

    const SpectralKernels* kernels_ = &spectralKernels(); // chosen when made, off the audio thread
    ErbSlidingAnalyser analysers_[maxChannels];
    BinLevelFollower crest_[maxChannels];
    BinLevelFollower depth_[maxChannels];
    BinGainSmoother smoothers_[maxChannels];
    std::shared_ptr<const ReleaseCurveTable> releaseTable_; // shared by the instances at this rate
    norix::GrowArray<float> levelWork_{64};  // per channel: levels (chunk x 64 each); then one crest
    norix::GrowArray<float> gainWork_{64};   // per channel: depth, then gains; then one blur scratch
    alignas(32) float compLoudness_[maxBinStride] = {};
    alignas(32) float sidechainWeight_[maxBinStride] = {};
    alignas(32) float outputCurve_[maxBinStride] = {};
    alignas(32) double attack_[maxBinStride] = {};
    EqSettings cachedOutputEq_, cachedSidechainEq_;
    bool outputEqValid_ = false, sidechainEqValid_ = false;

    int channels_ = 0;
    float sampleRate_ = -1.0f;
    int cachedSelIndex_ = -1;
    float cachedMinHz_ = -1.0f, cachedMaxHz_ = -1.0f, cachedSampleRate_ = -1.0f;
    float cachedAtkLo_ = -1.0f, cachedAtkHi_ = -1.0f;
    bool previousCompOn_ = true, previousListen_ = false;
    double fadeInRamp_ = 0.0;
    Structure pending_;    // the structure the settings ask for, waiting to settle
    int heldFrames_ = 0;   // how long pending_ has held
    int settleFrames_ = 0;
    bool awaitingFirstBlock_ = false; // no block processed since the last reset
    // Per block, derived from the settings.
    // The settings the coefficients below were worked out from: most blocks bring the same ones.
    struct DynamicsKey {
        float release, threshold, ratio, bandLink, sampleRate;
        int bins;
        bool operator==(const DynamicsKey&) const = default;
    };
    DynamicsKey cachedDynamics_{};
    bool dynamicsValid_ = false;
    float releaseCoefficient_ = 0.0f;
    float thresholdLinear_ = 1.0f;
    float gainExponent_ = 0.0f;
    int boxA_ = 1, boxB_ = 1;
};

} // namespace zarn
