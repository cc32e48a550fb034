#pragma once
// VST3Client: one plug-in instance as a VST 3 host sees it. One object is both the processing
// component and the edit controller: it presents IAudioProcessor, IComponent, IEditController,
// IEditController2 and IUnitInfo with one shared reference count, owns its Client and turns every
// host call into calls on it.
//
// Host parameters: index 0 is the bypass (ID 998), index 1 the factory-preset selector (ID 999),
// index i >= 2 the client parameter i - 2, whose ID is its index in the client.
//
// Life: created by the factory with one reference; initialize builds the buses; setupProcessing
// stores rate and block size; setActive(true) resets the client and sizes every buffer (the one
// place processing allocates); process calls then allocate nothing. The process call resets again
// only when the host changes rate, block size or channel counts without announcing it, or after
// setProcessing(true) once audio has run. The last release destroys the object.
//
// Threads: [UI thread] initialize, terminate, bus, set-up, activation, state, controller, unit and
// view calls. [audio thread] process and the automation it applies. needsReset, bypassed, the
// rates and the block size are atomics written by the UI side and read once per process call.
// The preset bank is shared through its BankAccess (the audio thread only tries); the component
// handler is called from the UI side and the controller's notifier, and never from inside a host's
// call into us (except the latency change that setupProcessing announces). Values the plug-in changes
// by itself reach the host through the controller's notifier (controller_notifier.h), from
// initialize to terminate.
#include "client/bypass_mixer.h"
#include "client/client.h"
#include "formats/vst3/abi/vst3_audio.h"
#include "formats/vst3/abi/vst3_controller.h"
#include "formats/vst3/abi/vst3_view.h"
#include "formats/vst3/automation_sampler.h"
#include "formats/vst3/interface_slot.h"
#include "formats/vst3/controller_notifier.h"
#include "formats/vst3/host_preset_choice.h"
#include "formats/vst3/ref_count.h"
#include "formats/vst3/vst3_host_command.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace norix {

class VST3Client final {
public:
    static constexpr vst3::ParamID bypassId = 998;
    static constexpr vst3::ParamID presetId = 999;
    // Block size prepared for when a host processes without announcing one.
    static constexpr int32_t defaultBlockSize = 512;

    // Takes ownership of a built client and becomes its host command's owner.
    explicit VST3Client(std::unique_ptr<Client> client);
    VST3Client(const VST3Client&) = delete;
    VST3Client& operator=(const VST3Client&) = delete;

    vst3::IAudioProcessor* processorFace() { return &processor_.face; }
    Client& client() { return *client_; }
    HostKind hostKind() const { return hostKind_; }

    // --- Lookup and reference counting (entries 0-2 of every interface) ------------------------
    vst3::tresult findInterface(const char* iid, void** obj);
    uint32_t retainRef() { return refCount_.retain(); }
    uint32_t releaseRef();

    // --- IComponent -----------------------------------------------------------------------------
    vst3::tresult attachToHost(vst3::FUnknown* context);
    vst3::tresult detachFromHost();
    int32_t countBuses(int32_t mediaType, int32_t direction) const;
    vst3::tresult describeBus(int32_t mediaType, int32_t direction, int32_t index, vst3::BusInfo* bus) const;
    vst3::tresult enableBus(int32_t mediaType, int32_t direction, int32_t index, bool state);
    vst3::tresult activate(bool state);
    vst3::tresult loadComponentState(vst3::IBStream* stream);
    vst3::tresult saveComponentState(vst3::IBStream* stream);

    // --- IAudioProcessor ------------------------------------------------------------------------
    vst3::tresult applyBusLayout(const vst3::SpeakerArrangement* inputs, int32_t numIns,
                                 const vst3::SpeakerArrangement* outputs, int32_t numOuts);
    vst3::tresult reportBusLayout(int32_t direction, int32_t index, vst3::SpeakerArrangement* arrangement) const;
    vst3::tresult acceptsSampleWidth(int32_t symbolicSampleSize) const;
    uint32_t latencyQuery() const;
    uint32_t tailQuery() const;
    vst3::tresult applyProcessSetup(const vst3::ProcessSetup* setup);
    vst3::tresult switchProcessing(bool state);
    // [audio thread]
    vst3::tresult renderHostBlock(vst3::ProcessData* data);

