#include "formats/vst3/notice_timer.h"

#include "core/entry_guard.h"

#include <chrono>
#include <system_error>

namespace norix {

NoticeTimer::NoticeTimer(Callback callback, void* context) : callback_(callback), context_(context) {}

bool NoticeTimer::start(uint64_t periodMs)
{
    if (thread_.joinable())
        return true;
    stopping_ = false;
    try {
        thread_ = std::thread([this, periodMs] { run(periodMs); });
    } catch (const std::system_error&) {
        return false; // no thread to be had: the switches are told the other ways
    }
    return true;
}

void NoticeTimer::stop()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool NoticeTimer::running() const
{
    return thread_.joinable();
}

void NoticeTimer::run(uint64_t periodMs)
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!wake_.wait_for(guard, std::chrono::milliseconds(periodMs), [this] { return stopping_; })) {
        // Outside the lock: the callback may take as long as the host keeps it.
        guard.unlock();
        guardedHostCall([this] { callback_(context_); });
        guard.lock();
    }
}

} // namespace norix
