#pragma once
// The widgets' animation step: value eases towards target by the factor exp(-speed * dt) per
// timer tick, and only a move of more than 0.001 is stored (so a settled animation stops
// repainting). Returns true when value changed.
#include <cmath>

namespace norix {

inline bool easeTowards(float& value, float target, float speed, double dt)
{
    const float e = std::exp(-speed * float(dt));
    const float next = value * e + target * (1.0f - e);
    if (!(std::fabs(next - value) > 0.001f))
        return false;
    value = next;
    return true;
}

} // namespace norix