    // --- IEditController, IEditController2, IUnitInfo ------------------------------------------
    int32_t hostParameterCount() const { return client_->parameterCount() + 2; }
    vst3::tresult describeParameter(int32_t hostIndex, vst3::ParameterInfo* info) const;
    vst3::tresult formatParameterValue(vst3::ParamID id, double normalized, vst3::char16* string) const;
    vst3::tresult parseParameterValue(vst3::ParamID id, const vst3::char16* string, double* normalized) const;
    double toPlainValue(vst3::ParamID id, double normalized) const;
    double toNormalizedValue(vst3::ParamID id, double plain) const;
    double readNormalizedParameter(vst3::ParamID id) const;
    vst3::tresult writeNormalizedParameter(vst3::ParamID id, double normalized);
    vst3::tresult takeComponentHandler(vst3::IComponentHandler* handler);
    vst3::IPlugView* makeEditorView(const char* name);
    vst3::tresult knobModeRequest(int32_t mode) const;
    vst3::tresult describeUnit(int32_t unitIndex, vst3::UnitInfo* info) const;
    vst3::tresult describeProgramList(int32_t listIndex, vst3::ProgramListInfo* info) const;
    vst3::tresult presetNameAt(int32_t listId, int32_t programIndex, vst3::char16* name) const;
    // [audio thread] A parameter change from the process call.
    void applyParameterChange(vst3::ParamID id, double normalized);

    // --- For the host command and the view ------------------------------------------------------
    vst3::IComponentHandler* componentHandler() const { return notifier_.handler(); }
    vst3::IPlugFrame* plugFrame() const { return plugFrame_; }
    vst3::IPlugView* openView() const { return openView_; }
    void setViewFrame(vst3::IPlugFrame* frame, vst3::IPlugView* view);
    // [UI thread, outside any other host call] The view's run-loop tick: a preset switch not yet
    // told is told here (restartComponent with kParamValuesChanged) when a component handler is
    // held. Hosts hold locks around their calls into the controller, and a getter may run on any
    // thread, so none of those calls the host back.
    void tellHostOfValueChanges() { notifier_.tellAtTick(); }
    // [UI thread] An open view's run-loop timer starts or stops. While any view ticks, a preset
    // switch is told at a tick only: a host that took the values from the process call first would
    // find nothing changed when asked to re-read them, and would leave its own controls as they were.
    void addTickingView() { notifier_.addTickingView(); }
    void removeTickingView() { notifier_.removeTickingView(); }

    // Around one host call into the component or controller: keeps the object alive for the call
    // (whatever the host releases meanwhile, the last reference goes only after it), and marks it for
    // the notifier, which tells the host nothing while one is in progress.
    class HostCallScope {
    public:
        explicit HostCallScope(VST3Client& client) : client_(client)
        {
            client_.retainRef();
            client_.notifier_.hostCallBegan();
        }
        ~HostCallScope()
        {
            client_.notifier_.hostCallEnded();
            client_.releaseRef(); // may destroy the object: the last thing done
        }
        HostCallScope(const HostCallScope&) = delete;
        HostCallScope& operator=(const HostCallScope&) = delete;

    private:
        VST3Client& client_;
    };
    // [any thread] The notifier's turns so far and whether it watches: tests wait on them.
    uint64_t notifierTurns() const { return notifier_.turns(); }
    bool notifierWatches() const { return notifier_.watches(); }
    bool isBypassed() const { return bypassed_.load(std::memory_order_relaxed); }

    // One entry of a bus list.
    struct BusSlot {
        bool active = true;
        vst3::SpeakerArrangement arrangement = 0;
        vst3::BusInfo info{};
    };

private:
    ~VST3Client();

    std::vector<BusSlot>* busList(int32_t mediaType, int32_t direction);
    const std::vector<BusSlot>* busList(int32_t mediaType, int32_t direction) const;
    void buildBuses();
    void readHostName(vst3::FUnknown* context);
    int32_t activeChannels(const std::vector<BusSlot>& buses, int32_t limit) const;
    // Presets (vst3_controller.cpp). The host's own choice (setParamNormalized, UI thread) waits for
    // the bank, switches, and is told to the host as soon as its call has returned; its process
    // calls then apply what it queued in order (host_preset_choice.h). A choice in the process call
    // never waits: it is applied when the bank is free (else at a later frame or process call).
    void selectPresetFromHost(double normalized);
    // [audio thread] Before a process call's first frame: which of its queues apply. A selector that
    // confirms the host's own choice does not, nor, in a call queued before the host heard of that
    // choice, a value that is its read-back of the choice before. retell becomes true when a call
    // queued after the host heard brings a value other than what it was told.
    bool appliesQueue(vst3::IParamValueQueue* queue, const HostPresetChoice::Selector& selector, bool& retell) const;
    vst3::IParamValueQueue* selectorQueue(vst3::IParameterChanges* changes) const;
    HostPresetChoice::Selector selectorIn(vst3::IParamValueQueue* queue) const;
    // [audio thread] A selector of the process call that chooses a preset of its own is applied after
    // the other changes of its frame, when the bank is free; from: the offset of the selector's
    // point, from which on the call's points apply after the switch (the lowest int32_t: all).
    void requestPresetFromAudio(double normalized, int32_t from);
    // True when it switched.
    bool applyRequestedPreset();
    // [audio thread] Once after a switch that neither a view nor the notifier is there to tell: every
    // client parameter's value and the preset selector as output parameter changes at offset 0.
    // Nothing when the host passes no list.
    void reportSwitchedValues(vst3::IParameterChanges* changes, int32_t frames);
    // Under BankAccess: switches to the preset (unless it is current and not evenIfCurrent); true
    // when it switched.
    bool switchPreset(int32_t index, bool evenIfCurrent = false);
    int32_t presetIndexFor(double normalized) const;
    int32_t presetCount() const { return client_->presetBank().presetCount(); }
    bool isClientParameter(vst3::ParamID id) const;
    // The bypass, the preset selector and the client's switches and modes: no value lies between
    // their steps.
    bool isSteppedParameter(vst3::ParamID id) const;
    // What client parameter index stores for a normalized value a host sent.
    double storedFor(int32_t index, double normalized) const;
    // [audio thread] The ID a process call's queue means.
    vst3::ParamID idFromHost(vst3::ParamID id) const;

