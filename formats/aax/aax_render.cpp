// The audio callback of AAXClient.
#include "formats/aax/aax_client.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace norix {

namespace {

template <typename T>
T* contextField(void* const* context, int32_t field)
{
    return static_cast<T*>(context[field]);
}

} // namespace

void AAXClient::renderAudio(void* const* context)
{
    const auto* frameField = contextField<const int32_t>(context, acf::context::bufferLength);
    const int32_t frames = frameField ? *frameField : 0;
    const auto* hostInputs = contextField<const float* const>(context, acf::context::audioInputs);
    auto* hostOutputs = contextField<float* const>(context, acf::context::audioOutputs);
    if (frames <= 0)
        return;

    // A host that cannot say what it runs cannot say how long its channel arrays are either (they
    // may be shorter than at the last callback): nothing of them is read or written.
    HostSetup setup;
    if (!readHostSetup(setup))
        return;
    uint8_t pending = 1;
    const bool resetRequested = needsReset_.compare_exchange_strong(pending, 0);
    if (resetRequested || setup.inputs != previousInputs_ || setup.outputs != previousOutputs_ ||
        !(setup.sampleRate == previousRate_))
        resetFor(setup); // a change the host did not announce outside rendering

    if (client_->description().receivesMidi)
        readIncomingMidi(context);
    if (client_->description().sendsMidi)
        client_->beginOutgoingMidiBlock();
    HostTimeInfo timeInfo = readTransport();
    for (int32_t offset = 0; offset < frames; offset += scratchFrames) {
        const int32_t slice = std::min(frames - offset, scratchFrames);
        renderSlice(hostInputs, hostOutputs, setup.outputs, offset, slice, timeInfo);
    }
    if (client_->description().sendsMidi)
        postOutgoingMidi(context);
    renderedSinceFill_.store(true, std::memory_order_relaxed);
}

void AAXClient::renderSlice(const float* const* hostInputs, float* const* hostOutputs, int32_t hostOutputCount,
                            int32_t offset, int32_t frames, HostTimeInfo& timeInfo)
{
    // Channels beyond the largest configuration are never read; outputs beyond it get silence.
    const int32_t inputs = std::min(previousInputs_, client_->maxInputs());
    const int32_t outputs = std::min(previousOutputs_, client_->maxOutputs());
    for (int32_t i = 0; i < inputs; ++i) {
        const float* host = hostInputs ? hostInputs[i] : nullptr;
        inputPointers_[static_cast<size_t>(i)] = host ? host + offset : silentInput_.data();
    }
    for (int32_t j = 0; j < outputs; ++j)
        outputPointers_[static_cast<size_t>(j)] = scratchOutputs_[static_cast<size_t>(j)].data();

    // Bypassed or not the client runs, so its analysis stays current and a switch back resumes
    // from the audio that preceded it; the mixer then fades to the input delayed by the latency.
    client_->processFromHost(inputPointers_.data(), outputPointers_.data(), frames, timeInfo, false);
    timeInfo.timeInSamples += frames;
    bypassMixer_.process(inputPointers_.data(), inputs, outputPointers_.data(), outputs, frames, bypassed());

    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    if (!hostOutputs)
        return;
    for (int32_t j = 0; j < outputs; ++j) {
        if (hostOutputs[j])
            std::memcpy(hostOutputs[j] + offset, outputPointers_[static_cast<size_t>(j)], bytes);
    }
    for (int32_t j = outputs; j < hostOutputCount; ++j) {
        if (hostOutputs[j])
            std::memset(hostOutputs[j] + offset, 0, bytes);
    }
}

HostTimeInfo AAXClient::readTransport() const
{
    HostTimeInfo timeInfo;
    if (!transport_)
        return timeInfo;
    double tempo = 0;
    if (transport_->tempo(&tempo) == acf::success && tempo > 0 && std::isfinite(tempo))
        timeInfo.tempo = tempo;
    uint8_t playing = 0;
    if (transport_->isPlaying(&playing) == acf::success)
        timeInfo.hostIsPlaying = playing != 0;
    int64_t position = 0;
    if (transport_->samplePosition(&position) == acf::success)
        timeInfo.timeInSamples = position;
    return timeInfo;
}

void AAXClient::readIncomingMidi(void* const* context)
{
    void* node = context[acf::context::midiInput];
    if (!node)
        return;
    const auto* buffer = acf::callEntry<const acf::MidiBuffer*>(node, acf::midinode::bufferEntry);
    if (!buffer || !buffer->packets)
        return;
    for (uint32_t i = 0; i < buffer->packetCount; ++i) {
        const acf::MidiPacket& packet = buffer->packets[i];
        client_->queueIncomingMidi(MidiEvent{static_cast<int32_t>(packet.timestamp), packet.data[0], packet.data[1],
                                             packet.data[2]});
    }
}

void AAXClient::postOutgoingMidi(void* const* context)
{
    void* node = context[acf::context::midiOutput];
    if (!node)
        return;
    for (const MidiEvent& event : client_->blockOutgoingMidi()) {
        acf::MidiPacket packet{};
        packet.timestamp = static_cast<uint32_t>(event.offset);
        packet.length = 3;
        packet.data[0] = event.status;
        packet.data[1] = event.data1;
        packet.data[2] = event.data2;
        acf::callEntry<acf::Result>(node, acf::midinode::postEntry, &packet);
    }
}

} // namespace norix
