#pragma once
// Waiting in tests without fixed sleeps: poll a condition until it holds, with a generous cap so
// that a broken build fails instead of hanging.
#include <chrono>
#include <thread>

namespace testkit {

// One bound for a whole test: every wait in it draws on the same deadline, so a test of many steps
// that meets a fault fails within `cap`, with the message of the wait that gave up, instead of each
// step waiting out a bound of its own until the suite's timeout ends it without a word. Any thread.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds cap) : end_(std::chrono::steady_clock::now() + cap) {}

    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

    // True as soon as condition() holds; false when it still doesn't once the deadline has passed.
    template <typename Condition>
    bool waitUntil(Condition&& condition) const
    {
        while (!condition()) {
            if (passed())
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    std::chrono::steady_clock::time_point end_;
};

// True as soon as condition() holds; false when it still doesn't after `cap`.
template <typename Condition>
bool pollUntil(Condition&& condition, std::chrono::milliseconds cap = std::chrono::seconds(20))
{
    return Deadline(cap).waitUntil(condition);
}

// For "the other thread must still be waiting": gives it many chances to run on, and reports
// whether condition() ever turned true meanwhile. It never makes a correct build fail; the more
// chances, the surer a wrong one is caught.
template <typename Condition>
bool becomesTrueWithin(Condition&& condition, int chances = 20000)
{
    for (int i = 0; i < chances; ++i) {
        if (condition())
            return true;
        std::this_thread::yield();
    }
    return condition();
}

} // namespace testkit