    // Processing (vst3_processing.cpp).
    // Resets the client and sizes every buffer; false when the client can't process (its reset
    // failed, e.g. at a sample rate it refuses), and then it outputs silence.
    bool prepareProcessing(float rate, int32_t maxBlock, int32_t inputs, int32_t outputs);
    int32_t channelCount(const vst3::AudioBusBuffers* buses, int32_t count, int32_t limit) const;
    void readProcessContext(const vst3::ProcessContext* context);
    void readIncomingEvents(vst3::IEventList* events);
    void sendOutgoingEvents(vst3::IEventList* events, int32_t chunkOffset);
    // [audio thread] The call's automation at frame, a switch it reaches included.
    void applyAutomationAt(int32_t frame, const HostPresetChoice::Selector& selector,
                           vst3::IParamValueQueue* selectorPoints);
    void renderChunk(const vst3::ProcessData& data, int32_t offset, int32_t frames);
    void zeroUnusedOutputs(const vst3::ProcessData& data, int32_t frames) const;

    InterfaceSlot<vst3::IAudioProcessor, VST3Client> processor_;
    InterfaceSlot<vst3::IComponent, VST3Client> component_;
    InterfaceSlot<vst3::IEditController, VST3Client> controller_;
    InterfaceSlot<vst3::IEditController2, VST3Client> controller2_;
    InterfaceSlot<vst3::IUnitInfo, VST3Client> unitInfo_;
    RefCount refCount_;

    std::unique_ptr<Client> client_;
    VST3HostCommand hostCommand_{*this};
    vst3::IHostApplication* hostApplication_ = nullptr;   // one reference held
    vst3::IPlugFrame* plugFrame_ = nullptr;               // the open view's frame, no reference
    vst3::IPlugView* openView_ = nullptr;
    HostKind hostKind_ = HostKind::unknown;
    bool isVstHostHost_ = false;
    std::array<char, 129> hostName_{};

    std::vector<BusSlot> audioInputBuses_, audioOutputBuses_, eventInputBuses_, eventOutputBuses_;

    std::atomic<bool> needsReset_{true};
    std::atomic<bool> ranSinceReset_{false};
    std::atomic<bool> bypassed_{false};
    int32_t maxPresetIndex_ = 0;
    int32_t requestedPreset_ = -1; // [audio thread] a preset chosen in the process call, not yet applied
    int32_t requestedFrom_ = 0;    // [audio thread] and the offset its points apply after it from
    bool restoredOverPreset_ = false; // [under BankAccess] a state was restored since the last switch
    std::shared_ptr<HostPresetChoice> presetChoice_; // shared with the notifier's calls in flight
    ControllerNotifier notifier_{presetChoice_};     // stopped first in the destructor
    float lastSetupRate_;
    std::atomic<float> sampleRate_{44100.0f};
    std::atomic<float> processRate_{44100.0f};
    std::atomic<int32_t> maxBlockSize_{-1};
    float resetRate_ = 0.0f;
    int32_t resetMaxBlockSize_ = -1;
    int32_t resetInputs_ = -1;
    int32_t resetOutputs_ = -1;
    int32_t preparedFrames_ = 0; // frames every working buffer holds

    std::vector<std::vector<float>> inputCopies_;
    std::vector<float> zeroInput_;
    std::vector<float> scratchOutput_;
    std::vector<const float*> inputPointers_;
    std::vector<float*> outputPointers_;
    BypassMixer bypass_;
    AutomationSampler automation_;
    HostTimeInfo timeInfo_;
};

// Creates an instance around a built client; the result holds one reference. Raises
// OutOfMemoryError.
VST3Client* createVST3Client(std::unique_ptr<Client> client);

} // namespace norix
