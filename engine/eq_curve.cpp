/*
 * Applies the equaliser to a per-bin gain array in place. Each usable band becomes a triangle in
 * dB on the note axis; these are summed with the tilt and converted to a linear factor.
 */
#include "engine/eq_curve.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

constexpr float tiltCentreNote = 75.6f;

struct BandShape {
    float note;
    float amplitudeDb;
    float bandwidth;
};

bool usable(const EqBand& band)
{
    return band.enabled && band.hz > 0.0f && band.bandwidth > 1e-3f && std::isfinite(band.hz) &&
           std::isfinite(band.bandwidth) && std::isfinite(band.gainDb);
}

BandShape shapeOf(const EqBand& band)
{
    // An unusable band becomes zero height with width 1, so it adds 0 dB everywhere without a
    // division by zero.
    if (!usable(band))
        return {0.0f, 0.0f, 1.0f};
    // 440 Hz maps to note 69, and 1000 Hz to about 83.2.
    float note = static_cast<float>(std::log2(band.hz / 440.0) * 12.0 + 69.0);
    // At bandwidth 30 the factor is 1; at bandwidth 15 it is about 1.197.
    float amplitude = band.gainDb * (1.0f / band.bandwidth) * 30.0f * std::pow(band.bandwidth / 30.0f, 0.74f);
    return {note, amplitude, band.bandwidth};
}

} // namespace

void computeEqCurve(const float* notes, float* curve, int count, const EqSettings& settings)
{
    if (!settings.enabled)
        return;
    BandShape shapes[eqBandCount];
    for (int i = 0; i < eqBandCount; ++i)
        shapes[i] = shapeOf(settings.bands[i]);
    // A non-finite tilt is treated as 0 rather than poisoning every bin.
    float tilt = std::isfinite(settings.tiltDb) ? settings.tiltDb : 0.0f;
    for (int b = 0; b < count; ++b) {
        float x = notes[b];
        float db = 0.0f;
        for (const BandShape& band : shapes)
            db += band.amplitudeDb * std::max(0.0f, 1.0f - std::fabs(band.note - x) / band.bandwidth);
        db += (x - tiltCentreNote) / 12.0f * tilt;
        // 0.115129255 is ln 10 / 20, so 6 dB multiplies the bin by about 2.
        curve[b] *= std::exp(db * 0.115129255f);
    }
}

} // namespace zarn
