// ControllerNotifier: what every platform shares: the turn, the claims and the stall check.
#include "formats/vst3/controller_notifier.h"

#include "core/entry_guard.h"
#include "core/frame_span.h"

#include <algorithm>

namespace norix {

using namespace vst3;

void deliverNotice(NoticeCall call)
{
    if (!call.handler)
        return;
    IComponentHandler* handler = call.handler.get();
    // A host's error must not end our thread; the host gets our call in its own floating-point mode.
    guardedCall(0, [&] { return handler->vtbl->restartComponent(handler, call.flags); });
    call.handler.reset(); // the host's release may do anything: nothing of ours is held here
}

void ControllerNotifier::handlerChanged(IComponentHandler* handler)
{
    HandlerReference fresh;
    if (handler) {
        handler->vtbl->addRef(handler); // no lock of ours is held: the host's addRef may wait for its own
        fresh = HandlerReference(handler, [](IComponentHandler* held) { held->vtbl->release(held); });
    }
    {
        const std::lock_guard<std::mutex> guard(handlerLock_);
        std::swap(handler_, fresh);
        handlerInUse_.store(handler);
    }
    notice_.setHandlerHeld(handler != nullptr);
    fresh.reset(); // the previous handler's reference, outside every lock
    watchFromHostLoop(reinterpret_cast<FUnknown*>(handler));
    wake(); // a switch that waited for a handler
}

HandlerReference ControllerNotifier::currentHandler()
{
    const std::lock_guard<std::mutex> guard(handlerLock_);
    return handler_;
}

void ControllerNotifier::removeTickingView()
{
    notice_.removeTickingView();
    wake();
}

void ControllerNotifier::tellAtTick()
{
    choice_.endBurst(); // the host's loop runs: its calls around a choice are over
    deliverNotice(claimWithHandler(&SwitchNotice::claimForTick));
}

void ControllerNotifier::timerTurn(void* notifier)
{
    deliverNotice(static_cast<ControllerNotifier*>(notifier)->turn());
}

NoticeCall ControllerNotifier::sharedTurn(void* notifier)
{
    auto& self = *static_cast<ControllerNotifier*>(notifier);
    NoticeCall call = self.turn();
    call.again = !self.notice_.stopWatchingUnlessWaited(); // woken again by the next switch or handler
    return call;
}

void ControllerNotifier::sharedThreadGone(void* notifier)
{
    static_cast<ControllerNotifier*>(notifier)->notice_.stopWatching();
}

NoticeCall ControllerNotifier::turn()
{
    // A host may call us from several threads and hold its own lock between calls (a preset menu
    // that sets the selector and then reads values back): the turn after the one that saw a call
    // begin is soon enough. One that never sees a quiet turn tells at every 20th.
    // Switches in quick succession are told once they stop: a host may send the values it re-reads
    // back as input changes of its next process call (Ardour does), and a switch made in between
    // would be overwritten by those of the one before.
    constexpr int32_t longestWait = 20;
    const uint32_t begun = hostCallsBegun_.load();
    const uint32_t switches = notice_.switchCount();
    const bool quiet = hostCallsInProgress_.load() == 0 && switches == switchesLastTurn_ &&
                       (begun == callsBegunLastTurn_ || busyTurns_ >= longestWait);
    callsBegunLastTurn_ = begun;
    switchesLastTurn_ = switches;
    busyTurns_ = quiet ? 0 : busyTurns_ + 1;
    if (quiet)
        choice_.endBurst();
    NoticeCall call = claimWithHandler(quiet ? &SwitchNotice::claimForNotifier : nullptr);
    turns_.fetch_add(1);
    return call;
}

NoticeCall ControllerNotifier::claimWithHandler(bool (SwitchNotice::*claim)())
{
    NoticeCall call;
    if (choice_.holdsTell())
        return call; // the host hears of its choice once the confirmation has settled the values
    const std::lock_guard<std::mutex> guard(handlerLock_);
    if (handler_ && claim && (notice_.*claim)()) {
        call.handler = handler_; // a reference of its own for the call: the host may replace it meanwhile
        call.flags = kParamValuesChanged;
        choice_.hostHeard();
    }
    return call;
}

bool ControllerNotifier::claimForProcess(int32_t frames, float sampleRate)
{
    if (choice_.holdsTellWhileAudioRuns() || !notice_.claimForProcess(stalled(frames, sampleRate)))
        return false;
    choice_.hostHeard();
    return true;
}

bool ControllerNotifier::stalled(int32_t frames, float sampleRate)
{
    const uint64_t turns = turns_.load(std::memory_order_relaxed);
    if (turns != turnsSeen_ || !notice_.pending()) {
        turnsSeen_ = turns;
        framesWithoutTurn_ = 0;
        return false;
    }
    // Counted up to the half second only, so no far-out rate overflows the count.
    const int64_t limit = framesIn(0.5, sampleRate);
    framesWithoutTurn_ += std::clamp<int64_t>(frames, 0, std::max<int64_t>(limit - framesWithoutTurn_, 0));
    return framesWithoutTurn_ >= limit;
}

} // namespace norix
