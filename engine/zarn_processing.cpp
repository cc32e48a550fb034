// ZarnClient's audio processing: a parameter snapshot per block, the spectral engine, and the
// feedback hand-off to the editor.
#include "engine/parameter_list.h"
#include "engine/zarn_client.h"

namespace zarn {

namespace {

// Fills one EQ's settings. band maps a band number and a field to a parameter index, so the same
// code reads the sidechain and output EQs, which differ only in their index functions. Float
// values arrive as double and are narrowed to float.
void readEqSettings(const norix::Client& client, EqSettings& eq, int enable, int (*band)(int, int), int tilt)
{
    eq.enabled = client.boolParameterValue(enable);
    for (int k = 0; k < kEqBandCount; ++k) {
        EqBand& b = eq.bands[k];
        b.enabled = client.boolParameterValue(band(k, param::BandEnable));
        b.hz = static_cast<float>(client.floatParameterValue(band(k, param::BandHz)));
        b.gainDb = static_cast<float>(client.floatParameterValue(band(k, param::BandGain)));
        b.bandwidth = static_cast<float>(client.floatParameterValue(band(k, param::BandWidth)));
    }
    eq.tiltDb = static_cast<float>(client.floatParameterValue(tilt));
}

} // namespace

void ZarnClient::resetProcessing(double sampleRate, int32_t maxFrames, int32_t numInputs, int32_t numOutputs)
{
    // The channel counts are kept for renderBlock, which hands them to the engine every block. The
    // change count is taken before the values are read, so a change stored during the read makes
    // the next block read again.
    inputs_ = numInputs;
    outputs_ = numOutputs;
    snapshotChanges_ = parameterChangeCount();
    readEngineParameters(snapshot_);
    engine_.reset(sampleRate, maxFrames, numInputs, snapshot_);
}

void ZarnClient::renderBlock(const float* const* inputs, float* const* outputs, int32_t frames,
                             const norix::HostTimeInfo&)
{
    // A zero or negative frame count returns before the snapshot or the engine is touched, and the
    // outputs are left unwritten.
    if (frames <= 0)
        return;
    // Read before the values: a change stored meanwhile moves the count again for the next block.
    const uint32_t changes = parameterChangeCount();
    // The snapshot is read again only when the change count has moved since the last read;
    // otherwise the block reuses it.
    if (changes != snapshotChanges_) {
        snapshotChanges_ = changes;
        readEngineParameters(snapshot_);
    }
    engine_.render(inputs, inputs_, outputs, outputs_, frames, snapshot_, &feedbackPort_);
}

void ZarnClient::readEngineParameters(EngineParameters& p) const
{
    auto real = [this](int index) { return static_cast<float>(floatParameterValue(index)); };
    p.inputGainDb = real(param::InputGain);
    p.wetGainDb = real(param::WetGain);
    p.dryGainDb = real(param::DryGain);
    // Selectivity, Stage and Even are read as integers; the other fields are read as floats or
    // booleans.
    p.selectivity = intParameterValue(param::Selectivity);
    p.compEnable = boolParameterValue(param::CompEnable);
    p.compThresholdDb = real(param::CompThreshold);
    p.makeupDb = real(param::Makeup);
    p.compRatio = real(param::CompRatio);
    p.attackLowMs = real(param::AttackLo);
    p.attackHighMs = real(param::AttackHi);
    p.releaseMs = real(param::CompRelease);
    p.linkBandsPercent = real(param::CompLinkBands);
    p.compWidthPercent = real(param::CompSidechainWidth);
    p.expRelative = boolParameterValue(param::ExpRelative);
    p.stereoLinkPercent = real(param::StereoLink);
    p.listen = boolParameterValue(param::Listen);
    p.vintage = boolParameterValue(param::Vintage);
    p.rateMinHz = real(param::RateMin);
    p.rateMaxHz = real(param::RateMax);
    p.stage = intParameterValue(param::Stage);
    p.even = intParameterValue(param::Even);
    readEqSettings(*this, p.sidechainEq, param::SidechainEqEnable, param::sidechainBand, param::SidechainTilt);
    readEqSettings(*this, p.outputEq, param::OutputEqEnable, param::outputBand, param::OutputTilt);
}

void ZarnClient::EditorFeedbackPort::receiveFeedback(FeedbackRecord* record)
{
    if (!client_.tryAcquireEditor())
        return; // no editor, or it is being created or destroyed: nothing is sent, nobody waits
    // An editor that does not implement IFeedbackReceiver gets nothing, and the flag is still
    // released.
    if (auto* editor = dynamic_cast<IFeedbackReceiver*>(client_.editor()))
        editor->receiveFeedback(record);
    client_.releaseEditor();
}

} // namespace zarn
