#pragma once
// Client: the format-independent plug-in. One instance per plug-in instance, driven by exactly one
// format adapter and specialised by the plug-in's own subclass.
//
// Life of a client:
//   1. makeClient<Subclass>() constructs the subclass, then builds the client from its answers,
//      in this order: describePlugin, listIOConfigurations, createParameterList (each parameter
//      gets this client), createFactoryPresets (into the PresetBank), maxFramesPerProcessCall,
//      the largest input and output counts, the MIDI queues.
//   2. The adapter creates its IHostCommand and calls setHostCommand (VST3 caps chunks at 512).
//   3. resetFromHost before any audio, and again whenever the host changes the sample rate, the
//      block size or the channel counts, or switches processing on: from the host's activation
//      call, which is not real-time, so that processing never allocates.
//   4. processFromHost per host audio call: it cuts the call into chunks of at most
//      maxFramesPerCall() frames for renderBlock.
//   5. The editor is created by the first ensureEditor and lives until the client dies.
//   6. The adapter deletes the client: the destructor waits for the editor-access flag, then
//      destroys the editor, the preset bank, the parameters and the MIDI storage.
//
// Ownership: the adapter owns the client and its IHostCommand; the client owns its parameters,
// preset bank, I/O list, MIDI storage and editor.
//
// Threads: construction, destruction, editor creation and view calls on the host's UI thread;
// resetFromHost in the host's activation call and processFromHost on the host's audio thread,
// never at the same time (the adapters serialise them); parameter calls on any host thread.
// After a reset the audio path neither allocates, locks nor waits (outgoing MIDI excepted, which
// this plug-in doesn't send).
#include "client/client_interface.h"
#include "client/host_command.h"
#include "client/midi_queue.h"
#include "client/parameter.h"
#include "client/plugin_description.h"
#include "client/preset.h"
#include "core/grow_array.h"
#include "core/lazy_mutex.h"
#include "gui/graphics_interface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace norix {

// Time information passed with every chunk.
struct HostTimeInfo {
    double tempo = 120.0;      // beats per minute; 120 when the host gives none
    int64_t timeInSamples = 0; // position of the chunk's first frame
    bool hostIsPlaying = false;
};

class Client : public IClient {
public:
    // Incoming MIDI events kept per host call; more are dropped (this plug-in consumes none).
    // The queue is sized for exactly this many at construction.
    static constexpr size_t incomingMidiCapacity = 1024;

    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Runs the construction steps above. makeClient calls it; a second call does nothing.
    // Raises OutOfMemoryError (or what the subclass raises, e.g. ParseError for a broken bank).
    void build();
    bool isBuilt() const { return built_; }

    // --- Set-up by the adapter ---------------------------------------------------------------
    // [UI thread] Stores the adapter's host command (borrowed; it outlives the client's use of it).
    // A VST3 host command caps maxFramesPerCall at 512 (0, meaning no limit, becomes 512).
    void setHostCommand(IHostCommand* hostCommand);
    IHostCommand* hostCommand() const { return hostLink_; }

    // --- Description ---------------------------------------------------------------------------
    const PluginDescription& description() const { return description_; }
    std::span<const IOConfiguration> ioConfigurations() const { return ioConfigurations_; }
    int32_t maxInputs() const { return maxInputs_; }
    int32_t maxOutputs() const { return maxOutputs_; }
    // Largest chunk handed to renderBlock; 0 means no splitting.
    int32_t maxFramesPerCall() const { return maxFramesPerCall_; }

    // --- Parameters and presets ----------------------------------------------------------------
    int32_t parameterCount() const { return static_cast<int32_t>(parameters_.size()); }
    // index must be in [0, parameterCount()).
    Parameter& parameter(int32_t index) { return *parameters_[static_cast<size_t>(index)]; }
    const Parameter& parameter(int32_t index) const { return *parameters_[static_cast<size_t>(index)]; }
    // [any thread, lock-free] Moves on after every stored value of any parameter (host, editor or
    // preset), so that the audio thread can skip reading all of them when none changed.
    uint32_t parameterChangeCount() const { return parameterChanges_.load(std::memory_order_acquire); }
    // [any thread, lock-free] Called by a parameter after it stored a value.
    void noteParameterChanged() { parameterChanges_.fetch_add(1, std::memory_order_release); }
    PresetBank& presetBank() { return *presetBank_; }
    const PresetBank& presetBank() const { return *presetBank_; }

