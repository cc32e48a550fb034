/*
 * Computes equal-loudness contours from the ISO 226:2003 parameter table and turns them into
 * detector weights. equalLoudnessLevel evaluates the contour at one table row, and contourExcess
 * interpolates it linearly in Hz for any frequency. computeLoudnessWeights converts each bin's
 * excess into a linear factor and multiplies it by that bin's normaliser gain.
 */
#include "engine/loudness.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

// ISO 226:2003 Table 1; the last row repeats 12.5 kHz so interpolation has a right neighbour.
constexpr LoudnessTableRow table[loudnessRows] = {
    {20.0f, 0.532f, -31.6f, 78.5f},   {25.0f, 0.506f, -27.2f, 68.7f},  {31.5f, 0.480f, -23.0f, 59.5f},
    {40.0f, 0.455f, -19.1f, 51.1f},   {50.0f, 0.432f, -15.9f, 44.0f},  {63.0f, 0.409f, -13.0f, 37.5f},
    {80.0f, 0.387f, -10.3f, 31.5f},   {100.0f, 0.367f, -8.1f, 26.5f},  {125.0f, 0.349f, -6.2f, 22.1f},
    {160.0f, 0.330f, -4.5f, 17.9f},   {200.0f, 0.315f, -3.1f, 14.4f},  {250.0f, 0.301f, -2.0f, 11.4f},
    {315.0f, 0.288f, -1.1f, 8.6f},    {400.0f, 0.276f, -0.4f, 6.2f},   {500.0f, 0.267f, 0.0f, 4.4f},
    {630.0f, 0.259f, 0.3f, 3.0f},     {800.0f, 0.253f, 0.5f, 2.2f},    {1000.0f, 0.250f, 0.0f, 2.4f},
    {1250.0f, 0.246f, -2.7f, 3.5f},   {1600.0f, 0.244f, -4.1f, 1.7f},  {2000.0f, 0.243f, -1.0f, -1.3f},
    {2500.0f, 0.243f, 1.7f, -4.2f},   {3150.0f, 0.243f, 2.5f, -6.0f},  {4000.0f, 0.242f, 1.2f, -5.4f},
    {5000.0f, 0.242f, -2.1f, -1.5f},  {6300.0f, 0.245f, -7.1f, 6.0f},  {8000.0f, 0.254f, -11.2f, 12.6f},
    {10000.0f, 0.271f, -10.7f, 13.9f}, {12500.0f, 0.301f, -3.1f, 12.3f}, {20000.0f, 0.301f, -3.1f, 12.3f},
};

constexpr int topRow = 28; // 12.5 kHz

// Contour level at hz minus phon, with the rise above 12.5 kHz.
double contourExcess(double phon, float hz)
{
    if (!(hz > table[0].hz)) // also catches NaN
        return equalLoudnessLevel(phon, 0) - phon;
    if (hz >= table[topRow].hz)
        return equalLoudnessLevel(phon, topRow) - phon + 7.8 * (hz - table[topRow].hz) / 10000.0;
    int row = 0;
    // A linear scan for the last row at or below hz; the bound caps row at 27, so row + 1 never
    // passes topRow.
    while (row + 1 < topRow && table[row + 1].hz <= hz)
        ++row;
    // For example, 1100 Hz lands on row 17 (1000 Hz) with fraction 100 / 250 = 0.4.
    double fraction = (hz - table[row].hz) / (table[row + 1].hz - table[row].hz);
    double low = equalLoudnessLevel(phon, row);
    return low + (equalLoudnessLevel(phon, row + 1) - low) * fraction - phon;
}

} // namespace

const LoudnessTableRow& loudnessTableRow(int row)
{
    // Out-of-range rows are clamped to the first or last row rather than read past the table.
    return table[std::clamp(row, 0, loudnessRows - 1)];
}

double equalLoudnessLevel(double phon, int row)
{
    const LoudnessTableRow& r = loudnessTableRow(row);
    double af = 4.47e-3 * (std::pow(10.0, 0.025 * phon) - 1.15) +
                std::pow(0.4 * std::pow(10.0, (r.thresholdDb + r.unitsDb) / 10.0 - 9.0), double(r.alpha));
    return 10.0 / r.alpha * std::log10(af) - r.unitsDb + 94.0;
}

void computeLoudnessWeights(const LoudnessCurve& curve, const float* hz, const float* normGain, int bins,
                            float* weight)
{
    for (int b = 0; b < bins; ++b) {
        auto excess = static_cast<float>(contourExcess(curve.phon, hz[b]));
        // 0.115129255 is ln 10 / 20, so the exp() is 10^(dB / 20). With zero excess, the
        // compressor curve gives 2.56 x 0.5 = 1.28 dB, a factor of about 1.159.
        weight[b] = std::exp((curve.offsetDb - excess) * curve.exponent * 0.115129255f) * normGain[b];
    }
}

} // namespace zarn
