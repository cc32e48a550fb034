#pragma once
// VST2Client: one VST2 plug-in instance. It embeds the effect record the host holds, owns the
// plug-in's Client and its VSTHostFromClientPOV host command, and carries set-up changes and MIDI
// from the host's threads to the audio thread.
//
// Life: VSTPluginMain constructs it; the host sets rate, block size and channel counts while the
// effect is suspended, then switches processing on (effMainsChanged 1): that call, outside the
// audio thread, sizes every buffer and resets the client, so processing never allocates. A set-up
// change the host makes while processing is on (or processing without ever switching it on) is
// applied by the next process call. effClose destroys the object.
//
// Threads:
//   - dispatcher calls on any host thread; set-up calls only update the set-up mailbox, preset and
//     state calls are serialised by the state lock, editor calls by the editor lock;
//   - the process calls on the audio thread: they never wait, lock or allocate after activation.
//     The audio thread and an activation exclude each other through the engine gate: a process
//     call that finds the gate taken outputs silence; an activation waits for the gate (the
//     audio thread holds it for one block at most);
//   - setParameter/getParameter on any thread (parameters are lock-free on the host path).
#include "client/client.h"
#include "client/state_chunk.h"
#include "formats/vst2/abi/vst2_abi.h"
#include "formats/vst2/vst2_host_command.h"
#include "formats/vst2/vst2_message_queue.h"
#include "formats/vst2/vst2_untold_parameters.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace norix {

// The IOConfiguration of the list that fits a host's channel counts best; the host's own counts
// when the list is empty.
IOConfiguration chooseLegalConfiguration(std::span<const IOConfiguration> configurations, int32_t hostInputs,
                                         int32_t hostOutputs);

class VST2Client {
public:
    // Buffers never grow beyond the client's chunk limit, or this many frames for a client without
    // one; longer host blocks are processed in slices.
    static constexpr int32_t largestPreparedFrames = 16384;
    // Frames prepared for when the host announces a block size of 0.
    static constexpr int32_t defaultPreparedFrames = 1024;

    // offerEditor: whether the host is told about an editor (the description's hasEditor must
    // also be set). Raises OutOfMemoryError.
    VST2Client(std::unique_ptr<Client> client, vst2::HostCallback hostCallback, bool offerEditor);
    ~VST2Client();
    VST2Client(const VST2Client&) = delete;
    VST2Client& operator=(const VST2Client&) = delete;

    vst2::AEffect& effect() { return effect_; }
    static VST2Client* fromEffect(vst2::AEffect* effect)
    {
        return effect && effect->magic == vst2::kEffectMagic ? static_cast<VST2Client*>(effect->object) : nullptr;
    }

    Client& client() { return *client_; }
    VSTHostFromClientPOV& hostCommand() { return hostCommand_; }
    bool offersEditor() const { return (effect_.flags & vst2::effFlagsHasEditor) != 0; }

    // --- Dispatcher (vst2_dispatcher.cpp) ------------------------------------------------------
    // [any host thread] One opcode; the entry wraps it in the floating-point scope.
    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // --- Set-up [host threads] -------------------------------------------------------------------
    // A rate that is not a positive finite number is refused (false). A rate the client refuses
    // is taken: its activation fails and the effect outputs silence until a rate it accepts.
    // The latency in the effect record (initialDelay) is the new rate's from this call on: hosts
    // read it after setting the rate, some before processing is switched on and never again.
    // While the host runs the effect (processing on, or process calls since the last switch-off)
    // it may have read the old figure already: a change then is owed to it (tellLatencyChange).
    bool setSampleRate(float sampleRate);
    // A negative size is refused (false).
    bool setBlockSize(intptr_t blockSize);
    // Chooses the legal configuration for the counts; true when one fits them exactly.
    bool setHostChannels(int32_t inputs, int32_t outputs);
    // effMainsChanged: on prepares processing now (outside the audio thread); off only records it.
    // Hosts read the latency when they switch processing on: a change owed before is told then.
    void setProcessing(bool on);
    // [UI thread, edit-idle] Tells the host a latency change it is owed (audioMasterIOChanged),
    // once, after the call that set the rate has returned; never on the audio thread.
    void tellLatencyChange();
    // [any thread, lock-free] Whether a latency change waits to be told (for tests).
    bool latencyChangeOwed() const { return latencyChangeOwed_.load(std::memory_order_acquire); }
    Vst2Setup announcedSetup() { return setupMailbox_.current(); }

