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
    if (call.choice)
        call.choice->toldUntil(call.mark); // the host has re-read what it was told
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

void ControllerNotifier::wakeAfterCall() noexcept
{
    try {
        wake();
    } catch (...) {
    }
}

void ControllerNotifier::removeTickingView()
{
    notice_.removeTickingView();
    wake();
}

void ControllerNotifier::tellAtTick()
{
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
    // Woken again by the next switch or handler. While the host's choice awaits its selector, the
    // call that brings it may ask for another tell, however late it comes, and the audio thread
    // cannot wake the notifier: the notifier keeps turning until that call is over, as long as the
    // component is active (activation brings it back).
    const bool awaits = self.choiceAwaitsAudio();
    if (awaits)
        self.notice_.watch(); // a turn that stopped meanwhile, before an activation's wake, left it unwatched
    call.again = awaits || !self.notice_.stopWatchingUnlessWaited();
    return call;
}

void ControllerNotifier::activeChanged(bool active)
{
    active_.store(active);
    if (choiceAwaitsAudio())
        keepTurning();
}

void ControllerNotifier::sharedThreadGone(void* notifier)
{
    static_cast<ControllerNotifier*>(notifier)->notice_.stopWatching();
}

NoticeCall ControllerNotifier::turn()
{
    // A host may hold a lock of its own around its calls into us (Ardour does around its preset
    // choice): the turn tells only once none is in progress, and the last to end brings the next turn.
    const bool quiet = hostCallsInProgress_.load() == 0;
    NoticeCall call = claimWithHandler(quiet ? &SwitchNotice::claimForNotifier : nullptr);
    turns_.fetch_add(1);
    return call;
}

NoticeCall ControllerNotifier::claimWithHandler(bool (SwitchNotice::*claim)())
{
    NoticeCall call;
    const std::lock_guard<std::mutex> guard(handlerLock_);
    // One tell at a time: a switch that finds one in progress waits for this way's next turn.
    if (!handler_ || !claim || !choice_->tryToTell())
        return call;
    if (!(notice_.*claim)()) {
        choice_->tellAbandoned();
        return call;
    }
    call.handler = handler_; // a reference of its own for the call: the host may replace it meanwhile
    call.flags = kParamValuesChanged;
    call.choice = choice_;
    call.mark = choice_->tellBegins();
    return call;
}

bool ControllerNotifier::claimForProcess(int32_t frames, float sampleRate)
{
    const bool notifierStalled = stalled(frames, sampleRate);
    if (!choice_->tryToTell())
        return false; // a tell in progress: this switch waits for the next call
    if (!notice_.claimForProcess(notifierStalled)) {
        choice_->tellAbandoned();
        return false;
    }
    choice_->toldUntil(choice_->tellBegins()); // the call's output changes are the values themselves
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
