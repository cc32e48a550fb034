/*
 * Builds the client once from the subclass's answers, then serves the adapter. resetFromHost arms
 * or disarms processing through resetFailed_, which processFromHost checks before rendering whole
 * or in chunks. Outgoing MIDI lives in a frame-counted queue: each chunk moves its due events,
 * with call-relative offsets, into the block list. Other threads hand over events through a lock
 * that the audio thread only tries. An atomic flag guards shared use of the editor.
 */
#include "client/client.h"

#include "client/parameter_kinds.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

namespace norix {

namespace {

// Applied by setHostCommand only for a VST3 host, and only when the subclass asks for no limit or
// a larger one.
constexpr int32_t vst3MaxFramesPerCall = 512;

} // namespace

void Client::build()
{
    if (built_)
        return;
    describePlugin(description_);
    ioConfigurations_ = listIOConfigurations();
    parameters_ = createParameterList();
    for (auto& parameter : parameters_)
        parameter->setClient(this);
    // The bank gets the client after every parameter already points back to it.
    presetBank_ = std::make_unique<PresetBank>(*this, createFactoryPresets());
    maxFramesPerCall_ = maxFramesPerProcessCall();
    // With no configurations both maxima stay 0, and reset clamps every channel count to 0.
    for (const IOConfiguration& configuration : ioConfigurations_) {
        maxInputs_ = std::max(maxInputs_, configuration.numInputs);
        maxOutputs_ = std::max(maxOutputs_, configuration.numOutputs);
    }
    // Sized once here, so renderChunks copies pointers without allocating.
    chunkInputs_.resize(static_cast<size_t>(maxInputs_));
    chunkOutputs_.resize(static_cast<size_t>(maxOutputs_));
    incomingMidi_.limitTo(incomingMidiCapacity);
    // Without sendsMidi the lock is never created, and both other-thread MIDI paths return before
    // touching it.
    if (description_.sendsMidi)
        midiLock_.ensureCreated();
    built_ = true;
}

Client::~Client()
{
    if (editor_) {
        // The audio thread may hold the flag for the length of one feedback hand-off.
        uint8_t expected = 1;
        // A failed compare-exchange writes the current 0 into expected, so expected is set back to
        // 1 before retrying. Once the flag is taken, nobody can acquire the editor again.
        while (!editorAccess_.compare_exchange_weak(expected, 0, std::memory_order_acquire)) {
            expected = 1;
            std::this_thread::yield();
        }
        editor_.reset();
    }
    presetBank_.reset();
    parameters_.clear();
}

void Client::setHostCommand(IHostCommand* hostCommand)
{
    hostLink_ = hostCommand;
    // Example: a limit of 0 or 2048 becomes 512, while 256 stays 256.
    if (hostCommand && hostCommand->hostFormatId() == PluginFormatId::vst3 &&
        (maxFramesPerCall_ == 0 || maxFramesPerCall_ > vst3MaxFramesPerCall))
        maxFramesPerCall_ = vst3MaxFramesPerCall;
}

bool Client::applyHostParameterValue(int32_t index, float value)
{
    if (index < 0 || index >= parameterCount())
        return false;
    return parameter(index).applyHostNormalizedValue(static_cast<double>(value));
}

int32_t Client::intParameterValue(int32_t index) const
{
    if (index < 0 || index >= parameterCount())
        return 0;
    // asInteger gives null for other parameter kinds.
    const IntegerParameter* integer = parameter(index).asInteger();
    return integer ? integer->value() : 0;
}

double Client::floatParameterValue(int32_t index) const
{
    if (index < 0 || index >= parameterCount())
        return 0.0;
    const FloatParameter* real = parameter(index).asFloat();
    return real ? real->value() : 0.0;
}

bool Client::boolParameterValue(int32_t index) const
{
    if (index < 0 || index >= parameterCount())
        return false;
    const BoolParameter* flag = parameter(index).asBool();
    return flag && flag->value();
}

int32_t Client::latencyFrames(double) const
{
    return 0;
}

float Client::tailSeconds() const
{
    return 0.0f;
}

int32_t Client::maxFramesPerProcessCall() const
{
    return 0;
}

bool Client::acceptsSampleRate(double sampleRate) const
{
    return sampleRate > 0.0 && std::isfinite(sampleRate);
}

// --- Audio ---------------------------------------------------------------------------------------

bool Client::resetFromHost(double sampleRate, int32_t maxFrames, int32_t numInputs, int32_t numOutputs)
{
    incomingMidi_.reset();
    outgoingMidi_.reset();
    // Example: a host block of 2048 with a limit of 512 prepares the subclass for 512, the most
    // renderChunks ever hands it.
    if (maxFramesPerCall_ != 0 && maxFramesPerCall_ < maxFrames)
        maxFrames = maxFramesPerCall_;
    // A host asking for more channels than any configuration offers gets the largest one: the
    // chunk arrays and the subclass's buffers are sized by it.
    processingInputs_ = std::clamp(numInputs, 0, maxInputs_);
    processingOutputs_ = std::clamp(numOutputs, 0, maxOutputs_);
    // Set before the rate check and before resetProcessing, so a refused rate or a thrown
    // allocation failure both leave processing silent.
    resetFailed_ = true; // until resetProcessing has returned
    if (!acceptsSampleRate(sampleRate))
        return false;
    // Only the two out-of-memory kinds are caught; anything else propagates to the adapter.
    try {
        resetProcessing(sampleRate, maxFrames, processingInputs_, processingOutputs_);
    } catch (const OutOfMemoryError&) {
        return false; // stays unready: silence until the next reset
    } catch (const std::bad_alloc&) {
        return false;
    }
    resetFailed_ = false;
    return true;
}

void Client::processFromHost(const float* const* inputs, float* const* outputs, int32_t frames,
                             HostTimeInfo timeInfo, bool doNotSplit)
{
    // With frames below 1 neither branch runs, but the incoming MIDI queue is still cleared.
    if (frames >= 1 && resetFailed_) {
        outputSilence(outputs, frames);
    } else if (frames >= 1) {
        if (maxFramesPerCall_ == 0 || doNotSplit) {
            // Taken before rendering, so the moved events' offsets count from this host call's
            // first frame.
            int32_t callFrameBase = outgoingMidi_.frameBase();
            renderBlock(inputs, outputs, frames, timeInfo);
            if (description_.sendsMidi)
                moveDueOutgoingMidi(frames, callFrameBase);
        } else {
            renderChunks(inputs, outputs, frames, timeInfo);
        }
    }
    // Nothing consumes incoming events: keep the queue from growing across calls.
    incomingMidi_.clear();
}

void Client::outputSilence(float* const* outputs, int32_t frames)
{
    // A null array or a null channel pointer is skipped.
    for (int32_t c = 0; outputs && c < processingOutputs_; ++c) {
        if (outputs[c])
            std::fill_n(outputs[c], frames, 0.0f);
    }
}

void Client::renderChunks(const float* const* inputs, float* const* outputs, int32_t frames, HostTimeInfo timeInfo)
{
    const size_t numInputs = inputs ? static_cast<size_t>(processingInputs_) : 0;
    const size_t numOutputs = outputs ? static_cast<size_t>(processingOutputs_) : 0;
    // The pointers are copied so that advancing them per chunk leaves the host's arrays unchanged.
    std::copy_n(inputs, numInputs, chunkInputs_.begin());
    std::copy_n(outputs, numOutputs, chunkOutputs_.begin());
    const int32_t callFrameBase = outgoingMidi_.frameBase();
    int32_t remaining = frames;
    while (remaining > 0) {
        // Example: 1300 frames with a limit of 512 render as 512, 512 and 276.
        int32_t chunk = std::min(maxFramesPerCall_, remaining);
        renderBlock(inputs ? chunkInputs_.data() : nullptr, outputs ? chunkOutputs_.data() : nullptr, chunk, timeInfo);
        if (description_.sendsMidi)
            moveDueOutgoingMidi(chunk, callFrameBase);
        // Null channel pointers stay null instead of being advanced.
        for (size_t c = 0; c < numInputs; ++c) {
            if (chunkInputs_[c])
                chunkInputs_[c] += chunk;
        }
        for (size_t c = 0; c < numOutputs; ++c) {
            if (chunkOutputs_[c])
                chunkOutputs_[c] += chunk;
        }
        // Only the position advances; tempo and the playing state stay as the host gave them.
        timeInfo.timeInSamples += chunk;
        remaining -= chunk;
    }
}

// --- MIDI ----------------------------------------------------------------------------------------

void Client::queueIncomingMidi(const MidiEvent& event)
{
    incomingMidi_.tryPushWithinCapacity(event);
}

void Client::queueOutgoingMidi(const MidiEvent& event)
{
    outgoingMidi_.push(event);
}

void Client::queueOutgoingMidiFromOtherThread(std::span<const MidiEvent> events)
{
    if (!description_.sendsMidi)
        return;
    LazyMutexLock guard(midiLock_);
    for (const MidiEvent& event : events)
        pendingOutgoingMidi_.push(event);
}

void Client::beginOutgoingMidiBlock()
{
    if (!description_.sendsMidi)
        return;
    // Cleared even when the lock is busy, so the adapter never resends the previous call's events.
    blockOutgoingMidi_.clear();
    // On a busy lock the pending events stay queued for a later call.
    if (!midiLock_.tryLock())
        return;
    for (const MidiEvent& event : pendingOutgoingMidi_)
        outgoingMidi_.push(event);
    pendingOutgoingMidi_.clear();
    midiLock_.unlock();
}

void Client::moveDueOutgoingMidi(int32_t chunkFrames, int32_t callFrameBase)
{
    // In 64 bits, so frameBase plus the chunk length cannot overflow.
    const int64_t chunkEnd = static_cast<int64_t>(outgoingMidi_.frameBase()) + chunkFrames;
    // Example: callFrameBase 1000, a second chunk of 512 at frameBase 1512, so chunkEnd is 2024.
    // An event at 1700 goes out at offset 700; one at 900 goes out at 0; one at 2100 waits.
    while (!outgoingMidi_.empty() && outgoingMidi_.earliest().offset < chunkEnd) {
        MidiEvent event = outgoingMidi_.earliest();
        // Offsets of the host's whole call; an event scheduled before it goes out at its start.
        event.offset = std::max(0, event.offset - callFrameBase);
        blockOutgoingMidi_.push(event);
        outgoingMidi_.removeEarliest();
    }
    // Advanced after the move, so the next chunk's end lies chunkFrames further on.
    outgoingMidi_.advanceFrameBase(chunkFrames);
}

// --- Editor ----------------------------------------------------------------------------------------

void Client::ensureEditor()
{
    // When createEditor returns null the flag stays 0, and a later call tries again.
    if (editor_ || !description_.hasEditor)
        return;
    editor_ = createEditor();
    // The release makes the new editor visible to any thread whose acquiring compare-exchange sees
    // 1.
    if (editor_)
        editorAccess_.exchange(1, std::memory_order_release);
}

bool Client::tryAcquireEditor()
{
    uint8_t expected = 1;
    // The strong form has no spurious failure, so false means the editor is absent or held.
    return editorAccess_.compare_exchange_strong(expected, 0, std::memory_order_acquire);
}

void Client::releaseEditor()
{
    // Unconditional, so it may only follow a successful tryAcquireEditor.
    editorAccess_.exchange(1, std::memory_order_release);
}

// --- IClient ---------------------------------------------------------------------------------------

bool Client::requestEditorResize(int32_t width, int32_t height)
{
    // Without a host command every resize request is refused.
    return hostLink_ ? hostLink_->hostResizeRequest(width, height) : false;
}

HostKind Client::hostApplication()
{
    return hostLink_ ? hostLink_->hostApplicationKind() : HostKind::unknown;
}

PluginFormatId Client::pluginFormatId()
{
    // Reports vst2 when no host command has been set.
    return hostLink_ ? hostLink_->hostFormatId() : PluginFormatId::vst2;
}

} // namespace norix
