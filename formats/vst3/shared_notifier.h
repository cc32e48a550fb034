#pragma once
// SharedNotifier: the one thread of the library (Linux) that tells hosts of preset switches when no
// view ticks and the host offered no run loop of its own. It exists from the first switch that needs
// it until the module exits, and sleeps while no controller waits to tell: no thread per instance,
// no periodic wake-ups when idle. While a controller waits, it gives it a turn every period.
//
// Ownership: a controller and the notifier share its NoticeTarget. The controller detaches it when
// it stops (terminate, destruction); the notifier keeps its share until it has finished with it, so
// a turn in progress never reaches a freed controller.
//
// Threads: a turn runs on the notifier's thread under the target's lock, and calls no host. What
// the turn asks of the host (restartComponent) is made after it, outside every lock, so a host call
// that waits for the host's own threads never makes them wait for us: detach takes only the
// target's lock, never joins, and is safe from inside restartComponent. [any thread but the audio
// thread] wake. [module exit] shutDown.
#include "formats/vst3/abi/vst3_controller.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace norix {

// What a turn asks of the host: restartComponent(flags) on handler, whose reference passes to the
// notifier (null: nothing). again: the target wants another turn one period later.
struct NoticeCall {
    vst3::IComponentHandler* handler = nullptr;
    int32_t flags = 0;
    bool again = false;
};

// Makes the call a turn asked for and gives back its reference; touches nothing of the controller.
void deliverNotice(const NoticeCall& call);

class NoticeTarget {
public:
    using Turn = NoticeCall (*)(void* owner);

    NoticeTarget(Turn turn, void* owner) : turn_(turn), owner_(owner) {}
    NoticeTarget(const NoticeTarget&) = delete;
    NoticeTarget& operator=(const NoticeTarget&) = delete;

    // [notifier] The owner's turn, or nothing once it is detached.
    NoticeCall take();
    // [owner's thread] No turn runs once it returns; waits only for a turn's own short part.
    void detach();

private:
    std::mutex lock_;
    Turn turn_;
    void* owner_; // under lock_; null once detached
};

namespace sharednotifier {

// The time between a target's turns while it waits to tell.
inline constexpr std::chrono::milliseconds period{25};

// The target gets a turn one period from now, and more while its turns ask again. Starts the thread
// when there is none; false when no thread can be had.
bool wake(const std::shared_ptr<NoticeTarget>& target);
// Stops the thread before the module's code can go away: waits at most `bound` for a host call it is
// inside to return (then joins it), else leaves it. A later wake starts a new one.
void shutDown(std::chrono::milliseconds bound);

} // namespace sharednotifier

} // namespace norix
