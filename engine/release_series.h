#pragma once
// The vector builds' release speeds 1 - crest^exponent, times a scale, as -expm1(y), y = exponent x
// ln(crest), by a short polynomial in l = log2(crest) over the curve's range of crests [1, 1021]: at
// the usual rates the exponent is tiny (-0.021 at 48 kHz), so the power needs no range reduction
// and the subtraction from 1 loses nothing. Internal linkage: each instruction-set build computes
// its own copy (see spectral_vector_common.inc).

namespace zarn {
namespace {

// log2 of the largest crest the release curve reads, 1021.
inline constexpr float log2OfTopCrest = 9.99574f;
// The largest |y| = |exponent x ln(crest)| each polynomial is used for: the cubic's at rates from
// 35.6 kHz up, the quartic's from 20.4 kHz up; lower rates take the power itself.
inline constexpr float shortReleaseSeriesLimit = 0.2f;
inline constexpr float releaseSeriesLimit = 0.35f;

// The shifted Chebyshev polynomials T_n(2u - 1) for n < Rows, row n holding the coefficients of
// u^0 .. u^n, by T_(n+1) = 2 (2u - 1) T_n - T_(n-1).
template <int Rows>
struct ShiftedChebyshev {
    double t[Rows][Rows];
};

template <int Rows>
constexpr ShiftedChebyshev<Rows> shiftedChebyshev()
{
    ShiftedChebyshev<Rows> chebyshev{};
    auto& t = chebyshev.t;
    t[0][0] = 1.0;
    t[1][0] = -1.0;
    t[1][1] = 2.0;
    for (int n = 1; n + 1 < Rows; ++n)
        for (int i = 0; i <= n + 1; ++i)
            t[n + 1][i] = (i > 0 ? 4.0 * t[n][i - 1] : 0.0) - 2.0 * t[n][i] - t[n - 1][i];
    return chebyshev;
}

// The coefficients of the release speed l (a0 + a1 l + ... + aD l^D), D = Degree, for a given
// exponent x ln 2 and scale: the series -expm1(y) = -y - y^2 / 2 - ... to y^8 as a polynomial in l,
// its terms past l^(D + 1) folded into the lower ones by Chebyshev economisation over
// [0, log2OfTopCrest], which leaves far less error than the series cut at the same degree.
// Measured against -expm1(y) over the whole range of l, relative to the scale: the cubic within
// 1.91e-8 at |y| <= 0.2, the quartic within 4.1e-9 at |y| <= 0.35 (the series cut after y^4 and
// y^5 would leave 2.6e-6 and 2.4e-6). Rounding the coefficients to float (T) adds at most
// 2^-24 (e^|y| - 1): 1.3e-8 and 2.5e-8 (measured up to 2.6e-8 and 1.5e-8 in all).
template <int Degree, typename T>
void releaseSeriesCoefficients(float exponentLn2, float scale, T (&a)[Degree + 1])
{
    constexpr int terms = 8;
    static_assert(Degree >= 1 && Degree < terms);
    // In u = l / log2OfTopCrest, so that the polynomials are taken over [0, 1]: b_i = -scale
    // (exponent ln 2)^(i + 1) / (i + 1)! log2OfTopCrest^i.
    double b[terms];
    double power = -double(scale), factorial = 1.0, top = 1.0;
    for (int i = 0; i < terms; ++i, top *= log2OfTopCrest) {
        power *= exponentLn2;
        factorial *= i + 1;
        b[i] = power / factorial * top;
    }
    // Each top term replaced by the lower terms of the shifted Chebyshev polynomial of the same
    // leading term.
    static constexpr ShiftedChebyshev<terms> chebyshev = shiftedChebyshev<terms>();
    for (int n = terms - 1; n > Degree; --n)
        for (int i = 0; i < n; ++i)
            b[i] -= b[n] * chebyshev.t[n][i] / chebyshev.t[n][n];
    top = 1.0;
    for (int i = 0; i <= Degree; ++i, top *= log2OfTopCrest)
        a[i] = static_cast<T>(b[i] / top);
}

} // namespace
} // namespace zarn
