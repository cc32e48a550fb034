/*
 * Turns a frequency range and a selectivity index into an ErbBinPlan. Candidates are stepped
 * evenly in ERB-rate and converted to Hz. Each one that falls in range is given a window length
 * from its Q and appended in ascending order, until the range's top or the Nyquist frequency stops
 * the walk.
 */
#include "engine/erb_plan.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

constexpr float spacingBySelectivity[selectivityCount] = {0.68f, 0.81f, 1.0f, 1.3f, 1.9f, 2.5f};
constexpr double erbScale = 9.265;
constexpr double erbCorner = 228.8455; // 24.7 x 9.265

float noteOf(float hz)
{
    return static_cast<float>(std::log2(hz / 440.0) * 12.0 + 69.0);
}

void appendBin(ErbBinPlan& plan, float hz, int32_t length, float cycles)
{
    // Appends at index bins and then increments it; the caller's loop appends at most once per
    // pass and runs at most maxAnalysisBins passes, so bins never exceeds the arrays.
    int b = plan.bins++;
    plan.hz[b] = hz;
    plan.note[b] = noteOf(hz);
    plan.length[b] = length;
    plan.cycles[b] = cycles;
}

} // namespace

void planErbBins(ErbBinPlan& plan, float maxHz, float minHz, int selIndex, float sampleRate)
{
    // Starts from an empty plan, so no bin of an earlier call survives.
    plan = ErbBinPlan{};
    selIndex = std::clamp(selIndex, 0, selectivityCount - 1);
    float nyquist = sampleRate * 0.5f;
    float lo = std::min(nyquist, minHz);
    float hi = std::min(nyquist, maxHz);
    float spacing = spacingBySelectivity[selIndex];
    for (int i = 0; i < maxAnalysisBins; ++i) {
        float erbRate = i == 0 ? spacing : static_cast<float>(i) * spacing;
        double hz = (std::exp(erbRate / erbScale) - 1.0) * erbCorner;
        if (i == 0)
            hz *= 0.4865;
        float f = static_cast<float>(hz);
        // For example, at f = 1000 Hz, ERB is about 132.6 Hz and 9.265 x 132.6 / 1000 is about
        // 1.229, so with spacing 1.0, q is about 4.0 cycles.
        double q = 4.92 / (erbScale * erbBandwidth(f) / f) / spacing;
        if (f < lo)
            continue;
        if (f < hi) {
            // Rounded to whole samples: 4.0 cycles at 1000 Hz and 48 kHz gives 192 samples.
            auto length = static_cast<int32_t>(q * sampleRate / f + 0.5);
            appendBin(plan, f, length, static_cast<float>(double(length) * f / sampleRate));
            continue;
        }
        // A bin is added here only when the candidate also reaches Nyquist; its length of 2q
        // samples holds q cycles of the two-sample period.
        if (f >= nyquist) {
            auto length = static_cast<int32_t>(2.0 * q + 0.5);
            appendBin(plan, nyquist, length, static_cast<float>(length / 2.0));
            plan.nyquistBin = true;
        }
        break;
    }
}

} // namespace zarn
