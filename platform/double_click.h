#pragma once
// Double clicks for window systems that report only single presses (X11): a press of the same
// button within the double-click time and a few pixels of the previous one. A third quick press
// starts over, as it does on Windows.
#include "platform/window.h"

#include <cstdint>
#include <cstdlib>

namespace norix {

class DoubleClickDetector {
public:
    static constexpr uint32_t maxIntervalMs = 500; // Windows' default double-click time
    static constexpr int32_t maxDistance = 2;      // half of Windows' 4-pixel double-click box

    // timeMs: the window system's event time (it may wrap; only differences count).
    bool press(PointerButton button, int32_t x, int32_t y, uint32_t timeMs)
    {
        const bool isDouble = armed_ && button == button_ && uint32_t(timeMs - timeMs_) <= maxIntervalMs &&
                              std::abs(x - x_) <= maxDistance && std::abs(y - y_) <= maxDistance;
        armed_ = !isDouble;
        button_ = button;
        x_ = x;
        y_ = y;
        timeMs_ = timeMs;
        return isDouble;
    }

private:
    bool armed_ = false;
    PointerButton button_ = PointerButton::left;
    int32_t x_ = 0, y_ = 0;
    uint32_t timeMs_ = 0;
};

} // namespace norix
