#pragma once
// LV2Client: one LV2 plug-in instance. It owns its Client, is the LV2 instance handle (and the UI
// handle, reached through instance access), keeps the host's port buffers, and turns every run
// into parameter changes, time information and Client::processFromHost. While a UI is open it is
// also the client's IHostCommand: gestures go to the host's touch feature, automation through the
// UI write function, resize requests to the host's resize feature.
//
// Ports, with P parameters, I inputs and O outputs:
//   0..P-1 control inputs (normalised 0..1), P..P+I-1 audio inputs, then O audio outputs,
//   then the latency output (only when O > 0), the event input and the event output.
//
// Threads: construction, setupInstance, the UI calls and destruction on the host's main/UI thread;
// markActivated (LV2 activate, instantiation class) resets the client; bindPort and renderCycle
// run on the audio thread, which neither allocates, locks nor waits (a plug-in that sends MIDI
// takes the client's MIDI lock with a try-lock only). A host that runs without activating gets
// its reset in the first run, the one case where a run allocates.
#include "client/client.h"
#include "core/lazy_mutex.h"
#include "formats/lv2/lv2_atoms.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace norix {

class LV2Client final : public IHostCommand {
public:
    // Frames prepared for when the host announces no maximum block length.
    static constexpr int32_t defaultMaxFrames = 512;
    // The scratch buffers never grow beyond this; longer runs are processed in slices.
    static constexpr int32_t largestPreparedFrames = 16384;

    // Takes ownership of the client and becomes its host command.
    LV2Client(int32_t configurationIndex, std::unique_ptr<Client> client);
    ~LV2Client() override;
    LV2Client(const LV2Client&) = delete;
    LV2Client& operator=(const LV2Client&) = delete;

    // [main thread] Reads the host's features and prepares every buffer. Without the host's URID
    // map the instance maps its URIs with one of its own and ignores the options. False (the host
    // must get no instance) for a sample rate that is not a positive finite number, or for a
    // configuration index the client doesn't have.
    bool setupInstance(double sampleRate, const LV2_Feature* const* features);

    // [audio thread] The LV2 connect-port call; an index past the event output is ignored.
    void bindPort(uint32_t index, void* buffer);
    // [main thread, the LV2 activate call] Takes the values of the connected control ports, then
    // resets the client for them: every allocation and table the audio path needs is made here,
    // so that no run allocates. An idle turn of the UI taking ports at this moment is let finish
    // (it stops at its next port). A client whose reset failed outputs silence until the next
    // activation. The latency port (when connected) holds the instance's latency from here on;
    // every run writes it again, a run of no frames too.
    void markActivated();
    // [audio thread] The LV2 run call.
    void renderCycle(uint32_t frames);

