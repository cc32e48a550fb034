#include "engine/spectral_compander.h"

#include "engine/loudness.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

constexpr int cellsPerChunk = SpectralCompander::chunkFrames * maxBinStride;
constexpr float silentExpanderLevel = 1e-5f;

// Settings a host can send out of range or as NaN are brought back to something that works.
float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// A bin's magnitude for the editor, in single precision. The double sum of squares has range to
// spare for any bin, and its root rounds to the same float as the library's hypot, several times
// faster.
float binMagnitude(double re, double im)
{
    return static_cast<float>(std::sqrt(re * re + im * im));
}

} // namespace

void SpectralCompander::reset(int channels, float sampleRate)
{
    channels = std::clamp(channels, 1, maxChannels);
    // A channel that was not analysed has no configuration, and an analyser sized for another
    // rate drops its bins: start over. Forgotten before anything allocates, so that a reset that
    // raises cannot leave a configuration the analysers no longer have.
    if (channels != channels_ || sampleRate != sampleRate_)
        cachedSelIndex_ = -1;
    channels_ = channels;
    sampleRate_ = sampleRate;
    settleFrames_ = static_cast<int>(sampleRate * structureSettleSeconds);
    heldFrames_ = 0;
    awaitingFirstBlock_ = true;
    previousCompOn_ = true;
    previousListen_ = false;
    // The wet path fades in after every reset, as in a fresh instance, also when the analysis is
    // kept (and not configured again).
    fadeInRamp_ = 0.0;
    if (!releaseTable_ || releaseTable_->sampleRate() != sampleRate)
        releaseTable_ = ReleaseCurveTable::forSampleRate(sampleRate);
    for (int c = 0; c < maxChannels; ++c) {
        smoothers_[c].reset(1.0, sampleRate);
        crest_[c].reset(BinLevelFollower::crest, 4.0f, 0.0008f, 0.1308f, 0.005f, sampleRate);
        depth_[c].reset(BinLevelFollower::depth, 0.0f, 0.0008f, 0.156f, 0.066456f, sampleRate);
        analysers_[c].reserve(sampleRate, chunkFrames);
        // A reset starts from silence: what played before it must not sound again through an
        // analysis kept for the same rate and structure.
        analysers_[c].clearHistory();
    }
    levelWork_.resize(size_t(maxChannels + 1) * cellsPerChunk);
    gainWork_.resize(size_t(maxChannels + 1) * cellsPerChunk);
    // Written here, so that their pages are in place before the first block, not faulted in by it.
    std::fill(levelWork_.begin(), levelWork_.end(), 0.0f);
    std::fill(gainWork_.begin(), gainWork_.end(), 0.0f);
}

void SpectralCompander::useKernels(const SpectralKernels& kernels)
{
    kernels_ = &kernels;
    for (ErbSlidingAnalyser& analyser : analysers_)
        analyser.useKernels(kernels);
}

void SpectralCompander::prepare(const CompanderSettings& s)
{
    if (channels_ == 0)
        return;
    const Structure wanted{std::clamp(s.selIndex, 0, selectivityCount - 1), s.minHz, s.maxHz};
    if (!configured() || !(wanted == current()))
        configure(wanted.minHz, wanted.maxHz, wanted.selIndex);
    pending_ = current();
    heldFrames_ = 0;
    refreshEqCurves(s);
    prepareDynamics(s);
}

void SpectralCompander::followStructure(const CompanderSettings& s, int frames)
{
    const Structure wanted{std::clamp(s.selIndex, 0, selectivityCount - 1), s.minHz, s.maxHz};
    if (!configured() || (awaitingFirstBlock_ && !(wanted == current()))) {
        // Nothing heard yet with the analysis in use: build the one asked for without waiting.
        configure(wanted.minHz, wanted.maxHz, wanted.selIndex);
        pending_ = wanted;
        heldFrames_ = 0;
        return;
    }
    if (wanted == current()) {
        pending_ = wanted; // back where it was: nothing to rebuild
        return;
    }
    // A host ramp moves these in many small steps: rebuild once the value has held still.
    if (!(wanted == pending_)) {
        pending_ = wanted;
        heldFrames_ = 0;
    }
    if (heldFrames_ >= settleFrames_)
        configure(wanted.minHz, wanted.maxHz, wanted.selIndex);
    else
        heldFrames_ += frames;
}

