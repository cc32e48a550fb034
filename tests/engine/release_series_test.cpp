// The vector builds' release-speed polynomials against the exact -expm1(y), at the errors their
// comment states, up to the largest |y| each is used for and at the rates that take them.
#include "engine/release_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace zarn;

namespace {

// The largest error over l in [0, log2OfTopCrest] of the polynomial, in double with the float
// coefficients, relative to the scale.
template <typename T, int Degree>
double largestError(float exponentLn2, float scale)
{
    T a[Degree + 1];
    releaseSeriesCoefficients<Degree>(exponentLn2, scale, a);
    double largest = 0.0;
    constexpr int steps = 20000;
    for (int s = 0; s <= steps; ++s) {
        const double l = double(log2OfTopCrest) * s / steps;
        double p = a[Degree];
        for (int i = Degree - 1; i >= 0; --i)
            p = p * l + a[i];
        const double exact = -double(scale) * std::expm1(double(exponentLn2) * l);
        largest = std::max(largest, std::fabs(p * l - exact) / scale);
    }
    return largest;
}

// The exponent x ln 2 of the release curve at a rate (level_followers.h), or at a largest |y|.
float exponentLn2AtRate(double rate)
{
    return float(-20.0 / (rate * 0.0084672 * std::log(10.0)) * std::log(2.0));
}

float exponentLn2AtLargestY(float y)
{
    return -y / log2OfTopCrest;
}

// The polynomials' own error, with the coefficients in double; rounded to float, as the kernels
// take them, each coefficient's rounding adds at most 2^-24 of its term.
template <int Degree>
void expectWithin(float exponentLn2, double ownError, const std::string& what)
{
    const double rounding = std::ldexp(std::expm1(-exponentLn2 * log2OfTopCrest), -24);
    for (float scale : {1.0f, 0.7f, 0.123f, 0.0243f, 3e-6f}) {
        const double inDouble = largestError<double, Degree>(exponentLn2, scale);
        const double inFloat = largestError<float, Degree>(exponentLn2, scale);
        EXPECT_LE(inDouble, ownError) << what << ", scale " << scale;
        EXPECT_LE(inFloat, ownError + rounding) << what << ", scale " << scale << ", coefficients in float";
    }
}

TEST(ReleaseSeries, EconomisedPolynomialsKeepTheirStatedError)
{
    expectWithin<3>(exponentLn2AtLargestY(shortReleaseSeriesLimit), 1.91e-8, "cubic at its limit");
    for (double rate : {44100.0, 48000.0, 192000.0})
        expectWithin<3>(exponentLn2AtRate(rate), 1.91e-8, "cubic at " + std::to_string(rate) + " Hz");
    expectWithin<4>(exponentLn2AtLargestY(releaseSeriesLimit), 4.1e-9, "quartic at its limit");
    for (double rate : {22050.0, 32000.0})
        expectWithin<4>(exponentLn2AtRate(rate), 4.1e-9, "quartic at " + std::to_string(rate) + " Hz");
}

} // namespace
