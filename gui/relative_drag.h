#pragma once
// The relative drag every value widget shares (knobs, sliders, filmstrips):
//
//   target   alt held: the default; otherwise base - (delta / length) * f * speed, f = 0.1 with
//            ctrl or shift (fine), else 1. delta grows towards the value-0 end.
//   sticky   m is the pointer coordinate along the drag, growing towards the value-0 end. A value
//            pushed past 0 records m in `below`, past 1 in `above`; while the pointer stays beyond
//            such a mark the move is ignored, so the value stays at the end until the pointer
//            comes back to where the end was reached. A value off an end clears that end's mark.
//
// Threads: [UI thread].
#include "platform/window.h"

#include <algorithm>
#include <limits>

namespace norix {

inline double relativeDragTarget(double base, float delta, float length, float speed, const MouseState& state,
                                 double defaultNormalized)
{
    if (state.altDown)
        return defaultNormalized;
    const float fine = state.ctrlDown || state.shiftDown ? 0.1f : 1.0f;
    return base - double(delta / std::max(length, 1.0f) * fine * speed);
}

struct StickyDragLimits {
    float below = std::numeric_limits<float>::infinity();
    float above = -std::numeric_limits<float>::infinity();

    void reset()
    {
        below = std::numeric_limits<float>::infinity();
        above = -std::numeric_limits<float>::infinity();
    }

    // Applies the sticky rule to a move from base towards target at coordinate m. Returns false
    // when the move is ignored; otherwise stores the value (target limited to [0, 1]) in v.
    bool apply(double base, double target, float m, double& v)
    {
        if (m > below || m < above)
            return false;
        if (base > 0.0 && target <= 0.0)
            below = m;
        if (base < 1.0 && target >= 1.0)
            above = m;
        v = std::clamp(target, 0.0, 1.0);
        if (v > 0.0)
            below = std::numeric_limits<float>::infinity();
        if (v < 1.0)
            above = -std::numeric_limits<float>::infinity();
        return true;
    }
};

} // namespace norix
