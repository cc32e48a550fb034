#pragma once
// ControllerNotifier: how a VST 3 controller tells its host of values it changed by itself (a preset
// switch), always from outside the host's calls into it: restartComponent(kParamValuesChanged) at an
// open view's tick, else from the notifier's own turns, else as output parameter changes of the next
// process call (SwitchNotice decides which way tells each switch, exactly once). One tell at a time:
// a way that finds another's tell still in progress (HostPresetChoice::tryToTell) leaves the switch
// for its next turn.
//
// The notifier's turns come from
// - Linux: a timer on the host's run loop when the host context (initialize) or the component
//   handler offers one; else the library's one shared thread, asleep while no switch waits and no
//   choice of the host awaits its selector (the process call that brings it may ask for another
//   tell, and the audio thread cannot wake a thread), started by the first switch that needs it and
//   stopped by the module's last exit;
// - Windows: a thread timer of the thread that started the notifier, fired by its message loop. Where
//   that thread runs no message loop, the process call takes the switch over after half a second of
//   audio without a turn (the same holds for a shared thread kept inside a host call).
//
// Lifetime: stop (terminate) and the destructor never wait for the shared thread, which may be inside
// restartComponent: they detach the controller from it, waiting only for a turn's own short part,
// which calls no host. The shared thread keeps what it runs: its state is shared with it, and the
// library stays loaded while it lives. A call to restartComponent holds one reference of the handler
// of its own, given back after the call: a turn claimed before stop may still make its call after stop
// has returned, which a host that counts references on its handler allows for.
//
// Threads: [UI thread] start, stop, handlerChanged, wakeAfterSwitch, the ticking views and tellAtTick;
// the host may call stop from inside restartComponent on the shared thread. [audio thread]
// markSwitched, claimForProcess. [any thread, lock-free] forget, hostCallBegan, hostCallEnded, turns,
// watches.
#include "formats/vst3/abi/vst3_controller.h"
#include "formats/vst3/host_preset_choice.h"
#include "formats/vst3/switch_notice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace norix {

// One reference of the host's component handler, given back when the last copy goes.
using HandlerReference = std::shared_ptr<vst3::IComponentHandler>;

// What a turn asks of the host: restartComponent(flags) on handler (null: nothing). again: the
// notifier is to come back one period later. choice hears, once the call has returned, that the host
// re-read the values of the tell marked mark.
struct NoticeCall {
    HandlerReference handler;
    int32_t flags = 0;
    bool again = false;
    std::shared_ptr<HostPresetChoice> choice;
    uint32_t mark = 0;
};

// Makes the call a turn asked for, then lets go of its reference of the handler. Touches nothing of
// the controller but the choice the call shares.
void deliverNotice(NoticeCall call);

class ControllerNotifier final {
public:
    // The time between turns while a switch waits to be told.
    static constexpr uint64_t periodMs = 25;

    // choice: the host's preset choices, which hear what the host was told.
    explicit ControllerNotifier(std::shared_ptr<HostPresetChoice> choice);
    ~ControllerNotifier();
    ControllerNotifier(const ControllerNotifier&) = delete;
    ControllerNotifier& operator=(const ControllerNotifier&) = delete;

    // [UI thread] Begins to watch for switches (initialize), on the host's run loop where context
    // offers one.
    void start(vst3::FUnknown* hostContext);
    // [UI thread, or inside restartComponent] No turn runs once it returns; never waits for the shared
    // thread. A switch not told yet goes to the process call.
    void stop();
    // [UI thread] The host set (or cleared) its component handler: the notifier takes the one reference
    // the controller holds, watches from the run loop the handler offers if it has none yet, and tells a switch
    // that waited for a handler. Makes host calls (addRef, release): the caller keeps the controller
    // alive across it.
    void handlerChanged(vst3::IComponentHandler* handler);

    // [any thread, lock-free] The handler held (the host's edits go to it), valid until the host sets
    // another; null when none.
    vst3::IComponentHandler* handler() const { return handlerInUse_.load(); }

    // [UI thread] The component was activated or deactivated. Only a process call brings the
    // selector a choice awaits, so the shared thread turns for an awaited choice only while the
    // component is active, and activation brings those turns back.
    void activeChanged(bool active);

