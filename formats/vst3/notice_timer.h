#pragma once
// NoticeTimer: calls back every period while it runs, with no view and no host run loop, so that the
// controller can tell the host of a preset switch outside any of the host's calls.
// Windows: a thread timer of the thread that starts it (the one that made the controller), fired by
// that thread's message loop (RunLoopTimer without a frame).
// Linux: a thread of its own; the callback runs there.
//
// Threads: start and stop on the thread that owns the controller; stop returns only once no callback
// runs (on Linux it joins the thread), so it must never be called from the callback.
#include "formats/vst3/run_loop_timer.h"

#include <cstdint>

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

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
#ifdef _WIN32
    RunLoopTimer timer_;
#else
    void run(uint64_t periodMs);

    Callback callback_;
    void* context_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false; // under lock_
#endif
};

} // namespace norix