    // --- Events [any host thread] --------------------------------------------------------------
    // Queues the MIDI events of a host's list for the next process call (only when the plug-in
    // receives MIDI). At most maxEventsPerList entries are read; events that don't fit are dropped.
    static constexpr int32_t maxEventsPerList = 65536;
    void queueHostEvents(const vst2::VstEvents& events);

    // --- Audio (vst2_audio.cpp) [audio thread] -------------------------------------------------
    void processReplacing(float* const* inputs, float* const* outputs, int32_t frames);
    void processDoubleReplacing(double* const* inputs, double* const* outputs, int32_t frames);
    void processAccumulating(float* const* inputs, float* const* outputs, int32_t frames);
    // [any thread] An index outside the list is ignored / reads 0.
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);

    // --- Programs [any host thread, the audio thread too] -----------------------------------------
    // effSetProgram with an index inside the bank (the dispatcher checks it): switches to that
    // factory preset while holding the bank, then, with the bank given back and on this thread,
    // tells the host of every parameter the switch changed (audioMasterAutomate) and asks it to
    // re-read the display (audioMasterUpdateDisplay). Some hosts send program changes on the audio
    // thread: it neither waits, locks nor allocates. When another thread holds the bank (saving,
    // restoring or renaming), the program is chosen but not yet switched to: the next state call
    // switches before it uses the bank (switchToChosenProgram), or else the next process call, and
    // the process call tells the host. A program chosen on another thread while this one held the
    // bank is switched to here too.
    //
    // Telling and restoring never interleave (the tell protocol):
    //   - a switch marks each value it changed (UntoldParameters) while it holds the bank;
    //   - a restore, holding the bank and once its chunk is known good, forgets every mark and starts
    //     a new generation, applies the state, then marks every value and owes their tell in the new
    //     generation (restoreState);
    //   - the tell loop, for each marked value, tries the bank (never waits); holding it, claims the
    //     mark and reads the value and the generation; it gives the bank back and calls the host
    //     only if the generation is still the same.
    // A claim with its read thus lies wholly before or wholly after a restore. After: the value is
    // the restored one or newer. Before: the value is dropped, unless its check passed before the
    // restore began. Guarantee: no value read before a restore is told by a host call that starts
    // (passes its check) after the restore began, so none once the restore has completed. The one
    // window left is the few instructions between the check and the host call, no lock held: a tell
    // that passed its check before the restore began is, for the host, a call it got alongside its
    // own restore, perhaps after the restore's tell of the same value. So a tell that finds the
    // generation changed once its host call has returned marks that value again and owes its tell
    // in the new generation: the host's last word is the value now. Holding something across the
    // host call instead would make a host calling back into us (a restore from another thread,
    // waited for) wait for good. Each mark is claimed once: its value is told once, or dropped
    // because a restored state took its place. A tell asks for the display at its end only while
    // the generation of its switch holds. A tell that finds the bank busy leaves the rest marked and
    // owes the tell in its generation (UntoldParameters::owe): the next process call, program
    // change or restore tells what is still marked then, and asks for the display; a restore
    // meanwhile forgets it and tells its own. A program change that changes neither the program nor
    // a value tells nothing.
    void selectProgram(int32_t index);
    // [any thread, lock-free] effGetProgram: the program chosen last, switched to or not yet.
    int32_t chosenProgram() const;
    // [a state call, holding the bank] Switches to a program chosen while the bank was busy, so that
    // the call works on it. The host hears of the values from the next process call once the call
    // has given the bank back, not inside its own call.
    void switchToChosenProgram();
    // [a state call, holding the bank] Applies a state read and checked, and owes the host a tell of
    // every value it now holds: hosts that keep their own copy of each value (Ardour saves that copy
    // in its session) catch it up only through audioMasterAutomate, and its copy may hold values a
    // switch before the restore changed and never told. What a switch read before the restore is
    // never told after it, not even by a tell in progress on another thread (the tell protocol).
    void restoreState(const StateChunkContents& state);
    // [a state call, with the bank given back] Tells what is owed (a restore's values, a switch a
    // state call made): here when the bank is free, else from the next process call.
    void tellOwedValues() { applyPendingProgram(); }

    // For tests: a pause in the tell loop at each stage of one value, to run another thread's call
    // at a chosen point. checked: the mark seen, the bank not yet tried; claimed: the mark claimed,
    // the value not yet read, the bank held; valueRead: the bank given back, the host not yet called.
    enum class TellStage { checked, claimed, valueRead };
    class TellSeam {
    public:
        virtual void reached(TellStage stage, int32_t index) = 0;

    protected:
        ~TellSeam() = default;
    };
    // [before the calls it is to see] nullptr: none.
    void setTellSeamForTesting(TellSeam* seam) { tellSeam_.store(seam, std::memory_order_release); }

    // --- State [host threads] --------------------------------------------------------------------
    // Serialises state and program-name calls; each also holds the preset bank
    // (PresetBank::waitForAccess) while it uses it, which a program switch only ever tries.
    LazyMutex& stateLock() { return stateLock_; }
    LazyMutex& editorLock() { return editorLock_; }
    // The last chunk handed to the host; it stays valid until the next request or destruction.
    std::vector<uint8_t>& lastChunk() { return lastChunk_; }
    vst2::ERect& editorRect() { return editorRect_; }

    // For tests and diagnostics.
    const Vst2Setup& appliedSetup() const { return applied_; }
    int32_t preparedFrames() const { return preparedFrames_; }
    int64_t runningSampleCount() const { return sampleCounter_; }

