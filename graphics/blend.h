#pragma once
// Integer blends shared by the drawing routines of the material maps.
//
// 1. Coverage c in 0..1 becomes an 8-bit weight trunc(c * 255 + 0.5) or a 16-bit weight
//    trunc(c * 65535 + 0.5), in single precision; out-of-range and NaN coverage is limited first.
// 2. 8-bit blend with weight a (0..255), every channel alpha included: floor(S / 255),
//    S = c * a + d * (255 - a); (S * 32897) >> 23 equals floor(S / 255) for every S up to 65025.
// 3. 16-bit blend with weight a (0..65535): floor((v * a + d * (65535 - a)) / 65535); the sum
//    reaches 65535^2 and needs 32 unsigned bits.
#include "graphics/color.h"

#include <cstdint>

namespace norix {

inline float limitUnit(float c)
{
    return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; // NaN fails the first test and gives 0
}

inline uint32_t weight8(float coverage)
{
    return uint32_t(limitUnit(coverage) * 255.0f + 0.5f);
}

inline uint32_t weight16(float coverage)
{
    return uint32_t(limitUnit(coverage) * 65535.0f + 0.5f);
}

inline uint8_t divide255(uint32_t s)
{
    return uint8_t((s * 32897u) >> 23);
}

inline void blend8(ColorRGBA8& d, ColorRGBA8 c, uint32_t a)
{
    const uint32_t na = 255 - a;
    d.r = divide255(c.r * a + d.r * na);
    d.g = divide255(c.g * a + d.g * na);
    d.b = divide255(c.b * a + d.b * na);
    d.a = divide255(c.a * a + d.a * na);
}

inline void blend16(ColorL16& d, uint32_t v, uint32_t a)
{
    d.l = uint16_t((v * a + uint32_t(d.l) * (65535u - a)) / 65535u);
}

} // namespace norix
