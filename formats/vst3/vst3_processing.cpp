// VST3Client: the process call. Decides whether the client must be reset, binds the host's
// channels, samples the automation once per chunk and renders the block chunk by chunk.
#include "formats/vst3/vst3_client.h"

#include "formats/vst3/vst3_midi_events.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace norix {

using namespace vst3;

namespace {

// A host must never receive NaN or infinity: one such sample can ruin everything mixed after it.
void silenceNonFinite(float* const* outputs, int32_t channels, int32_t frames)
{
    for (int32_t c = 0; c < channels; ++c) {
        float* samples = outputs[c];
        for (int32_t i = 0; i < frames; ++i)
            samples[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    }
}

} // namespace

bool VST3Client::prepareProcessing(float rate, int32_t maxBlock, int32_t inputs, int32_t outputs)
{
    resetRate_ = rate;
    resetMaxBlockSize_ = maxBlock;
    resetInputs_ = inputs;
    resetOutputs_ = outputs;
    // Chunks never exceed the client's limit, so the buffers need no more than that, whatever
    // block length the host announced.
    const int32_t limit = client_->maxFramesPerCall() > 0 ? client_->maxFramesPerCall() : defaultBlockSize;
    preparedFrames_ = maxBlock > 0 ? std::min(maxBlock, limit) : std::min(defaultBlockSize, limit);
    const bool ready = client_->resetFromHost(rate, preparedFrames_, inputs, outputs);
    const auto frames = static_cast<size_t>(preparedFrames_);
    for (auto& copy : inputCopies_)
        copy.resize(frames);
    zeroInput_.assign(frames, 0.0f);
    scratchOutput_.resize(frames);
    bypass_.prepare(client_->maxOutputs(), client_->latencyFrames(rate), BypassMixer::fadeFramesAt(rate),
                    isBypassed());
    ranSinceReset_.store(false);
    return ready;
}

int32_t VST3Client::channelCount(const AudioBusBuffers* buses, int32_t count, int32_t limit) const
{
    if (!buses || count < 1)
        return 0;
    return std::clamp(buses[0].numChannels, 0, limit);
}

void VST3Client::readProcessContext(const ProcessContext* context)
{
    if (!context)
        return;
    if ((context->state & ProcessContext::kTempoValid) && context->tempo > 0.0)
        timeInfo_.tempo = context->tempo;
    timeInfo_.timeInSamples = context->projectTimeSamples;
    timeInfo_.hostIsPlaying = (context->state & ProcessContext::kPlaying) != 0;
}

tresult VST3Client::renderHostBlock(ProcessData* data)
{
    if (!data)
        return kInvalidArgument;
    if (data->numSamples > 0 && data->symbolicSampleSize != kSample32)
        return kInvalidArgument; // 64-bit buffers were refused at set-up
    const float rate = processRate_.load(std::memory_order_relaxed);
    const int32_t maxBlock = maxBlockSize_.load(std::memory_order_relaxed);
    const int32_t inputs = channelCount(data->inputs, data->numInputs, client_->maxInputs());
    const int32_t outputs = channelCount(data->outputs, data->numOutputs, client_->maxOutputs());
    // Which queues apply is decided for the whole call before any frame (host_preset_choice.h).
    IParamValueQueue* selectorPoints = selectorQueue(data->inputParameterChanges);
    const HostPresetChoice::Selector selector = selectorIn(selectorPoints);
    bool retell = false;
    automation_.begin(
        data->inputParameterChanges, [this](ParamID id) { return readNormalizedParameter(id); },
        [&](IParamValueQueue* queue) { return appliesQueue(queue, selector, retell); });
    // A preset the bank was too busy for in an earlier call comes before every point of this one.
    requestedFrom_ = std::numeric_limits<int32_t>::min();
    applyRequestedPreset();
    const auto applyAt = [&](int32_t frame) { applyAutomationAt(frame, selector, selectorPoints); };
    // At the call's end: what it asks the host to hear is marked before the waits it ends are over,
    // so the notifier, which turns while a choice awaits, is still there to tell it.
    const auto finish = [&] {
        if (retell)
            notifier_.markSwitched();
        presetChoice_->endWait(selector);
    };
    if (data->numSamples <= 0 || (inputs == 0 && outputs == 0)) {
        // A parameter flush: hosts deliver changes without audio. The set-up it shows (no
        // channels, no frames) is no change of the real one, so neither the client nor the audio
        // state is touched. Without frames every point applies, each queue ending on its last.
        applyAt(data->numSamples > 0 ? data->numSamples : std::numeric_limits<int32_t>::max() - 1);
        zeroUnusedOutputs(*data, std::max(0, data->numSamples));
        finish();
        reportSwitchedValues(data->outputParameterChanges, 0);
        return kResultOk;
    }
    bool expected = true;
    const bool announced = needsReset_.compare_exchange_strong(expected, false);
    // Only a host that changes the set-up without announcing it gets a reset here.
    if (announced || !(rate == resetRate_) || maxBlock != resetMaxBlockSize_ || inputs != resetInputs_ ||
        outputs != resetOutputs_)
        prepareProcessing(rate, maxBlock, inputs, outputs);
    ranSinceReset_.store(true, std::memory_order_relaxed);

    readProcessContext(data->processContext);
    readIncomingEvents(data->inputEvents);
    const int32_t chunk = std::max(1, std::min(client_->maxFramesPerCall(), preparedFrames_));
    int32_t offset = 0;
    while (offset < data->numSamples) {
        applyAt(offset);
        // A chunk ends where a switch or a mode steps, so that it steps at its point.
        const int32_t frames =
            std::min({chunk, data->numSamples - offset, automation_.nextStepAfter(offset) - offset});
        renderChunk(*data, offset, frames);
        offset += frames;
    }
    applyAt(offset);
    zeroUnusedOutputs(*data, std::max(0, data->numSamples));
    finish();
    reportSwitchedValues(data->outputParameterChanges, data->numSamples);
    return kResultOk;
}

void VST3Client::applyAutomationAt(int32_t frame, const HostPresetChoice::Selector& selector,
                                   IParamValueQueue* selectorPoints)
{
    // A choice made on the controller since the call began wins over all the call brings.
    if (!presetChoice_->beginFrame(selector)) {
        requestedPreset_ = -1;
        automation_.applyAt(frame, [&](ParamID id, double value) {
            if (idFromHost(id) == bypassId)
                applyParameterChange(id, value);
        });
        presetChoice_->endFrame();
        return;
    }
    automation_.applyAt(frame, [&](ParamID id, double value) {
        if (idFromHost(id) == presetId && std::isfinite(value))
            requestPresetFromAudio(value, AutomationSampler::firstOffsetAfter(selectorPoints, automation_.appliedUntil()));
        else
            applyParameterChange(id, value);
    });
    // The points from the switch's on apply after it, each at its value here.
    if (applyRequestedPreset())
        automation_.applyAgainAt(frame, requestedFrom_, [&](ParamID id, double value) {
            if (idFromHost(id) != presetId)
                applyParameterChange(id, value);
        });
    presetChoice_->endFrame();
}

void VST3Client::renderChunk(const ProcessData& data, int32_t offset, int32_t frames)
{
    const auto count = static_cast<size_t>(frames);
    float** hostInputs = data.numInputs > 0 && data.inputs ? data.inputs[0].channelBuffers32 : nullptr;
    float** hostOutputs = data.numOutputs > 0 && data.outputs ? data.outputs[0].channelBuffers32 : nullptr;
    // Inputs are copied first: a host may process in place.
    for (int32_t i = 0; i < resetInputs_; ++i) {
        const float* source = hostInputs && hostInputs[i] ? hostInputs[i] + offset : zeroInput_.data();
        float* copy = inputCopies_[static_cast<size_t>(i)].data();
        std::memcpy(copy, source, count * sizeof(float));
        inputPointers_[static_cast<size_t>(i)] = copy;
    }
    for (int32_t o = 0; o < resetOutputs_; ++o)
        outputPointers_[static_cast<size_t>(o)] =
            hostOutputs && hostOutputs[o] ? hostOutputs[o] + offset : scratchOutput_.data();
    const bool sendsMidi = client_->description().sendsMidi;
    if (sendsMidi)
        client_->beginOutgoingMidiBlock();
    client_->processFromHost(inputPointers_.data(), outputPointers_.data(), frames, timeInfo_, true);
    if (sendsMidi)
        sendOutgoingEvents(data.outputEvents, offset);
    silenceNonFinite(outputPointers_.data(), resetOutputs_, frames);
    bypass_.process(inputPointers_.data(), resetInputs_, outputPointers_.data(), resetOutputs_, frames,
                    bypassed_.load(std::memory_order_relaxed));
    timeInfo_.timeInSamples += frames;
}

void VST3Client::readIncomingEvents(IEventList* events)
{
    if (!events || !client_->description().receivesMidi)
        return;
    const int32_t count = events->vtbl->getEventCount(events);
    for (int32_t i = 0; i < count; ++i) {
        Event event{};
        if (events->vtbl->getEvent(events, i, &event) != kResultOk)
            continue;
        if (auto midi = midiFromHostEvent(event))
            client_->queueIncomingMidi(*midi);
    }
}

void VST3Client::sendOutgoingEvents(IEventList* events, int32_t chunkOffset)
{
    if (!events)
        return;
    for (MidiEvent midi : client_->blockOutgoingMidi()) {
        midi.offset += chunkOffset;
        if (auto event = hostEventFromMidi(midi))
            events->vtbl->addEvent(events, &*event);
    }
}

void VST3Client::zeroUnusedOutputs(const ProcessData& data, int32_t frames) const
{
    // Channels beyond what the plug-in can fill, and buses after the first, get silence.
    for (int32_t bus = 0; data.outputs && bus < data.numOutputs; ++bus) {
        const AudioBusBuffers& buffers = data.outputs[bus];
        if (!buffers.channelBuffers32)
            continue;
        for (int32_t c = bus == 0 ? resetOutputs_ : 0; c < buffers.numChannels; ++c) {
            if (buffers.channelBuffers32[c])
                std::memset(buffers.channelBuffers32[c], 0, static_cast<size_t>(frames) * sizeof(float));
        }
    }
}

} // namespace norix