    // [UI thread] The UI's instantiate: stores the write function and the UI features, then (when
    // widget is not null) opens the editor's window in the host's parent and stores its handle
    // through widget. False when no window could be opened.
    bool createEditorUI(LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                        const LV2_Feature* const* features);
    // [UI thread] The UI's cleanup: closes the window; the editor lives on with the client. Waits
    // for the host's echo end with it: the next run takes those ports' values again.
    void destroyEditorUI();
    // [UI thread] The UI's port-event call. A control value (float protocol, parameter ports only)
    // goes to its parameter through Client::applyHostParameterValue, so the editor shows a value
    // the host changed while it does not run the plug-in (a stopped transport). The port memory
    // is left alone: the next run or idle turn reads it as always. Ignored: other ports and
    // protocols, NaN and infinities (the last good value stays), a value the parameter already
    // holds, and echoes of the editor's own writes: hosts echo each write, some of them a few idle
    // turns late, so while the editor edits a parameter, and after it wrote one until the host
    // echoes the value it wrote last (or echoFilterTurns idle turns after the edit ended, for
    // hosts that don't echo), that parameter's events are stale and dropped. The last value
    // dropped that is not the awaited echo is shown when that wait ends (at the idle turn that
    // ends it, or the first one after the edit when no echo was awaited), unless the host's echo,
    // another host value or another editor write came after it. A wait that ends with neither the
    // echo nor a dropped value returns the parameter to the value the audio thread last took from
    // its port, once a run has read the port after the write: the host owns the port, and one that
    // holds it (automation playback) never took the write.
    void uiPortEvent(uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
    // Idle turns after the end of an edit in which a host's echo of it may still arrive.
    static constexpr uint16_t echoFilterTurns = 30;
    // [UI thread] The host asks the open editor to take a new size; it takes the nearest size its
    // size rules allow. True when it did.
    bool resizeEditorFromHost(int32_t width, int32_t height);
    // [UI thread] One turn of the host's UI loop: the parameters take the control ports' values that
    // changed, as a run would, when the host has stopped running the plug-in (some hosts set the
    // ports then, a preset chosen with the transport stopped, and send the UI no port event); then
    // the editor handles its window's events. Every run takes the ports itself, whatever the UI
    // does: a turn takes them only once no run has come for hostStoppedAfter, and stops at the port
    // at which it finds a run begun. A run that finds a turn taking ports puts every parameter back
    // to its port's value then and in the next run, in case the turn still stores a value it read
    // before the host's last write.
    void idleEditorUI();
    // How long the runs must have stopped before an idle turn takes the ports: longer than a host's
    // cycle at the largest common block size (8192 frames at 44.1 kHz take 186 ms).
    static constexpr std::chrono::milliseconds hostStoppedAfter{250};

    // IHostCommand, [UI thread]
    void hostEditBegin(int32_t parameterIndex) override;
    void hostAutomate(int32_t parameterIndex, float normalized) override;
    void hostEditEnd(int32_t parameterIndex) override;
    bool hostResizeRequest(int32_t width, int32_t height) override;
    HostKind hostApplicationKind() override;
    PluginFormatId hostFormatId() override { return PluginFormatId::lv2; }

    // For tests and diagnostics.
    Client& client() { return *client_; }
    IOConfiguration ioConfiguration() const { return io_; }
    int32_t preparedFrames() const { return maxFrames_; }
    // Bytes of an atom sequence port the host announced (bufsz:sequenceSize); 0 when it didn't.
    uint32_t sequenceCapacity() const { return sequenceCapacity_; }
    int32_t latencyFrames() const { return latencyFrames_; }
    const HostTimeInfo& timeInfo() const { return timeInfo_; }

private:
    void readHostFeatures(const LV2_Feature* const* features);
    void readOptions(const LV2_Options_Option* options, const LV2_URID_Map& map);
    void writeLatencyPort();
    void resizeScratchBuffers(int32_t frames);
    void resetClient();
    void readEvents();
    void readControlPorts();
    void countRunThatReadPorts();
    void applyChangedPorts(bool resync);
    void resyncParameter(size_t index, float portValue);
    void takePortsOfAStoppedHost();
    bool overlapsAnOutput(const float* input, size_t frames) const;
    void renderSlice(int32_t offset, int32_t frames);
    void writeOutgoingMidi();
    void touch(int32_t parameterIndex, bool grabbed);
    void markEditorGesture(int32_t parameterIndex, bool open);
    bool isStaleEcho(uint32_t port, float value);
    void ageEchoFilters();
    void applyPortValue(uint32_t port, float value);
    bool applyDroppedValue(size_t port);
    void endEditorWaits();
    void returnToPortValue(size_t port);

    std::unique_ptr<Client> client_;
    int32_t configurationIndex_;
    IOConfiguration io_;
    int32_t maxFrames_ = defaultMaxFrames;
    bool needsReset_ = true; // no activation yet
    uint32_t sequenceCapacity_ = 0;
    float sampleRate_ = 0;
    int32_t latencyFrames_ = 0;
    Lv2Urids urids_;

    // The host's control ports, connected on the audio thread and read on the UI thread too.
    std::unique_ptr<std::atomic<float*>[]> parameterPorts_;
    size_t parameterPortCount_ = 0;
    // The last limited value taken from each control port: written by whoever takes the ports (a run,
    // an activation or an idle turn of the UI), read by the UI thread after runsDone_ (released by
    // each run and activation once done).
    std::unique_ptr<std::atomic<float>[]> parameterCache_;
    std::atomic<uint32_t> runsDone_{0};
    // Set by a run (or activation) from before it reads the ports until it is counted, and
    // by an idle turn of the UI while it takes ports; each side stores its flag, then loads the
    // other's (sequentially consistent), so that at least one of them sees the other.
    std::atomic<bool> runUnderWay_{false};
    std::atomic<bool> uiTakingPorts_{false};
    bool resyncDue_ = false;     // audio thread: the last run found the UI taking ports
    // UI thread: runsDone_ at the last idle turn, and when a turn last saw it move.
    uint32_t runsAtLastIdle_ = 0;
    std::chrono::steady_clock::time_point lastRunSeenAt_{};
    std::vector<std::vector<float>> inputScratch_;
    std::vector<std::vector<float>> outputScratch_;
    std::vector<const float*> inputPorts_;
    std::vector<const float*> inputPointers_;
    std::vector<float*> outputPorts_;
    std::vector<float*> outputPointers_;
    float* latencyPort_ = nullptr;
    const LV2_Atom_Sequence* eventsInPort_ = nullptr;
    LV2_Atom_Sequence* eventsOutPort_ = nullptr;
    HostTimeInfo timeInfo_;

    LazyMutex uiLock_;
    LV2UI_Write_Function writeFunction_ = nullptr;
    LV2UI_Controller controller_ = nullptr;
    const LV2UI_Touch* touchFeature_ = nullptr;
    const LV2UI_Resize* resizeFeature_ = nullptr;
    // Per parameter, UI thread only: 1 between the editor's hostEditBegin and hostEditEnd; the
    // value the editor wrote last, while its echo is awaited (NaN: none); idle turns left after
    // the end of the edit before that wait is given up; the host's last value dropped meanwhile
    // (NaN: none); runsDone_ when the editor wrote last; 1 from a wait that ended with neither
    // echo nor dropped value until the parameter has returned to its port's value (or the host or
    // the editor said something newer). Sized once by setupInstance.
    std::vector<uint8_t> editorGestures_;
    std::vector<float> awaitedEchoes_;
    std::vector<uint16_t> echoTurnsLeft_;
    std::vector<float> droppedValues_;
    std::vector<uint32_t> runsAtWrite_;
    std::vector<uint8_t> portReturnsDue_;
};

} // namespace norix