void SpectralCompander::configure(float minHz, float maxHz, int selIndex)
{
    fadeInRamp_ = 0.0;
    for (ErbSlidingAnalyser& analyser : analysers_)
        analyser.configure(maxHz, minHz, selIndex);
    for (BinGainSmoother& smoother : smoothers_)
        smoother.configure();
    const ErbSlidingAnalyser& a = analysers_[0];
    float normGain[maxBinStride];
    for (int b = 0; b < a.bins(); ++b)
        normGain[b] = static_cast<float>(a.normMagnitude(b));
    std::fill(std::begin(compLoudness_), std::end(compLoudness_), 0.0f);
    computeLoudnessWeights(compressorLoudness, a.plan().hz.data(), normGain, a.bins(), compLoudness_);
    cachedSelIndex_ = selIndex;
    cachedMinHz_ = minHz;
    cachedMaxHz_ = maxHz;
    cachedSampleRate_ = sampleRate_;
    cachedAtkLo_ = cachedAtkHi_ = -1.0f;
    outputEqValid_ = sidechainEqValid_ = false;
}

void SpectralCompander::refreshEqCurves(const CompanderSettings& s)
{
    const float* notes = analysers_[0].plan().note.data();
    int n = bins();
    if (!outputEqValid_ || !(s.outputEq == cachedOutputEq_)) {
        std::fill(std::begin(outputCurve_), std::end(outputCurve_), 0.0f);
        std::fill(outputCurve_, outputCurve_ + n, 1.0f);
        computeEqCurve(notes, outputCurve_, n, s.outputEq);
        cachedOutputEq_ = s.outputEq;
        outputEqValid_ = true;
    }
    if (!sidechainEqValid_ || !(s.sidechainEq == cachedSidechainEq_)) {
        std::copy(std::begin(compLoudness_), std::end(compLoudness_), sidechainWeight_);
        computeEqCurve(notes, sidechainWeight_, n, s.sidechainEq);
        cachedSidechainEq_ = s.sidechainEq;
        sidechainEqValid_ = true;
    }
}

void SpectralCompander::prepareDynamics(const CompanderSettings& s)
{
    float release = std::max(finiteOr(s.release, 0.1f), 1e-6f);
    float atkLo = std::max(finiteOr(s.atkLo, 0.0006f), 1e-6f);
    float atkHi = std::max(finiteOr(s.atkHi, 0.0006f), 1e-6f);
    for (int c = 0; c < channels_; ++c)
        depth_[c].setTimeConstants(0.156f + 0.047f * release, 0.066456f + 0.047f * release);
    if (atkLo != cachedAtkLo_ || atkHi != cachedAtkHi_) {
        const float* notes = analysers_[0].plan().note.data();
        std::fill(std::begin(attack_), std::end(attack_), 1.0);
        for (int b = 0; b < bins(); ++b) {
            double tau = atkLo * std::pow(double(atkHi) / atkLo, (notes[b] - 16.0) / 120.0);
            attack_[b] = 1.0 - std::exp(-1.0 / (double(sampleRate_) * tau));
        }
        cachedAtkLo_ = atkLo;
        cachedAtkHi_ = atkHi;
    }
    const DynamicsKey key{s.release, s.threshold, s.ratio, s.bandLink, sampleRate_, bins()};
    if (dynamicsValid_ && key == cachedDynamics_)
        return; // NaN settings never compare equal: they are worked out again, harmlessly
    cachedDynamics_ = key;
    dynamicsValid_ = true;
    releaseCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (double(release) * sampleRate_)));
    thresholdLinear_ = std::exp(finiteOr(s.threshold, 0.0f) * 0.115129255f);
    float ratio = std::max(finiteOr(s.ratio, 1.0f), 1.0f);
    gainExponent_ = 1.0f / ratio - 1.0f;
    BandLinkBoxes boxes = bandLinkBoxes(bins(), s.bandLink);
    boxA_ = boxes.first;
    boxB_ = boxes.second;
}

