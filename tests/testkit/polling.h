#pragma once
// Waiting in tests without fixed sleeps: poll a condition until it holds, with a generous cap so
// that a broken build fails instead of hanging.
#include <chrono>
#include <thread>

namespace testkit {

// True as soon as condition() holds; false when it still doesn't after `cap`.
template <typename Condition>
bool pollUntil(Condition&& condition, std::chrono::milliseconds cap = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + cap;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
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
