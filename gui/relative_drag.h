#pragma once
// The relative drag shared by the knob, the sliders and the width control: the target value of one
// pointer move, and the sticky ends that hold a value pushed past 0 or 1 until the pointer comes
// back to where the end was reached. [UI thread]
#include "client/parameter_kinds.h"
#include "platform/window.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace norix {

// The normalized target of a move by `displacement` element lengths towards the value-0 end:
// the default with alt held, else current minus displacement * speed (ten times finer with ctrl or
// shift; the product in single precision, the difference in double).
inline double relativeDragTarget(const Parameter& parameter, double current, float displacement, float speed,
                                 const MouseState& state)
{
    if (state.altDown)
        return parameter.defaultNormalized();
    const float fine = state.ctrlDown || state.shiftDown ? 0.1f : 1.0f;
    return current - double(displacement * fine * speed);
}

class StickyEnds;

// One pointer move of a relative drag of a FloatParameter, inside the drag's open gesture: the
// target from relativeDragTarget, held by the sticky ends, set when it differs from the value.
void dragFloatParameter(FloatParameter& parameter, StickyEnds& ends, float displacement, float speed, float m,
                        const MouseState& state);

class StickyEnds {
public:
    // The value a move to drag coordinate m (growing towards the value-0 end) sets, or nothing when
    // the pointer is beyond the point where an end was reached. Reaching an end from inside
    // records m; landing strictly inside the range forgets the end.
    std::optional<double> apply(double current, double target, float m)
    {
        if (m > below_ || m < above_)
            return std::nullopt;
        if (current > 0.0 && target <= 0.0)
            below_ = m;
        if (current < 1.0 && target >= 1.0)
            above_ = m;
        const double v = std::clamp(target, 0.0, 1.0);
        if (v > 0.0)
            below_ = infinity;
        if (v < 1.0)
            above_ = -infinity;
        return v;
    }
    // Called when a drag ends, so that the next drag never starts dead.
    void clear()
    {
        below_ = infinity;
        above_ = -infinity;
    }
    float below() const { return below_; }
    float above() const { return above_; }

private:
    static constexpr float infinity = std::numeric_limits<float>::infinity();
    float below_ = infinity;
    float above_ = -infinity;
};

inline void dragFloatParameter(FloatParameter& parameter, StickyEnds& ends, float displacement, float speed, float m,
                               const MouseState& state)
{
    const double current = parameter.currentNormalized();
    const double target = relativeDragTarget(parameter, current, displacement, speed, state);
    const std::optional<double> v = ends.apply(current, target, m);
    if (v && *v != current)
        parameter.setFromEditor(parameter.normalizedToValue(*v));
}

} // namespace norix