BandLinkBoxes bandLinkBoxes(int bins, float link)
{
    link = std::clamp(finiteOr(link, 0.0f), 0.0f, 1.0f);
    int span = static_cast<int>(static_cast<float>(std::pow(2.0 * bins + 1.0, double(link))) + 0.5f);
    return {span / 2 * 2 + 1, (span - 1) / 2 * 2 + 1};
}

void SpectralCompander::process(const CompanderSettings& s, const double* const* in, double* const* wet, int frames,
                                const FeedbackTap& tap)
{
    if (frames <= 0 || channels_ == 0)
        return;
    followStructure(s, frames);
    if (tap.due) {
        FeedbackRecord& r = *tap.record;
        r.binCount = bins();
        r.minHz = cachedMinHz_;
        r.maxHz = cachedMaxHz_;
        std::copy_n(analysers_[0].plan().hz.begin(), bins(), r.binHz.begin());
    }
    refreshEqCurves(s);
    if (s.compOn && !s.listen)
        prepareDynamics(s);
    for (int start = 0; start < frames; start += chunkFrames)
        processChunk(s, in, wet, start, std::min(chunkFrames, frames - start), tap);
    fadeIn(s, wet, frames);
    awaitingFirstBlock_ = false;
}

void SpectralCompander::processChunk(const CompanderSettings& s, const double* const* in, double* const* wet,
                                     int start, int frames, const FeedbackTap& tap)
{
    const int stride = analysers_[0].stride();
    const bool dueHere = tap.due && tap.boundary >= start && tap.boundary < start + frames;
    const int tapRow = (tap.boundary - start) * stride;
    const bool compress = s.compOn && !s.listen;
    double* re[maxChannels] = {analysers_[0].binsRe(), analysers_[1].binsRe()};
    double* im[maxChannels] = {analysers_[0].binsIm(), analysers_[1].binsIm()};
    float* levels[maxChannels] = {levelWork_.data(), levelWork_.data() + cellsPerChunk};
    float* gains[maxChannels] = {gainWork_.data(), gainWork_.data() + cellsPerChunk};

    for (int c = 0; c < channels_; ++c)
        analysers_[c].analyse(in[c] + start, frames);
    if (s.compOn || s.listen || dueHere) {
        float width = std::clamp(finiteOr(s.compWidth, 1.0f), 0.0f, 4.0f);
        kernels_->detect(re, im, channels_, (1.0f + width) * 0.5f, (1.0f - width) * 0.5f, sidechainWeight_, levels,
                         s.listen, stride, frames);
    }
    if (dueHere) {
        FeedbackRecord& r = *tap.record;
        for (int b = 0; b < bins(); ++b)
            r.sidechainSpectrum[b] = r.compLevel[b] = levels[0][tapRow + b];
    }
    if (compress)
        computeGains(s, frames);
    else
        for (int c = 0; c < channels_; ++c)
            std::fill(gains[c], gains[c] + frames * stride, 1.0f);
    if (dueHere) {
        FeedbackRecord& r = *tap.record;
        for (int b = 0; b < bins(); ++b) {
            r.compGain[b] = gains[0][tapRow + b];
            r.expGain[b] = 1.0f;
            r.expLevel[b] = silentExpanderLevel;
        }
    }
    const float* shapedFrom[maxChannels] = {gains[0], gains[1]};
    double link = channels_ == 2 ? std::clamp(double(finiteOr(s.stereoLink, 0.0f)), 0.0, 1.0) : 0.0;
    if (!s.listen && bins() > 0) {
        // Gains and resynthesis in one pass. The editor's frame, when one is due, gets its scaled
        // bins from a copy, so that the audio takes the same path whichever chunk the host's block
        // size makes due.
        if (dueHere)
            recordOutputSpectrum(shapedFrom, link, re, im, tapRow, *tap.record);
        const double* binsRe[maxChannels] = {re[0], re[1]};
        const double* binsIm[maxChannels] = {im[0], im[1]};
        double* out[maxChannels] = {wet[0] + start, channels_ > 1 ? wet[1] + start : nullptr};
        kernels_->applyAndResynthesise(shapedFrom, outputCurve_, channels_, link, analysers_[0].normRe(),
                                       analysers_[0].normIm(), binsRe, binsIm, stride, frames, out);
        return;
    }
    if (!s.listen)
        kernels_->applyGains(shapedFrom, outputCurve_, channels_, link, re, im, stride, frames);
    if (dueHere) {
        FeedbackRecord& r = *tap.record;
        for (int b = 0; b < bins(); ++b)
            r.outputSpectrum[b] = binMagnitude(re[0][tapRow + b], im[0][tapRow + b]);
    }
    for (int c = 0; c < channels_; ++c)
        analysers_[c].resynthesise(wet[c] + start, frames);
}

