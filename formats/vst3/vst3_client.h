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
// call into us (except the latency change that setupProcessing announces). [notifier] From
// initialize to terminate. Linux: a timer on the host's run loop when the host context or the
// component handler offers one (the host's UI thread), else the library's shared notifier, woken by
// a switch of the UI side or a handler set while a switch waits; terminate and destruction detach
// from it and never wait for it. Windows: a thread timer of the thread that initialised us.
#include "client/bypass_mixer.h"
#include "client/client.h"
#include "formats/vst3/abi/vst3_audio.h"
#include "formats/vst3/abi/vst3_controller.h"
#include "formats/vst3/abi/vst3_view.h"
#include "formats/vst3/automation_sampler.h"
#include "formats/vst3/interface_slot.h"
#ifdef _WIN32
#include "formats/vst3/notice_timer.h"
#endif
#include "formats/vst3/run_loop_timer.h"
#include "formats/vst3/shared_notifier.h"
#include "formats/vst3/ref_count.h"
#include "formats/vst3/switch_notice.h"
#include "formats/vst3/vst3_host_command.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace norix {

class VST3Client final {
public:
    static constexpr vst3::ParamID bypassId = 998;
    static constexpr vst3::ParamID presetId = 999;
    // Block size prepared for when a host processes without announcing one.
    static constexpr int32_t defaultBlockSize = 512;
    // The notifier's period: a host's controls follow a preset within a few of them.
    static constexpr uint64_t notifierPeriodMs = 25;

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
    vst3::IComponentHandler* componentHandler() const { return componentHandler_; }
    vst3::IPlugFrame* plugFrame() const { return plugFrame_; }
    vst3::IPlugView* openView() const { return openView_; }
    void setViewFrame(vst3::IPlugFrame* frame, vst3::IPlugView* view);
    // [UI thread, outside any other host call] The view's run-loop tick: a preset switch not yet
    // told is told here (restartComponent with kParamValuesChanged) when a component handler is
    // held. Hosts hold locks around their calls into the controller, and a getter may run on any
    // thread, so none of those calls the host back.
    void tellHostOfValueChanges();
    // [UI thread] An open view's run-loop timer starts or stops. While any view ticks, a preset
    // switch is told at a tick only: a host that took the values from the process call first would
    // find nothing changed when asked to re-read them, and would leave its own controls as they were.
    void addTickingView() { switchNotice_.addTickingView(); }
    // A switch the view leaves untold is the notifier's.
    void removeTickingView()
    {
        switchNotice_.removeTickingView();
        wakeNotifier();
    }

    // Marks one host call into the component or controller for its duration: the notifier tells
    // the host nothing while one is in progress, nor in the notifier's turn in which one began.
    class HostCallScope {
    public:
        explicit HostCallScope(VST3Client& client) : client_(client)
        {
            client_.hostCallsBegun_.fetch_add(1);
            client_.hostCallsInProgress_.fetch_add(1);
        }
        ~HostCallScope() { client_.hostCallsInProgress_.fetch_sub(1); }
        HostCallScope(const HostCallScope&) = delete;
        HostCallScope& operator=(const HostCallScope&) = delete;

