#pragma once
// Levels of the engine's feedback in decibels, as the displays show them: ln(x) x 8.685889 in
// single precision, with the level floored first. A silent bin (0), a denormal or a NaN becomes
// the floor's -120 dB, below everything a display shows, so no minus infinity or NaN ever
// reaches the fixed-point drawing.
//
// Threads: pure [any thread].
#include <cmath>

namespace zarn {

inline constexpr float kFeedbackLevelFloor = 1e-6f; // -120 dB

inline float feedbackLevelDb(float linear)
{
    if (!(linear >= kFeedbackLevelFloor)) // NaN included
        linear = kFeedbackLevelFloor;
    return std::log(linear) * 8.685889f;
}

} // namespace zarn