    // [any thread, lock-free] Parameter::applyHostNormalizedValue of parameter index (limited to
    // [0, 1]). False, with nothing stored, for an index outside the list or a value that is NaN or
    // infinite.
    bool applyHostParameterValue(int32_t index, float value);
    // [any thread, lock-free] The value of an IntegerParameter (0 when index names another kind).
    int32_t intParameterValue(int32_t index) const;
    // [any thread, lock-free] The value of a FloatParameter (0 when index names another kind).
    double floatParameterValue(int32_t index) const;
    // [any thread, lock-free] The value of a BoolParameter (false when index names another kind).
    bool boolParameterValue(int32_t index) const;

    // --- Plug-in properties (the subclass overrides them) --------------------------------------
    // [any thread] Latency in frames at a sample rate; 0 by default.
    virtual int32_t latencyFrames(double sampleRate) const;
    // [any thread] Tail in seconds; 0 by default.
    virtual float tailSeconds() const;
    // [any thread] Largest chunk renderBlock accepts; 0 (any) by default.
    virtual int32_t maxFramesPerProcessCall() const;
    // [any thread] Whether the plug-in can run at a sample rate at all; adapters refuse an instance
    // (or an activation) at any other. By default every positive finite rate, which plug-ins keep:
    // one whose processing can't serve a rate passes its input through there (delayed by its
    // latency) rather than refusing, so that every host gets audio.
    virtual bool acceptsSampleRate(double sampleRate) const;

    // --- Audio -----------------------------------------------------------------------------------
    // [the adapter's activation call: not real-time] Empties both MIDI queues, limits maxFrames to
    // maxFramesPerCall() (when set), limits the channel counts to the largest configuration, then
    // resetProcessing, which allocates and builds everything processing needs. Adapters call it
    // from the host's non-real-time activation (LV2 activate, VST3 setActive, VST2 resume, ...),
    // never from the audio callback, and never at the same time as processFromHost.
    // Returns processingReady(): false when the reset failed (out of memory, or a sample rate that
    // acceptsSampleRate refuses); processFromHost then outputs silence until a reset succeeds.
    bool resetFromHost(double sampleRate, int32_t maxFrames, int32_t numInputs, int32_t numOutputs);
    // [any thread] False after a failed reset, until the next successful one.
    bool processingReady() const { return !resetFailed_; }
    // [audio thread] Renders one host call. inputs and outputs are arrays of channel pointers with
    // the channel counts given to the last reset. With doNotSplit, or without a limit, one
    // renderBlock gets every frame; otherwise chunks of at most maxFramesPerCall() frames, with
    // channel pointers and timeInSamples advanced per chunk. Fewer than 1 frame renders nothing.
    // After a failed reset every output gets silence instead. Incoming MIDI is dropped at the end
    // of the call.
    void processFromHost(const float* const* inputs, float* const* outputs, int32_t frames,
                         HostTimeInfo timeInfo, bool doNotSplit);

    // --- MIDI ------------------------------------------------------------------------------------
    // [audio thread] An event from the host (offset in frames from the start of the host call).
    // Dropped when incomingMidiCapacity events are already waiting.
    void queueIncomingMidi(const MidiEvent& event);
    // [audio thread, inside renderBlock] An event for the host, offset relative to the chunk.
    void queueOutgoingMidi(const MidiEvent& event);
    // [any thread but the audio thread] Events for the host, sent with the next audio call.
    // Only for plug-ins whose description says sendsMidi.
    void queueOutgoingMidiFromOtherThread(std::span<const MidiEvent> events);
    // [audio thread] At the start of every audio call of an adapter that carries outgoing MIDI:
    // clears blockOutgoingMidi and moves the events from other threads into the outgoing queue
    // (without waiting: when the other thread holds the list, they go with the next call).
    void beginOutgoingMidiBlock();
    // [audio thread] Outgoing events due in the last host call, offsets relative to its first
    // frame; the adapter sends them after processFromHost.
    std::span<const MidiEvent> blockOutgoingMidi() const { return {blockOutgoingMidi_.data(), blockOutgoingMidi_.size()}; }
    const MidiEventQueue& incomingMidi() const { return incomingMidi_; }
    const MidiEventQueue& outgoingMidi() const { return outgoingMidi_; }

