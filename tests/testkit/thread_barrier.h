#pragma once
// ThreadBarrier: threads meet at arriveAndWait() until all `count` have arrived, as std::barrier
// without a completion step. A mutex and a condition variable: the standard barrier's waiting on
// mingw-w64 (no futex) has lost wake-ups in this toolchain's library, which hung a test under wine.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace testkit {

class ThreadBarrier {
public:
    explicit ThreadBarrier(size_t count) : count_(count) {}
    ThreadBarrier(const ThreadBarrier&) = delete;
    ThreadBarrier& operator=(const ThreadBarrier&) = delete;

    // Returns once every thread of this round has arrived; the barrier is then ready for the next.
    void arriveAndWait()
    {
        std::unique_lock<std::mutex> guard(lock_);
        const size_t round = round_;
        if (++arrived_ == count_) {
            arrived_ = 0;
            ++round_;
            met_.notify_all();
            return;
        }
        met_.wait(guard, [&] { return round_ != round; });
    }

private:
    std::mutex lock_;
    std::condition_variable met_;
    const size_t count_;
    size_t arrived_ = 0; // under lock_
    size_t round_ = 0;   // under lock_
};

} // namespace testkit
