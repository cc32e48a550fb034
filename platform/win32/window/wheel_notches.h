#pragma once
// Turns wheel deltas (120 per notch) into whole notches, keeping the remainder, so that
// high-resolution wheels and touchpads, which send a fraction of a notch at a time, still scroll.
#include <cstdint>

namespace norix::win32 {

class WheelNotches {
public:
    static constexpr int32_t deltaPerNotch = 120;

    // The whole notches completed by this delta (truncated towards zero); the rest is kept.
    int32_t add(int32_t delta)
    {
        pending_ += delta;
        const int64_t notches = pending_ / deltaPerNotch;
        pending_ -= notches * deltaPerNotch;
        return int32_t(notches);
    }

    int32_t pending() const { return int32_t(pending_); }

private:
    int64_t pending_ = 0;
};

} // namespace norix::win32
