/*
 * Tests two pieces of input handling that need no window: win32::WheelNotches, which turns wheel
 * deltas into whole notches and carries the rest to later calls, and DoubleClickDetector, which
 * judges each press by button, position and time against the press before it.
 */
#include "platform/double_click.h"
#include "platform/win32/window/wheel_notches.h"

#include <gtest/gtest.h>

namespace {

using namespace norix;

TEST(WheelNotches, WholeNotchesTruncateAndTheRestIsKept)
{
    win32::WheelNotches wheel;
    // 120 per notch, as 60 + 60 below shows: -240 is two notches down.
    EXPECT_EQ(wheel.add(-240), -2);
    EXPECT_EQ(wheel.add(60), 0) << "less than a notch scrolls nothing yet";
    EXPECT_EQ(wheel.pending(), 60);
    EXPECT_EQ(wheel.add(60), 1) << "but it is kept until a notch is complete";
    EXPECT_EQ(wheel.pending(), 0);
    EXPECT_EQ(wheel.add(-100), 0);
    // -100 - 150 = -250 truncates toward zero to -2 notches and keeps -10.
    EXPECT_EQ(wheel.add(-150), -2);
    EXPECT_EQ(wheel.pending(), -10);
}

TEST(DoubleClickDetector, SameButtonSoonAndCloseOnly)
{
    struct Press {
        PointerButton button;
        int32_t x, y;
        uint32_t time;
        bool isDouble;
    };
    using B = PointerButton;
    // Each press is judged against the one before it, so the order of this table is part of the
    // test.
    const Press presses[] = {
        {B::left, 10, 10, 1000, false},
        {B::left, 11, 9, 1300, true},   // the second click of a pair
        {B::left, 11, 9, 1400, false},  // a third starts over
        {B::left, 11, 9, 1950, false},  // too late after the previous
        {B::right, 11, 9, 2000, false}, // another button
        {B::left, 11, 9, 2100, false},
        {B::left, 14, 9, 2200, false},  // too far
        {B::left, 14, 9, 0xFFFFFFF0u, false},
        {B::left, 14, 9, 0x10, true},   // the server's clock wrapped in between
    };
    DoubleClickDetector detector;
    for (const Press& p : presses)
        EXPECT_EQ(detector.press(p.button, p.x, p.y, p.time), p.isDouble) << "press at " << p.time;
}

} // namespace
