/*
 * Records every host callback as text in calls, in arrival order, so tests can compare whole
 * sequences across host and listeners. TestClient builds its parameters and factory presets from a
 * TestClientSetup and logs each construction hook in constructionCalls. Rendering records the
 * buffers and time, drains incoming MIDI only when the description says MIDI is received, then
 * runs onRender; a reset is recorded before its optional failure.
 */
#pragma once
// Test doubles for the plug-in model: a host command that records what it hears, an editor that
// records its own destruction, and a small client whose hooks record their calls.
#include "client/client.h"
#include "client/parameter_kinds.h"
#include "core/errors.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace testclient {

using namespace norix;

class RecordingHostCommand : public IHostCommand {
public:
    // Format and host kind are only reported back through the two query methods.
    explicit RecordingHostCommand(PluginFormatId format = PluginFormatId::vst2, HostKind kind = HostKind::reaper)
        : format_(format), kind_(kind)
    {
    }
    void hostEditBegin(int32_t index) override { calls.push_back("begin " + std::to_string(index)); }
    // Each automate adds the index to calls and the value to automated, so the two lists stay in
    // step.
    void hostAutomate(int32_t index, float value) override
    {
        calls.push_back("automate " + std::to_string(index));
        automated.push_back(value);
    }
    void hostEditEnd(int32_t index) override { calls.push_back("end " + std::to_string(index)); }
    // Logs the requested size and answers with acceptResize, which a test can set to false to
    // refuse.
    bool hostResizeRequest(int32_t width, int32_t height) override
    {
        calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
        return acceptResize;
    }
    HostKind hostApplicationKind() override { return kind_; }
    PluginFormatId hostFormatId() override { return format_; }

    std::vector<std::string> calls;
    std::vector<float> automated;
    bool acceptResize = true;

private:
    PluginFormatId format_;
    HostKind kind_;
};

class FakeEditor : public IGraphics {
public:
    // destroyed may be null; when set, the destructor raises it so a test can see when the editor
    // is disposed.
    explicit FakeEditor(std::atomic<bool>* destroyed = nullptr) : destroyed_(destroyed) {}
    ~FakeEditor() override
    {
        if (destroyed_)
            destroyed_->store(true);
    }
    // Opens no window and returns null.
    void* openEditorWindow(void*, void*, IClient*, WindowBackendKind) override { return nullptr; }
    void closeEditorWindow() override {}
    // A fixed 800×600; the valid-size methods leave the sizes as given.
    void editorSize(int32_t& width, int32_t& height) override
    {
        width = 800;
        height = 600;
    }
    bool isSizeAdjustable() override { return true; }
    void largestValidSizeBelow(int32_t&, int32_t&) override {}
    void nearestValidSize(int32_t&, int32_t&) override {}
    bool resizeEditorWindow(int32_t, int32_t) override { return true; }

private:
    std::atomic<bool>* destroyed_;
};

// One renderBlock call: the first input and output channel pointers, null when the array itself
// was null, plus frames and sample position.
struct RenderCall {
    const float* input0;
    float* output0;
    int32_t frames;
    int64_t timeInSamples;
};

// The arguments of one resetProcessing call.
struct ResetCall {
    double sampleRate;
    int32_t maxFrames;
    int32_t numInputs;
    int32_t numOutputs;
};

// Options that shape a TestClient; set before makeClient.
struct TestClientSetup {
    int32_t maxFramesPerProcessCall = 512;
    bool hasEditor = true;
    bool sendsMidi = false;
    bool receivesMidi = false;
    int32_t presetCount = 3;
    int32_t floatParameterCount = 4; // linear 0..1 parameters after the three fixed ones
};

// Parameters: 0 bool "Power" (on), 1 integer "Mode" 0..5 (2), 2 gain "Gain" (0 dB, max 6, shape 2),
// then floatParameterCount linear parameters "Level n" 0..1 (0.25).
class TestClient : public Client {
public:
    explicit TestClient(TestClientSetup setup = {}) : setup_(setup) {}
    ~TestClient() override
    {
        if (onDestroy)
            onDestroy();
    }

