#include "core/wait_condition.h"

namespace norix {

static constexpr uint32_t countersSpinCount = 40;
// Far below overflow; when this many timed-out waiters have piled up, fold them into the blocked count.
static constexpr int32_t waitersGoneLimit = 0x3FFFFFFF;

WaitCondition::WaitCondition() : gate_(1), queue_(0), counters_(countersSpinCount) {}

void WaitCondition::waitOnQueue(bool& signalled, uint32_t timeoutMs)
{
    if (timeoutMs == noTimeout) {
        queue_.wait();
        signalled = true;
    } else {
        signalled = queue_.waitFor(timeoutMs);
    }
}

bool WaitCondition::wait(LazyMutex& lock, uint32_t timeoutMs)
{
    gate_.wait();
    ++waitersBlocked_;
    gate_.post();
    lock.unlock();

    bool signalled = false;
    waitOnQueue(signalled, timeoutMs);

    counters_.enter();
    int32_t signalsLeft = waitersToUnblock_;
    if (signalsLeft != 0) {
        int32_t strayWakeUps = 0;
        if (!signalled) {
            if (waitersBlocked_ != 0) {
                --waitersBlocked_; // a still-blocked waiter takes this wake-up instead
                signalsLeft = 0;
            } else {
                waitersGone_ = 1; // the wake-up meant for this waiter stays in the queue
            }
        }
        if (--waitersToUnblock_ == 0) {
            if (waitersBlocked_ != 0) {
                gate_.post();
                counters_.leave();
                lock.lock();
                return signalled;
            }
            strayWakeUps = waitersGone_.exchange(0);
        }
        counters_.leave();
        if (signalsLeft == 1) {
            for (; strayWakeUps > 0; --strayWakeUps)
                queue_.wait();
            gate_.post(); // the chain is over
        } else if (signalsLeft > 1) {
            queue_.post(); // wake the next waiter of the chain
        }
    } else {
        if (++waitersGone_ == waitersGoneLimit) {
            gate_.wait();
            waitersBlocked_ -= waitersGone_.load();
            gate_.post();
            waitersGone_ = 0;
        }
        counters_.leave();
    }
    lock.lock();
    return signalled;
}

void WaitCondition::notify(bool all)
{
    counters_.enter();
    if (waitersToUnblock_ != 0) {
        // A chain is running and carries the extra wake-ups; the gate is closed meanwhile.
        if (waitersBlocked_ != 0) {
            int32_t woken = all ? waitersBlocked_.load() : 1;
            waitersToUnblock_ += woken;
            waitersBlocked_ -= woken;
        }
        counters_.leave();
        return;
    }
    if (waitersBlocked_ > waitersGone_) {
        gate_.wait(); // stays closed until the chain ends
        if (int32_t gone = waitersGone_.exchange(0))
            waitersBlocked_ -= gone;
        int32_t woken = all ? waitersBlocked_.load() : 1;
        waitersToUnblock_ = woken;
        waitersBlocked_ -= woken;
        counters_.leave();
        queue_.post();
        return;
    }
    counters_.leave();
}

} // namespace norix
