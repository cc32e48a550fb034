#pragma once
// BypassMixer: what the outputs carry while the host bypasses the plug-in. Processing delays the
// audio by the plug-in's latency, so bypassed output is the input delayed by the same latency:
// switching bypass never shifts the audio in time. A short linear crossfade between the processed
// and the delayed input keeps the switch free of clicks.
//
// 1. Every frame of every channel enters a delay line of `latency` frames (a power-of-two ring).
// 2. mix runs from 0 (processed) to 1 (bypassed) in steps of 1 / fadeFrames per frame towards
//    the requested state; output = processed x (1 - mix) + delayed input x mix.
// 3. Outputs without an input of the same index get delayed silence.
//
// Shared by the adapters whose host bypass is a switch of their own (VST3, AAX), so that every
// format switches alike.
//
// Threads: prepare at activation (allocates only when it must grow); process on the audio thread.
#include <cstdint>
#include <vector>

namespace norix {

class BypassMixer {
public:
    // The crossfade of a switch.
    static constexpr float fadeSeconds = 0.01f;
    // [any thread] Frames of the crossfade at a sample rate: at least one.
    static int32_t fadeFramesAt(float sampleRate);

    // [activation] channels: the most output channels process will see. Starts fully in the given
    // state (a restored bypass needs no fade).
    void prepare(int32_t channels, int32_t latencyFrames, int32_t fadeFrames, bool bypassed);

    // [audio thread] outputs already hold the processed audio; inputs are the same frames' input.
    void process(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                 int32_t frames, bool bypassed);

    int32_t latency() const { return latency_; }
    float mix() const { return mix_; }

private:
    void delayOnly(const float* const* inputs, int32_t numInputs, int32_t numOutputs, int32_t frames);

    std::vector<std::vector<float>> rings_;
    int32_t mask_ = 0;
    int32_t write_ = 0;
    int32_t latency_ = 0;
    float mix_ = 0.0f;
    float step_ = 1.0f;
};

} // namespace norix