void SpectralCompander::recordOutputSpectrum(const float* const* gains, double link, double* const* re,
                                             double* const* im, int tapRow, FeedbackRecord& record) const
{
    alignas(32) double rowRe[maxChannels][maxBinStride], rowIm[maxChannels][maxBinStride];
    double* scaledRe[maxChannels] = {rowRe[0], rowRe[1]};
    double* scaledIm[maxChannels] = {rowIm[0], rowIm[1]};
    const float* rowGains[maxChannels] = {gains[0] + tapRow, gains[1] + tapRow};
    const int stride = analysers_[0].stride();
    for (int c = 0; c < channels_; ++c) {
        std::copy_n(re[c] + tapRow, stride, rowRe[c]);
        std::copy_n(im[c] + tapRow, stride, rowIm[c]);
    }
    kernels_->applyGains(rowGains, outputCurve_, channels_, link, scaledRe, scaledIm, stride, 1);
    for (int b = 0; b < bins(); ++b)
        record.outputSpectrum[b] = binMagnitude(rowRe[0][b], rowIm[0][b]);
}

void SpectralCompander::computeGains(const CompanderSettings&, int frames)
{
    const int stride = analysers_[0].stride();
    const float* notes = analysers_[0].plan().note.data();
    float* scratch = gainWork_.data() + maxChannels * cellsPerChunk;
    for (int c = 0; c < channels_; ++c) {
        // The channels take turns with the crest matrix; the depth lives in the gains until the
        // static gain has read it and the smoother overwrites it.
        float* levels = levelWork_.data() + c * cellsPerChunk;
        float* crest = levelWork_.data() + maxChannels * cellsPerChunk;
        float* gains = gainWork_.data() + c * cellsPerChunk;
        float* depth = gains;
        crest_[c].prepare(notes, bins(), levels);
        depth_[c].prepare(notes, bins(), levels);
        BinLevelFollower::runCrestAndDepth(*kernels_, crest_[c], depth_[c], levels, crest, depth, stride, frames);
        kernels_->staticGain(levels, depth, thresholdLinear_, gainExponent_, frames * stride);
        smoothers_[c].run(*kernels_, *releaseTable_, attack_, releaseCoefficient_, crest, levels, gains, stride, frames);
        if (bins() > 0) {
            kernels_->blurTwice(boxA_, boxB_, bins(), gains, scratch, stride, frames);
        }
    }
}

void SpectralCompander::fadeIn(const CompanderSettings& s, double* const* wet, int frames)
{
    if ((previousCompOn_ && !s.compOn) || s.listen != previousListen_)
        fadeInRamp_ = 0.0;
    previousCompOn_ = s.compOn;
    previousListen_ = s.listen;
    if (fadeInRamp_ >= 1.0)
        return;
    double step = 3.0 / sampleRate_;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels_; ++c)
            wet[c][i] *= fadeInRamp_;
        fadeInRamp_ = std::min(1.0, fadeInRamp_ + step);
    }
}

} // namespace zarn