    // --- Editor ------------------------------------------------------------------------------------
    // [UI thread] Creates the editor on first use when the description has one.
    void ensureEditor();
    // [UI thread] The editor, or null before ensureEditor (or when the plug-in has none).
    IGraphics* editor() const { return editor_.get(); }
    // [any thread, lock-free] Takes the editor-access flag (1 -> 0): on true the caller may use
    // editor() until releaseEditor; on false it must skip (no editor yet, or in use). Never waits.
    bool tryAcquireEditor();
    // [any thread, lock-free] Gives the flag back after a successful tryAcquireEditor.
    void releaseEditor();

    // --- IClient -----------------------------------------------------------------------------------
    bool requestEditorResize(int32_t width, int32_t height) override;
    HostKind hostApplication() override;
    PluginFormatId pluginFormatId() override;

protected:
    Client() = default;

    // [audio thread, inside renderBlock] The host's events for a plug-in that receives MIDI, to
    // take in time order (offsets count from the start of the host call). What is left is
    // dropped at the end of the call.
    MidiEventQueue& incomingMidiQueue() { return incomingMidi_; }

    // [UI thread] The plug-in's editor; called at most once, by ensureEditor.
    virtual std::unique_ptr<IGraphics> createEditor() = 0;
    // [activation, not real-time] Prepares processing; may allocate, and should build every table
    // so that the first renderBlock costs no more than any other. Channel counts are within the
    // largest configuration. Signals failure by raising OutOfMemoryError (or std::bad_alloc).
    virtual void resetProcessing(double sampleRate, int32_t maxFrames, int32_t numInputs, int32_t numOutputs) = 0;
    // [audio thread] Processes one chunk of at most maxFrames (of the last reset) frames.
    virtual void renderBlock(const float* const* inputs, float* const* outputs, int32_t frames,
                             const HostTimeInfo& timeInfo) = 0;
    // Construction steps (see the top of this file); the client takes ownership of the results.
    virtual void describePlugin(PluginDescription& description) = 0;
    virtual std::vector<IOConfiguration> listIOConfigurations() = 0;
    virtual std::vector<std::unique_ptr<Parameter>> createParameterList() = 0;
    virtual std::vector<std::unique_ptr<Preset>> createFactoryPresets() = 0;

private:
    void moveDueOutgoingMidi(int32_t chunkFrames, int32_t callFrameBase);
    void outputSilence(float* const* outputs, int32_t frames);
    void renderChunks(const float* const* inputs, float* const* outputs, int32_t frames, HostTimeInfo timeInfo);

    bool built_ = false;
    std::unique_ptr<IGraphics> editor_;
    std::atomic<uint8_t> editorAccess_{0}; // 1: an editor exists and nobody uses it
    std::atomic<uint32_t> parameterChanges_{0};
    IHostCommand* hostLink_ = nullptr;
    PluginDescription description_;
    std::vector<std::unique_ptr<Parameter>> parameters_;
    std::unique_ptr<PresetBank> presetBank_;
    std::vector<IOConfiguration> ioConfigurations_;
    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;
    int32_t maxFramesPerCall_ = 0;
    int32_t processingInputs_ = 0;
    int32_t processingOutputs_ = 0;
    bool resetFailed_ = false;
    std::vector<const float*> chunkInputs_;
    std::vector<float*> chunkOutputs_;
    MidiEventQueue incomingMidi_;
    MidiEventQueue outgoingMidi_;
    LazyMutex midiLock_; // created only when the plug-in sends MIDI; guards pendingOutgoingMidi_
    GrowArray<MidiEvent> pendingOutgoingMidi_;
    GrowArray<MidiEvent> blockOutgoingMidi_;
};

// Creates and builds a client of the given subclass. The one way the entry code makes a client.
template <typename T, typename... Args>
std::unique_ptr<T> makeClient(Args&&... args)
{
    auto client = std::make_unique<T>(std::forward<Args>(args)...);
    client->build();
    return client;
}

} // namespace norix
