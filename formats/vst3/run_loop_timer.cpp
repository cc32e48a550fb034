/*
 * Forwards a host run loop's ticks to the user's callback. start asks the offerer for its
 * IRunLoop, registers this object's handler slot on it and keeps that reference in runLoop_. stop
 * unregisters the handler and releases the reference. onTimer finds the owning object from the
 * interface pointer and calls back only while runLoop_ is set.
 */
#include "formats/vst3/run_loop_timer.h"

#include "core/entry_guard.h"
#include "core/host_entry.h"

namespace norix {

using namespace vst3;

const ITimerHandlerVtbl RunLoopTimer::table = {
    hostEntry<&RunLoopTimer::queryInterface>, hostEntry<&RunLoopTimer::addRef>, hostEntry<&RunLoopTimer::release>,
    hostEntry<&RunLoopTimer::onTimer>,
};

tresult VST3_CALL RunLoopTimer::queryInterface(ITimerHandler* self, const char* iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (ITimerHandler_iid.matches(iid) || FUnknown_iid.matches(iid)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void VST3_CALL RunLoopTimer::onTimer(ITimerHandler* self)
{
    guardedHostCall([&] {
        RunLoopTimer& timer = ownerOf<RunLoopTimer>(self);
        if (timer.running())
            timer.callback_(timer.context_);
    });
}

bool RunLoopTimer::start(IPlugFrame* frame, uint64_t periodMs)
{
    return start(reinterpret_cast<FUnknown*>(frame), periodMs);
}

bool RunLoopTimer::start(FUnknown* offerer, uint64_t periodMs)
{
    // Ending any earlier registration first means at most one run loop reference is held.
    stop();
    void* found = nullptr;
    if (!offerer || offerer->vtbl->queryInterface(offerer, IRunLoop_iid.data(), &found) != kResultOk || !found)
        return false;
    auto* runLoop = static_cast<IRunLoop*>(found);
    if (runLoop->vtbl->registerTimer(runLoop, &slot_.face, periodMs) != kResultOk) {
        // The reference that queryInterface handed out is given back when registration fails, so
        // the timer stays stopped.
        runLoop->vtbl->release(runLoop);
        return false;
    }
    runLoop_ = runLoop;
    return true;
}

bool RunLoopTimer::running() const
{
    return runLoop_ != nullptr;
}

void RunLoopTimer::stop()
{
    if (!runLoop_)
        return;
    IRunLoop* runLoop = runLoop_;
    // Cleared before unregistering, so a tick that arrives during unregisterTimer calls nothing.
    runLoop_ = nullptr;
    runLoop->vtbl->unregisterTimer(runLoop, &slot_.face);
    runLoop->vtbl->release(runLoop);
}

} // namespace norix
