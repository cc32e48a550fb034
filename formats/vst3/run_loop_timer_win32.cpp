#include "formats/vst3/run_loop_timer.h"

#include "core/entry_guard.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace norix {

namespace {

// The running timers by id. A WM_TIMER message may outlive its timer (KillTimer leaves queued
// ones in place), so the timer procedure looks its timer up instead of trusting a pointer.
struct TimerEntry {
    UINT_PTR id;
    RunLoopTimer::Callback callback;
    void* context;
};

class TimerRegistry {
public:
    void add(const TimerEntry& entry)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back(entry);
    }
    void remove(UINT_PTR id)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [id](const TimerEntry& e) { return e.id == id; }),
                       entries_.end());
    }
    bool find(UINT_PTR id, TimerEntry& found)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const TimerEntry& e) { return e.id == id; });
        if (it == entries_.end())
            return false;
        found = *it;
        return true;
    }

private:
    std::mutex lock_;
    std::vector<TimerEntry> entries_;
};

TimerRegistry& registry()
{
    static TimerRegistry timers;
    return timers;
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    guardedHostCall([&] {
        TimerEntry entry{};
        if (!registry().find(id, entry)) {
            // Stopped from another thread, where KillTimer cannot reach this thread's timer: end it here.
            KillTimer(nullptr, id);
            return;
        }
        // Called outside the registry's lock: the callback may stop this timer or others.
        entry.callback(entry.context);
    });
}

} // namespace

bool RunLoopTimer::start(vst3::IPlugFrame*, uint64_t periodMs)
{
    stop();
    const auto period = static_cast<UINT>(std::clamp<uint64_t>(periodMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    const UINT_PTR id = SetTimer(nullptr, 0, period, onTimer);
    if (id == 0)
        return false;
    registry().add({id, callback_, context_});
    timerId_ = id;
    return true;
}

void RunLoopTimer::stop()
{
    if (timerId_ == 0)
        return;
    const UINT_PTR id = timerId_;
    timerId_ = 0;
    registry().remove(id);
    KillTimer(nullptr, id);
}

bool RunLoopTimer::running() const
{
    return timerId_ != 0;
}

} // namespace norix