    // Mutable because the const maxFramesPerProcessCall also logs its call.
    mutable std::vector<std::string> constructionCalls;
    std::vector<RenderCall> renders;
    std::vector<ResetCall> resets;
    // Passed to each FakeEditor that createEditor makes, so it must be set before the editor is
    // created.
    std::atomic<bool>* editorDestroyed = nullptr;
    // Runs last in renderBlock, after the call is recorded and MIDI drained.
    std::function<void(TestClient&, int32_t frames)> onRender;
    std::function<void()> onDestroy; // called first in the destructor
    std::vector<MidiEvent> receivedMidi; // incoming events, taken in every renderBlock
    bool failResets = false; // resetProcessing raises OutOfMemoryError, as a reset short of memory does

    int32_t maxFramesPerProcessCall() const override
    {
        constructionCalls.push_back("maxFrames");
        return setup_.maxFramesPerProcessCall;
    }

protected:
    std::unique_ptr<IGraphics> createEditor() override { return std::make_unique<FakeEditor>(editorDestroyed); }
    void resetProcessing(double sampleRate, int32_t maxFrames, int32_t numInputs, int32_t numOutputs) override
    {
        // Recorded before the throw, so resets also lists failed attempts.
        resets.push_back({sampleRate, maxFrames, numInputs, numOutputs});
        if (failResets)
            throw OutOfMemoryError();
    }
    void renderBlock(const float* const* inputs, float* const* outputs, int32_t frames,
                     const HostTimeInfo& timeInfo) override
    {
        renders.push_back({inputs ? inputs[0] : nullptr, outputs ? outputs[0] : nullptr, frames, timeInfo.timeInSamples});
        // Takes events earliest first and removes each, only while the description reports MIDI
        // input; otherwise they stay queued.
        for (MidiEventQueue& queue = incomingMidiQueue(); description().receivesMidi && !queue.empty();
             queue.removeEarliest())
            receivedMidi.push_back(queue.earliest());
        if (onRender)
            onRender(*this, frames);
    }
    void describePlugin(PluginDescription& description) override
    {
        constructionCalls.push_back("describe");
        description.pluginName = "Test";
        description.pluginCode = {'T', 's', 't', '1'};
        description.versionMajor = 1;
        description.versionMinor = 0;
        description.versionPatch = 1;
        description.hasEditor = setup_.hasEditor;
        description.sendsMidi = setup_.sendsMidi;
        description.receivesMidi = setup_.receivesMidi;
    }
    std::vector<IOConfiguration> listIOConfigurations() override
    {
        constructionCalls.push_back("io");
        return {{1, 1}, {2, 2}};
    }
    std::vector<std::unique_ptr<Parameter>> createParameterList() override
    {
        constructionCalls.push_back("parameters");
        // Tests find parameters by these indices: Power 0 (default on), Mode 1 (0..5, default 2),
        // Gain 2, then Level at 3 + i with default 0.25 on 0..1.
        std::vector<std::unique_ptr<Parameter>> list;
        list.push_back(std::make_unique<BoolParameter>("Power", 0, true));
        list.push_back(std::make_unique<IntegerParameter>("Mode", "", 1, 2, 0, 5));
        list.push_back(std::make_unique<GainParameter>("Gain", 2, 2.0, 0.0, 6.0));
        for (int32_t i = 0; i < setup_.floatParameterCount; ++i)
            list.push_back(std::make_unique<LinearFloatParameter>("Level", "%", 3 + i, 0.25, 0.0, 1.0));
        return list;
    }
    std::vector<std::unique_ptr<Preset>> createFactoryPresets() override
    {
        constructionCalls.push_back("presets");
        std::vector<std::unique_ptr<Preset>> presets;
        for (int32_t i = 0; i < setup_.presetCount; ++i) {
            // Each factory preset is built by makeDefaultPreset and differs only by its name,
            // "Preset i".
            auto preset = makeDefaultPreset(*this);
            preset->rename("Preset " + std::to_string(i));
            presets.push_back(std::move(preset));
        }
        return presets;
    }

private:
    TestClientSetup setup_;
};

} // namespace testclient
