#pragma once
// sRGB transfer functions of the resampler, in single precision.
//   srgbDecode(v) = v / 12.92 for v <= 0.04045, else ((v + 0.055) / 1.055)^2.4
//   srgbEncode(v) = v * 12.92 for v <= 0.0031308, else 1.055 * v^(1/2.4) - 0.055
// 8-bit samples go through two constant tables instead of powers: 256 decoded values, and a
// 104-segment piecewise-linear encoder indexed by the float's exponent and top mantissa bits.
// Pure functions over constant data. [any thread]
#include <cstdint>

namespace norix {

extern const float srgbDecodeTable8[256];

float srgbDecode(float v);
float srgbEncode(float v);

// 8-bit sRGB code of a linear value; within 1 of trunc(srgbEncode(v) * 255 + 0.5) for every v,
// 0 at and below 2^-13 (NaN included), 255 near 1 and above.
uint8_t srgbEncode8(float v);

} // namespace norix
