#pragma once
// RunLoopTimer: a timer on the host's UI thread that calls back every period, so that a view (or a
// controller) can tell the host of changes outside any of the host's calls.
// Linux: a VST 3 host drives a plug-in's window from its own run loop; the timer is registered on
// the IRunLoop that the view's frame (or the host's context or component handler) offers (without
// one it does nothing).
// Windows: a thread timer (SetTimer without a window) of the thread that starts it, fired by the
// host's message loop on that thread; the frame is not needed. A WM_TIMER message still queued
// when the timer stops finds no timer any more and calls nothing.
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

    RunLoopTimer(Callback callback, void* context) : callback_(callback), context_(context) {}
    ~RunLoopTimer() { stop(); }
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // Starts the timer (Linux: on the frame's run loop, when it has one); true when it runs.
    bool start(vst3::IPlugFrame* frame, uint64_t periodMs);
#ifndef _WIN32
    // Starts the timer on the run loop that a host object offers; false when it offers none.
    bool start(vst3::FUnknown* offerer, uint64_t periodMs);
#endif
    // Stops the timer; harmless when not running. No callback follows.
    void stop();
    bool running() const;

private:
    Callback callback_;
    void* context_;
#ifdef _WIN32
    uintptr_t timerId_ = 0;
#else
    static const vst3::ITimerHandlerVtbl table;
    static vst3::tresult VST3_CALL queryInterface(vst3::ITimerHandler* self, const char* iid, void** obj);
    static uint32_t VST3_CALL addRef(vst3::ITimerHandler*) { return 1; }
    static uint32_t VST3_CALL release(vst3::ITimerHandler*) { return 1; }
    static void VST3_CALL onTimer(vst3::ITimerHandler* self);

    InterfaceSlot<vst3::ITimerHandler, RunLoopTimer> slot_{&table, this};
    vst3::IRunLoop* runLoop_ = nullptr; // holds one reference while running
#endif
};

} // namespace norix
