// The audio path of the VST2 adapter: the three process variants and the time information.
#include "formats/vst2/vst2_client.h"

#include "platform/thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace norix {

namespace {

// Largest sample position that converts to int64 without overflow.
constexpr double largestSamplePosition = 9.0e18;

} // namespace

// The engine gate, from the audio thread's side: taken for one process call, or not at all.
class VST2Client::EngineGate {
public:
    explicit EngineGate(VST2Client& owner) : owner_(owner)
    {
        taken_ = !owner_.engineBusy_.exchange(true, std::memory_order_acquire);
        if (taken_)
            owner_.processingThread_.store(platform::currentThreadNumber(), std::memory_order_relaxed);
    }
    ~EngineGate()
    {
        if (!taken_)
            return;
        owner_.processingThread_.store(noThread, std::memory_order_relaxed);
        owner_.engineBusy_.store(false, std::memory_order_release);
    }
    EngineGate(const EngineGate&) = delete;
    EngineGate& operator=(const EngineGate&) = delete;
    bool taken() const { return taken_; }

private:
    VST2Client& owner_;
    bool taken_ = false;
};

void VST2Client::setProcessing(bool on)
{
    hostRuns_.store(on, std::memory_order_release);
    if (!on)
        return; // the engine is prepared again at the next switch-on
    // The host reads the latency now, the rate's since effSetSampleRate: nothing more to tell.
    latencyChangeOwed_.store(false, std::memory_order_release);
    uint32_t generation = 0;
    const Vst2Setup setup = setupMailbox_.current(&generation);
    if (processingThread_.load(std::memory_order_relaxed) == platform::currentThreadNumber())
        return; // called back from inside our own process call, which keeps the engine as it is
    // The audio thread holds the gate for one block at most and never waits while holding it.
    while (engineBusy_.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    applySetup(setup, generation);
    engineBusy_.store(false, std::memory_order_release);
}

void VST2Client::processReplacing(float* const* inputs, float* const* outputs, int32_t frames)
{
    processBlock<Variant::replacing>(inputs, outputs, frames);
}

void VST2Client::processDoubleReplacing(double* const* inputs, double* const* outputs, int32_t frames)
{
    processBlock<Variant::doubleReplacing>(inputs, outputs, frames);
}

void VST2Client::processAccumulating(float* const* inputs, float* const* outputs, int32_t frames)
{
    processBlock<Variant::accumulating>(inputs, outputs, frames);
}

template <VST2Client::Variant variant, typename Sample>
void VST2Client::processBlock(Sample* const* inputs, Sample* const* outputs, int32_t frames)
{
    if (frames <= 0)
        return;
    if (!hostRuns_.load(std::memory_order_relaxed))
        hostRuns_.store(true, std::memory_order_release); // a host that never switches processing on
    EngineGate gate(*this);
    if (!gate.taken() || !prepareForAudio()) {
        // An activation is running, or no reset has succeeded yet: silence, never a wait.
        if constexpr (variant != Variant::accumulating)
            silenceOutputs(outputs, frames);
        return;
    }
    applyPendingProgram(); // one the bank was too busy for when the host chose it
    drainHostEvents();
    HostTimeInfo time = readHostTime();
    // A block longer than the prepared buffers is processed in slices of their length.
    for (int32_t offset = 0; offset < frames;) {
        const int32_t slice = std::min(frames - offset, preparedFrames_);
        renderSlice<variant>(inputs, outputs, offset, slice, time);
        time.timeInSamples += slice;
        offset += slice;
    }
    sampleCounter_ += frames;
}

template <VST2Client::Variant variant, typename Sample>
void VST2Client::renderSlice(Sample* const* inputs, Sample* const* outputs, int32_t offset, int32_t frames,
                             const HostTimeInfo& time)
{
    const auto count = static_cast<size_t>(frames);
    const int32_t hostInputs = inputs ? applied_.hostInputs : 0;
    const int32_t hostOutputs = outputs ? applied_.hostOutputs : 0;
    for (int32_t i = 0; i < applied_.legalInputs; ++i) {
        const Sample* source = i < hostInputs && inputs[i] ? inputs[i] + offset : nullptr;
        float* buffer = inputBuffers_[static_cast<size_t>(i)].data();
        if (!source)
            inputPointers_[static_cast<size_t>(i)] = zeroBuffer_.data();
        else if constexpr (variant == Variant::accumulating)
            inputPointers_[static_cast<size_t>(i)] = source; // outputs go to our own buffers
        else {
            // Copied first: a host may hand the same buffer as input and output.
            std::transform(source, source + count, buffer, [](Sample s) { return static_cast<float>(s); });
            inputPointers_[static_cast<size_t>(i)] = buffer;
        }
    }
    for (int32_t i = 0; i < applied_.legalOutputs; ++i) {
        float* own = outputBuffers_[static_cast<size_t>(i)].data();
        if constexpr (variant == Variant::replacing)
            outputPointers_[static_cast<size_t>(i)] = i < hostOutputs && outputs[i] ? outputs[i] + offset : own;
        else
            outputPointers_[static_cast<size_t>(i)] = own;
    }

    if (client_->description().sendsMidi)
        client_->beginOutgoingMidiBlock();
    client_->processFromHost(inputPointers_.data(), outputPointers_.data(), frames, time, false);

    const int32_t shared = std::min(applied_.legalOutputs, hostOutputs);
    for (int32_t i = 0; i < hostOutputs; ++i) {
        Sample* out = outputs[i] ? outputs[i] + offset : nullptr;
        if (!out)
            continue;
        if (i >= shared) {
            if constexpr (variant != Variant::accumulating)
                std::fill(out, out + count, Sample{0}); // outputs the configuration doesn't feed
            continue;
        }
        const float* rendered = outputBuffers_[static_cast<size_t>(i)].data();
        if constexpr (variant == Variant::doubleReplacing) {
            std::copy(rendered, rendered + count, out);
        } else if constexpr (variant == Variant::accumulating) {
            for (size_t k = 0; k < count; ++k)
                out[k] += rendered[k];
        }
    }
    sendOutgoingMidi(offset);
}

template <typename Sample>
void VST2Client::silenceOutputs(Sample* const* outputs, int32_t frames)
{
    if (!outputs)
        return;
    for (int32_t i = 0; i < effect_.numOutputs; ++i) {
        if (outputs[i])
            std::fill(outputs[i], outputs[i] + frames, Sample{0});
    }
}

HostTimeInfo VST2Client::readHostTime() const
{
    HostTimeInfo time{120.0, sampleCounter_, false};
    const vst2::VstTimeInfo* info = hostCommand_.timeInfo();
    if (!info || !(info->sampleRate > 0.0))
        return time;
    const double position = info->samplePos + 0.5;
    if (std::isfinite(position) && std::fabs(position) < largestSamplePosition)
        time.timeInSamples = static_cast<int64_t>(position);
    if ((info->flags & vst2::kVstTempoValid) && info->tempo > 0.0 && std::isfinite(info->tempo))
        time.tempo = info->tempo;
    time.hostIsPlaying = (info->flags & vst2::kVstTransportPlaying) != 0;
    return time;
}

void VST2Client::sendOutgoingMidi(int32_t sliceOffset)
{
    if (!client_->description().sendsMidi)
        return;
    for (const MidiEvent& event : client_->blockOutgoingMidi()) {
        vst2::VstMidiEvent midi{};
        midi.type = vst2::kVstMidiType;
        midi.byteSize = sizeof(vst2::VstMidiEvent);
        midi.deltaFrames = event.offset + sliceOffset;
        midi.midiData[0] = static_cast<char>(event.status);
        midi.midiData[1] = static_cast<char>(event.data1);
        midi.midiData[2] = static_cast<char>(event.data2);
        vst2::VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<vst2::VstEvent*>(&midi);
        hostCommand_.callHost(vst2::audioMasterProcessEvents, 0, 0, &list);
    }
}

} // namespace norix
