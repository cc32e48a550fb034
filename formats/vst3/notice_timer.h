#pragma once
// NoticeTimer (Windows): calls back every period while it runs, with no view and no host run loop, so
// that the controller can tell the host of a preset switch outside any of the host's calls: a thread
// timer of the thread that starts it (the one that made the controller), fired by that thread's
// message loop (RunLoopTimer without a frame). Where that thread runs no message loop the timer never
// fires, and the process call takes the switch over (VST3Client::notifierStalled). Linux has the
// library's shared notifier instead (shared_notifier.h).
//
// Threads: [UI thread] start, stop and the callback; no callback runs after stop returns.
#include "formats/vst3/run_loop_timer.h"

#include <cstdint>

namespace norix {

class NoticeTimer final {
public:
    using Callback = void (*)(void* context);

    NoticeTimer(Callback callback, void* context);
    ~NoticeTimer() { stop(); }
    NoticeTimer(const NoticeTimer&) = delete;
    NoticeTimer& operator=(const NoticeTimer&) = delete;

    // Starts the timer unless it runs; true when it runs.
    bool start(uint64_t periodMs);
    // Harmless when not running. No callback runs after it returns.
    void stop();
    bool running() const;

private:
    RunLoopTimer timer_;
};

} // namespace norix
