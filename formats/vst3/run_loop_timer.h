#pragma once
// RunLoopTimer: on Linux a VST 3 host drives a plug-in's window from its own run loop. While a
// view is attached the timer is registered on the IRunLoop that the view's frame offers and calls
// back every period on the host's UI thread; without a run loop (or on Windows, where the window
// has a timer of its own) it does nothing.
//
// The timer object is owned by its user, not reference counted by the host: the host's addRef and
// release only count, and stop() unregisters before the object can go away.
//
// Threads: [UI thread] every call and the callback.
#include "formats/vst3/abi/vst3_view.h"
#include "formats/vst3/interface_slot.h"

#include <cstdint>

namespace norix {

class RunLoopTimer final {
public:
    using Callback = void (*)(void* context);

    RunLoopTimer(Callback callback, void* context) : slot_(&table, this), callback_(callback), context_(context) {}
    ~RunLoopTimer() { stop(); }
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // Registers on the frame's run loop (when it has one); true when the timer runs.
    bool start(vst3::IPlugFrame* frame, uint64_t periodMs);
    // Unregisters and lets the run loop go; harmless when not running.
    void stop();
    bool running() const { return runLoop_ != nullptr; }

private:
    static const vst3::ITimerHandlerVtbl table;
    static vst3::tresult VST3_CALL queryInterface(vst3::ITimerHandler* self, const char* iid, void** obj);
    static uint32_t VST3_CALL addRef(vst3::ITimerHandler*) { return 1; }
    static uint32_t VST3_CALL release(vst3::ITimerHandler*) { return 1; }
    static void VST3_CALL onTimer(vst3::ITimerHandler* self);

    InterfaceSlot<vst3::ITimerHandler, RunLoopTimer> slot_;
    Callback callback_;
    void* context_;
    vst3::IRunLoop* runLoop_ = nullptr; // holds one reference while running
};

} // namespace norix
