/*
 * Delays every input through per-channel power-of-two rings and blends the host's processed output
 * towards that delayed input. prepare sizes the rings and starts mix_ at its target. process moves
 * mix_ one step per frame, writing each input frame before it reads the frame from latency frames
 * back.
 */
#include "client/bypass_mixer.h"

#include <algorithm>
#include <bit>

namespace norix {

int32_t BypassMixer::fadeFramesAt(float sampleRate)
{
    const float frames = sampleRate * fadeSeconds;
    // A NaN rate fails the comparison and gives 1. For example, 48000 Hz gives 480 frames, and the
    // result never exceeds one million frames.
    return frames >= 1.0f ? static_cast<int32_t>(std::min(frames, 1.0e6f)) : 1; // NaN too
}

void BypassMixer::prepare(int32_t channels, int32_t latencyFrames, int32_t fadeFrames, bool bypassed)
{
    latency_ = std::max(0, latencyFrames);
    // The ring holds at least latency + 1 frames, so the slot read latency frames back is never
    // the one just written. For example, latency 256 gives 512 slots and mask 511.
    const auto size = std::bit_ceil(static_cast<uint32_t>(latency_) + 1);
    mask_ = static_cast<int32_t>(size - 1);
    rings_.resize(static_cast<size_t>(std::max(0, channels)));
    for (auto& ring : rings_)
        ring.assign(size, 0.0f);
    write_ = 0;
    mix_ = bypassed ? 1.0f : 0.0f;
    // A fade of F frames takes F steps: 480 frames means a step of 1/480.
    step_ = 1.0f / static_cast<float>(std::max(1, fadeFrames));
}

void BypassMixer::delayOnly(const float* const* inputs, int32_t numInputs, int32_t numOutputs, int32_t frames)
{
    // The rings keep filling while the processed audio passes untouched, so a later switch to
    // bypass has the delayed input ready.
    for (int32_t c = 0; c < numOutputs; ++c) {
        float* ring = rings_[static_cast<size_t>(c)].data();
        const float* input = c < numInputs ? inputs[c] : nullptr;
        for (int32_t i = 0; i < frames; ++i)
            ring[(write_ + i) & mask_] = input ? input[i] : 0.0f;
    }
    write_ = (write_ + frames) & mask_;
}

void BypassMixer::process(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                          int32_t frames, bool bypassed)
{
    numOutputs = std::min(numOutputs, static_cast<int32_t>(rings_.size()));
    if (numOutputs <= 0 || frames <= 0)
        return;
    // The std::max clamp below lands exactly on 0, so every finished fade back comes to this path.
    if (!bypassed && mix_ == 0.0f) {
        delayOnly(inputs, numInputs, numOutputs, frames);
        return;
    }
    const float target = bypassed ? 1.0f : 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        mix_ = bypassed ? std::min(target, mix_ + step_) : std::max(target, mix_ - step_);
        const int32_t at = (write_ + i) & mask_;
        for (int32_t c = 0; c < numOutputs; ++c) {
            float* ring = rings_[static_cast<size_t>(c)].data();
            ring[at] = c < numInputs ? inputs[c][i] : 0.0f;
            // The & mask wraps a negative difference to the ring's end.
            const float delayed = ring[(at - latency_) & mask_];
            // At exactly 1 the processed audio is ignored.
            outputs[c][i] = mix_ == 1.0f ? delayed : outputs[c][i] * (1.0f - mix_) + delayed * mix_;
        }
    }
    write_ = (write_ + frames) & mask_;
}

} // namespace norix
