/*
 * Windows NoticeTimer: passes each call to a RunLoopTimer started without a frame, and start keeps
 * a running timer as it is.
 */
#include "formats/vst3/notice_timer.h"

namespace norix {

NoticeTimer::NoticeTimer(Callback callback, void* context) : timer_(callback, context) {}

bool NoticeTimer::start(uint64_t periodMs)
{
    return timer_.running() || timer_.start(nullptr, periodMs);
}

void NoticeTimer::stop()
{
    timer_.stop();
}

bool NoticeTimer::running() const
{
    return timer_.running();
}

} // namespace norix
