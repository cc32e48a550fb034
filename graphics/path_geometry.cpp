#include "graphics/path_geometry.h"

#include <cmath>
#include <numbers>

namespace norix {

namespace {
constexpr float kTwoPi = 6.2831855f; // 2 pi as a float
}

bool cubicIsFlat(PointF p0, PointF p1, PointF p2, PointF p3)
{
    const float dx = p3.x - p0.x, dy = p3.y - p0.y;
    const float c1 = dy * (p1.x - p3.x) - dx * (p1.y - p3.y);
    const float c2 = dy * (p2.x - p3.x) - dx * (p2.y - p3.y);
    const double deviation = static_cast<double>(std::fabs(c1)) + std::fabs(c2);
    if (!std::isfinite(deviation))
        return true;
    if (deviation * deviation < 0.5 * static_cast<double>(dx * dx + dy * dy))
        return true;
    // Four coincident points never pass the test above (0 is not below 0).
    return p0.x == p1.x && p1.x == p2.x && p2.x == p3.x && p0.y == p1.y && p1.y == p2.y && p2.y == p3.y;
}

float arcSweep(float startAngle, float endAngle, bool anticlockwise)
{
    float sweep = endAngle - startAngle;
    if (!anticlockwise) {
        if (static_cast<double>(sweep) >= 2.0 * std::numbers::pi)
            return kTwoPi;
        sweep = std::remainder(sweep, kTwoPi);
        return sweep < 0.0f ? sweep + kTwoPi : sweep;
    }
    if (static_cast<double>(sweep) <= -2.0 * std::numbers::pi)
        return -kTwoPi;
    sweep = std::remainder(sweep, kTwoPi);
    return sweep > 0.0f ? sweep - kTwoPi : sweep;
}

int arcPieceCount(float sweep)
{
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    const float pieces = std::ceil((std::fabs(sweep) - 0.01f) / quarter);
    // Sweeps are at most a full turn; a non-finite one must not reach the conversion.
    if (!(pieces > 1.0f))
        return 1;
    return pieces < 4.0f ? static_cast<int>(pieces) : 4;
}

} // namespace norix