private:
    class EngineGate;
    enum class Variant { replacing, doubleReplacing, accumulating };

    void fillEffectRecord(bool offerEditor);
    // Writes the latency at rate into the effect record; true when it changed.
    bool reportLatencyAt(float sampleRate);
    void applySetup(const Vst2Setup& setup, uint32_t generation);
    bool prepareForAudio();
    void drainHostEvents();
    HostTimeInfo readHostTime() const;
    template <Variant variant, typename Sample>
    void processBlock(Sample* const* inputs, Sample* const* outputs, int32_t frames);
    template <Variant variant, typename Sample>
    void renderSlice(Sample* const* inputs, Sample* const* outputs, int32_t offset, int32_t frames,
                     const HostTimeInfo& time);
    template <typename Sample>
    void silenceOutputs(Sample* const* outputs, int32_t frames);
    void sendOutgoingMidi(int32_t sliceOffset);
    // A switch made: whether it changed the program or a value, and the generation it was made in.
    struct SwitchMade {
        bool changed;
        uint32_t generation;
    };
    void applyPendingProgram();
    // The generation a tell is owed in, once taken; none when none is owed or a restore dropped it.
    std::optional<uint32_t> takeOwedTell();
    // None when no program was chosen, or another thread holds the bank.
    std::optional<SwitchMade> switchIfBankFree();
    std::optional<SwitchMade> switchHoldingBank();
    // Tells the host of the switch or owed tell of one generation (the tell protocol).
    void tellHostOfChangedValues(uint32_t generation);
    void reachTellStage(TellStage stage, int32_t index);

    vst2::AEffect effect_{};
    VSTHostFromClientPOV hostCommand_;
    std::unique_ptr<Client> client_;
    int32_t parameterCount_ = 0;

    Vst2SetupMailbox setupMailbox_;
    Vst2EventRing hostEvents_;
    std::atomic<bool> engineBusy_{false}; // the engine gate
    // The host runs the effect: processing switched on, or a process call since the last switch-off
    // (hosts that never switch it on). Then a latency change may come after the host read it.
    std::atomic<bool> hostRuns_{false};
    std::atomic<bool> latencyChangeOwed_{false};
    // The thread inside a process call while it holds the gate (noThread: none): an activation a
    // host makes from inside our own process call (through a host callback) must not wait for
    // itself. Not a thread_local: in a loaded library, the first use of one on each thread
    // allocates its storage.
    static constexpr uint64_t noThread = 0;
    std::atomic<uint64_t> processingThread_{noThread};

    // Owned by whoever holds the engine gate.
    bool resetAttempted_ = false;      // a reset was tried since construction
    bool prepared_ = false;            // the last reset succeeded
    uint32_t appliedGeneration_ = 0;
    Vst2Setup applied_;
    int32_t preparedFrames_ = 0;
    int64_t sampleCounter_ = 0;
    std::vector<std::vector<float>> inputBuffers_;
    std::vector<std::vector<float>> outputBuffers_;
    std::vector<float> zeroBuffer_;
    std::vector<const float*> inputPointers_;
    std::vector<float*> outputPointers_;

    // A program the host chose, not yet switched to (-1: none).
    std::atomic<int32_t> pendingProgram_{-1};
    // Values before a switch, one per parameter, used only while holding the bank.
    std::unique_ptr<float[]> valuesBeforeSwitch_;
    // Values switches changed that the host has not been told of yet; the generation of restores;
    // a tell owed (a state call switched, or a tell found the bank busy): the next process call or
    // program change tells what is still marked and asks for the display.
    UntoldParameters untold_;
    std::atomic<TellSeam*> tellSeam_{nullptr};

    LazyMutex stateLock_;
    LazyMutex editorLock_;
    std::vector<uint8_t> lastChunk_;
    vst2::ERect editorRect_{};
};

} // namespace norix
