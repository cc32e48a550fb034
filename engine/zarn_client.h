#pragma once
// ZarnClient: the plug-in itself, the one subclass of norix::Client that every format adapter
// instantiates (through norix::makeClient<ZarnClient>()). It supplies the fixed description, the
// I/O configurations (1 in / 1 out, then 2 in / 2 out), the 132 parameters of
// engine/parameter_list.h, the 13 factory presets of the embedded bank, a latency of 54 ms, a tail
// of 3 s and chunks of at most 512 frames. Nothing in it depends on the plug-in format.
//
// Threads: the description queries (latencyFrames, tailSeconds, maxFramesPerProcessCall and the
// construction steps) are pure and run on any thread, also on temporary clients that entry code
// builds only to read the description. resetProcessing runs in the host's activation call
// (not real-time) and renderBlock on the audio thread;
// createEditor on the UI thread. The constructor does no work: all audio state is built by the
// reset (the host's activation), so a client must be reset before it processes audio; until
// then, and after a failed reset, it outputs silence.
#include "client/client.h"
#include "engine/spectral_engine.h"

#include <cstdint>

namespace zarn {

class ZarnClient : public norix::Client {
public:
    ZarnClient() = default;
    ~ZarnClient() override;

    // [any thread] 54 ms rounded to the nearest frame, computed in single precision as the audio
    // path computes its dry delay: 2381 frames at 44.1 kHz, 2592 at 48 kHz, 5184 at 96 kHz
    // (SpectralEngine::latencyFor, which also bounds it at absurd rates).
    int32_t latencyFrames(double sampleRate) const override;
    // [any thread] 3 s: processing carries on for 3 s of digital silence before it sleeps.
    float tailSeconds() const override;
    // [any thread] 512.
    int32_t maxFramesPerProcessCall() const override;

    // [activation, not real-time] Runs this instance's engine on one kernel build (tests compare
    // the builds; ZARN_KERNELS does it for a whole process).
    void useKernelBuild(KernelBuild build) { engine_.useKernelBuild(build); }

protected:
    // [UI thread] The plug-in's editor.
    std::unique_ptr<norix::IGraphics> createEditor() override;

    // ---- Block processing ----------------------------------------------------------------------
    // The spectral engine (engine/spectral_engine.h); bodies in engine/zarn_processing.cpp.
    // [activation, not real-time] Prepares processing for numInputs channels (numOutputs equals
    // numInputs in every configuration) and chunks of at most maxFrames frames, with the analysis
    // built for the parameters' current values.
    void resetProcessing(double sampleRate, int32_t maxFrames, int32_t numInputs, int32_t numOutputs) override;
    // [audio thread] One chunk of at most maxFrames (of the last reset) frames.
    void renderBlock(const float* const* inputs, float* const* outputs, int32_t frames,
                     const norix::HostTimeInfo& timeInfo) override;

    // ---- Construction steps (called once, by Client::build) ------------------------------------
    void describePlugin(norix::PluginDescription& description) override;
    std::vector<norix::IOConfiguration> listIOConfigurations() override;
    std::vector<std::unique_ptr<norix::Parameter>> createParameterList() override;
    // The first kFactoryPresetCount programs of the embedded bank.
    std::vector<std::unique_ptr<norix::Preset>> createFactoryPresets() override;

private:
    // Hands the engine's feedback to the editor when the editor-access flag is free; never waits.
    class EditorFeedbackPort final : public IFeedbackReceiver {
    public:
        explicit EditorFeedbackPort(norix::Client& client) : client_(client) {}
        void receiveFeedback(FeedbackRecord* record) override;

    private:
        norix::Client& client_;
    };

    // [audio thread] The parameters' current values (read without locks) for one block.
    void readEngineParameters(EngineParameters& p) const;

    SpectralEngine engine_;
    EngineParameters snapshot_;
    uint32_t snapshotChanges_ = 0; // parameterChangeCount() when snapshot_ was read
    EditorFeedbackPort feedbackPort_{*this};
    int32_t inputs_ = 0;  // channel counts given to the last reset
    int32_t outputs_ = 0;
};

} // namespace zarn