    // [any thread] Values changed that the host has not heard of.
    void markSwitched() { notice_.markSwitched(); }
    // [UI thread] After markSwitched on the UI side: the notifier comes to tell it.
    void wakeAfterSwitch() { wake(); }
    // [any thread] The host set the values itself (setState): nothing to tell.
    void forget() { notice_.forget(); }

    // [UI thread] An open view's run-loop timer starts or stops. While a view ticks, a switch is told
    // at a tick only; one that the view leaves untold is the notifier's.
    void addTickingView() { notice_.addTickingView(); }
    void removeTickingView();
    // [UI thread, outside the host's calls into us] A view's tick: tells a switch not yet told.
    void tellAtTick();

    // [audio thread] True when this process call is to report the switch as output parameter
    // changes: neither a view nor the notifier is there to tell it, or the notifier has taken no turn
    // for half a second of audio while a switch waits.
    bool claimForProcess(int32_t frames, float sampleRate);

    // Around every host call into the controller in which a host may hold a lock of its own or change
    // what is told: no turn tells the host while one is in progress. The last to end brings the
    // notifier's turn at once: the host hears of its choice as soon as its own call has returned.
    void hostCallBegan() { hostCallsInProgress_.fetch_add(1); }
    void hostCallEnded()
    {
        if (hostCallsInProgress_.fetch_sub(1) == 1 && notice_.waitsForNotifier() && notice_.notifierWatches())
            wakeAfterCall();
    }

    // [any thread] Turns taken so far, told or not, and whether the notifier watches: tests wait on them.
    uint64_t turns() const { return turns_.load(); }
    bool watches() const { return notice_.notifierWatches(); }

private:
    struct Driver; // the platform's way of getting turns (controller_notifier_posix/_win32.cpp)

    // [notifier or UI-thread timer] One turn: claims a switch not yet told when no view ticks, a
    // handler is held and the host is in none of its calls into us. Calls no host. Only the shared
    // thread's turn sets again (a timer turns all along).
    NoticeCall turn();
    // The turn of a timer on the UI thread (a host's run loop, a Windows thread timer).
    static void timerTurn(void* notifier);
    // A turn of the shared thread: it stops watching, in one step, once nothing waits for it.
    static NoticeCall sharedTurn(void* notifier);
    // The shared thread has stopped while we waited for a turn: the process call tells.
    static void sharedThreadGone(void* notifier);
    // A switch may wait: the notifier watches and comes (the shared thread at once).
    void wake();
    // The notifier watches and comes whether a switch waits or not (a timer turns all along).
    void keepTurning();
    // A choice of the host awaits its selector, which a process call may bring: the component is active.
    bool choiceAwaitsAudio() const { return active_.load() && choice_->awaitedChoice() != 0; }
    // The same at the end of a host call, which must not throw: a wake that fails (no memory) leaves
    // the switch to the notifier's next turn.
    void wakeAfterCall() noexcept;
    // [UI thread] Watches from the run loop that `offerer` offers (Linux), once started; true when a
    // host run loop serves.
    bool watchFromHostLoop(vst3::FUnknown* offerer);
    // A reference of the handler held now (null: none).
    HandlerReference currentHandler();
    // The call that tells a switch when a handler is held and claim() takes it. Calls no host.
    NoticeCall claimWithHandler(bool (SwitchNotice::*claim)());
    // [audio thread] The notifier holds a switch but took no turn for half a second of audio.
    bool stalled(int32_t frames, float sampleRate);

    std::shared_ptr<HostPresetChoice> choice_;
    SwitchNotice notice_;
    std::mutex handlerLock_;  // guards handler_ alone; never held across another lock or a host call
    HandlerReference handler_;
    std::atomic<vst3::IComponentHandler*> handlerInUse_{nullptr}; // handler_'s, for reads without the lock
    std::atomic<int32_t> hostCallsInProgress_{0};
    std::atomic<uint64_t> turns_{0};
    std::atomic<bool> active_{false}; // the component is active: process calls may come
    uint64_t turnsSeen_ = 0;          // [audio thread]
    int64_t framesWithoutTurn_ = 0;   // [audio thread]
    std::unique_ptr<Driver> driver_;
};

namespace sharednotifier {

// [module exit] Stops the library's shared thread (Linux; nothing elsewhere): waits at most `bound`
// for a host call it is inside to return, else leaves it running with the library kept loaded until
// the process ends. A controller that waited for a turn is handed to its process call. A later switch
// starts a new thread.
void shutDown(uint64_t boundMs);

} // namespace sharednotifier

} // namespace norix
