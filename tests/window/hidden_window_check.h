#pragma once
// The check both window back-ends' tests run for every way a host can hide the editor: while it
// cannot be seen, changes keep coming and none is drawn; shown again, one frame catches up with the
// latest content. Each way is tried with a single change early in the hidden period (it must stay
// pending through every hidden tick after it) and with a change every other tick.
#include "tests/window/recording_listener.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace windowtest {

struct HidingCase {
    const char* how;
    std::function<void()> hide, show;
};

// pumpTicks(n) runs n more timer ticks, pumpUntil(done) dispatches events until done() holds (both
// return false on time-out), and onScreen() compares the window's pixels with the listener's buffer.
template <typename PumpTicks, typename PumpUntil, typename OnScreen>
void expectNothingDrawnWhileHidden(RecordingListener& listener, std::span<const HidingCase> cases, int32_t width,
                                   PumpTicks&& pumpTicks, PumpUntil&& pumpUntil, OnScreen&& onScreen)
{
    for (const HidingCase& c : cases) {
        for (int changes : {1, 3}) {
            ASSERT_TRUE(pumpTicks(2));
            const int paintsBefore = listener.paints;
            c.hide();
            ASSERT_TRUE(pumpTicks(3));
            // Changes keep coming while nobody looks: none is drawn.
            for (int i = 0; i < changes; ++i) {
                listener.invalidate({10 * i, 20, 10 * i + 60, 90});
                ASSERT_TRUE(pumpTicks(2));
            }
            ASSERT_TRUE(pumpTicks(4)); // quiet hidden ticks after the last change
            EXPECT_EQ(listener.paints, paintsBefore) << c.how << ", " << changes << " change(s)";

            c.show();
            ASSERT_TRUE(pumpUntil([&] { return listener.paints > paintsBefore && onScreen(); }))
                << c.how << ", " << changes << " change(s)";
            ASSERT_TRUE(pumpTicks(3));
            EXPECT_EQ(listener.paints, paintsBefore + 1) << "one frame catches up: " << c.how << ", " << changes << " change(s)";
            EXPECT_EQ(listener.buffer()[size_t(20) * width + 30],
                      RecordingListener::patternPixel(30, 20, listener.generation))
                << c.how << ", " << changes << " change(s)";
        }
    }
}

} // namespace windowtest
