#include "engine/vintage_shapers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarn {

namespace {

constexpr double centreHz = 840.0;
constexpr double bandQ = 0.03;

// Minimax polynomials for |r| <= pi/4 (absolute error below 2^-58).
inline double sinePolynomial(double r)
{
    const double z = r * r;
    const double p = 8.33333333332248946124e-03 +
                     z * (-1.98412698298579493134e-04 +
                          z * (2.75573137070700676789e-06 +
                               z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
    return r + r * z * (-1.66666666666666324348e-01 + z * p);
}

inline double cosinePolynomial(double r)
{
    const double z = r * r;
    const double p =
        4.16666666666666019037e-02 +
        z * (-1.38888888888741095749e-03 +
             z * (2.48015872894767294178e-05 +
                  z * (-2.75573143513906633035e-07 + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11))));
    const double half = 0.5 * z;
    const double w = 1.0 - half;
    return w + (((1.0 - w) - half) + z * z * p);
}

} // namespace

double shaperSine(double x)
{
    if (!(std::fabs(x) < 1.0e5))
        return std::sin(x);
    // pi/2 as a 33-bit head (n x head is exact for these n) and the rest.
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double halfPiHead = 1.57079632673412561417e+00;
    constexpr double halfPiTail = 6.07710050650619224932e-11;
    const double scaled = x * twoOverPi;
    const int nearest = static_cast<int>(scaled + (scaled < 0.0 ? -0.5 : 0.5)); // one truncating conversion
    const double n = nearest;
    const double r = (x - n * halfPiHead) - n * halfPiTail;
    const int quadrant = nearest & 3;
    const double s = (quadrant & 1) ? cosinePolynomial(r) : sinePolynomial(r);
    return (quadrant & 2) ? -s : s;
}

void TransformerStage::reset(float sampleRate, int channels)
{
    sampleRate_ = sampleRate;
    channels_ = std::clamp(channels, 0, maxChannels);
    for (BandPass& f : filters_)
        f = BandPass{};
}

void TransformerStage::process(double mix, double asymmetry, double drive, double* const* buffers, int frames)
{
    double d = 2.0 * asymmetry - 1.0;
    double sinD = std::sin(d);
    float driveSquared = std::exp(2.0f * std::log(static_cast<float>(drive)));
    double k = std::max(0.001, 1.0 - double(driveSquared));
    double w = std::tan(std::numbers::pi * centreHz / sampleRate_);
    double a = w / bandQ;
    double b = 1.0 / (1.0 + a + w * w);
    for (int c = 0; c < channels_; ++c) {
        BandPass& f = filters_[c];
        f.b0 = a * b;
        f.b2 = -a * b;
        f.a1 = 2.0 * (w * w - 1.0) * b;
        f.a2 = (1.0 - a + w * w) * b;
        double* x = buffers[c];
        if (mix == 0.0) {
            // The output is the input; only the filter runs, so that it is warm when mixed in.
            for (int i = 0; i < frames; ++i) {
                double in = x[i];
                double y = f.b0 * in + f.s1;
                f.s1 = f.s2 - f.a1 * y;
                f.s2 = f.b2 * in - f.a2 * y;
            }
            continue;
        }
        for (int i = 0; i < frames; ++i) {
            double in = x[i];
            double y = f.b0 * in + f.s1;
            f.s1 = f.s2 - f.a1 * y;
            f.s2 = f.b2 * in - f.a2 * y;
            x[i] = in * (1.0 - mix) + mix * (y + k * (shaperSine((in - y) / k + d) - sinD));
        }
    }
}

void shapeEvenHarmonics(double amount, double* const* buffers, int channels, int frames)
{
    if (amount == 0.0)
        return;
    const double curve = 0.1806f, depth = 0.459f;
    for (int c = 0; c < channels; ++c) {
        double* x = buffers[c];
        for (int i = 0; i < frames; ++i)
            x[i] += shaperSine(x[i] * x[i] * curve) * depth * amount;
    }
}

} // namespace zarn