    private:
        VST3Client& client_;
    };
    // [any thread] Turns the notifier has taken so far, told or not: tests wait for a few to pass.
    uint64_t notifierTurns() const { return notifierTurns_.load(); }
    // [any thread] The notifier watches for a switch to tell (Windows: its timer runs): tests wait
    // until a switch it was woken for has been told.
    bool notifierWatches() const { return switchNotice_.notifierWatches(); }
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
    // Presets (vst3_controller.cpp). The host's own choice (setParamNormalized, UI thread) waits
    // for the bank. A choice in the process call never waits: it is applied when the bank is free
    // (else at the next process call). Either way the host hears of the new values later, never
    // from inside its own call, by exactly one of: restartComponent at a ticking view's next tick;
    // when no view ticks, restartComponent from the notifier once no host call is in progress; and
    // else output parameter changes of the next process call (a switch made there is told so
    // unless the notifier already watches: the audio thread wakes no thread).
    void selectPresetFromHost(double normalized);
    // [audio thread] The choice is applied after the other changes of the same frame
    // (applyRequestedPreset). Where it confirms a preset the host chose on its UI side since the last
    // process call, the preset's values are loaded again: the other values of that call were read
    // before the choice (a host that sends the values it read back to the processor, as Ardour does,
    // queues them before its choice) and must not overwrite it, nor be stored in its place.
    void requestPresetFromAudio(double normalized);
    void applyRequestedPreset();
    // [any thread] Marks the switch for whichever way tells it.
    void notePresetSwitched() { switchNotice_.markSwitched(); }
    // [notifier] One turn: claims a switch not yet told when no view ticks, a handler is held, the
    // host is in none of its calls into us and began none since the last turn, and no switch came
    // since the last turn. again while a switch waits and a handler is held.
    NoticeCall noticeTurn();
    // The turn of a timer on the UI thread (the host's run loop, a Windows thread timer).
    static void timerTurn(void* client);
    // The shared notifier's turn: it stops watching once nothing is left for it to tell.
    static NoticeCall sharedTurn(void* client);
    // [UI thread] A switch waits: the shared notifier watches and comes (Linux, no host run loop).
    void wakeNotifier();
    // [UI thread] On the run loop that `offerer` offers, if the host gave none yet (Linux).
    void watchFromHostLoop(vst3::FUnknown* offerer);
    // [UI thread] The shared notifier gives us no more turns (Linux); never waits for it.
    void leaveSharedNotifier();
    void stopNotifier();
    // [UI thread or notifier] Under the handler's lock: when a handler is held and claim() takes
    // the switch, the call that tells it (one reference of the handler for it).
    NoticeCall claimWithHandler(bool (SwitchNotice::*claim)());
    // [audio thread] Once after a switch that neither a view nor the notifier is there to tell: every
    // client parameter's value and the preset selector as output parameter changes at offset 0.
    // Nothing when the host passes no list.
    void reportSwitchedValues(vst3::IParameterChanges* changes, int32_t frames);
    // [audio thread] The notifier holds a switch but took no turn for half a second of audio (a
    // thread timer whose thread runs no message loop, a notifier kept inside a host).
    bool notifierStalled(int32_t frames);
    // Under BankAccess: switches to the preset unless it is current; true when it switched.
    bool switchPreset(int32_t index);
    int32_t presetIndexFor(double normalized) const;
    int32_t presetCount() const { return client_->presetBank().presetCount(); }
    bool isClientParameter(vst3::ParamID id) const;

    // Processing (vst3_processing.cpp).
    // Resets the client and sizes every buffer; false when the client can't process (its reset
    // failed, e.g. at a sample rate it refuses), and then it outputs silence.
    bool prepareProcessing(float rate, int32_t maxBlock, int32_t inputs, int32_t outputs);
    int32_t channelCount(const vst3::AudioBusBuffers* buses, int32_t count, int32_t limit) const;
    void readProcessContext(const vst3::ProcessContext* context);
    void readIncomingEvents(vst3::IEventList* events);
    void sendOutgoingEvents(vst3::IEventList* events, int32_t chunkOffset);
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
    vst3::IComponentHandler* componentHandler_ = nullptr; // one reference held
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
    std::atomic<uint32_t> hostChoices_{0}; // presets the host chose on the UI side (wrapping)
    uint32_t hostChoicesSeen_ = 0;         // [audio thread] at the start of the last process call
    bool confirmsHostChoice_ = false;      // [audio thread] this process call follows a host's choice
    SwitchNotice switchNotice_;
    std::mutex handlerLock_; // componentHandler_'s writes, and its reads off the UI thread
    std::atomic<int32_t> hostCallsInProgress_{0};
    std::atomic<uint32_t> hostCallsBegun_{0};
    std::atomic<uint64_t> notifierTurns_{0};
    uint32_t callsBegunLastTurn_ = 0; // [notifier]
    uint32_t switchesLastTurn_ = 0;   // [notifier]
    int32_t busyTurns_ = 0;           // [notifier] turns passed over since the last quiet one
    uint64_t turnsSeen_ = 0;       // [audio thread]
    int64_t framesWithoutTurn_ = 0; // [audio thread]
    bool initialized_ = false;     // [UI thread]
#ifdef _WIN32
    NoticeTimer notifier_{&VST3Client::timerTurn, this}; // stopped first in the destructor
#else
    RunLoopTimer hostLoopTimer_{&VST3Client::timerTurn, this}; // on the host's run loop, when offered
    std::shared_ptr<NoticeTarget> noticeTarget_; // the shared notifier's hold on us, without a host loop
#endif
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
