#pragma once
// The editor's palette: three accent colours from which every widget's colours are derived once,
// right after construction (ZarnGUI::applyTheme, editor/zarn_theme.cpp).
//
// Derived colours: scaleColor(C, k, a) has each of r, g, b = trunc(c x k + 0.5) in single
// precision, with the alpha given; factors written "1 - x" are the float difference (1 - 0.86
// gives 0.13999999, so mint's green becomes 36, not 36.2 rounded from 0.14).
//
// Threads: pure functions [any thread].
#include "graphics/color.h"

#include <cstdint>

namespace zarn {

inline constexpr norix::ColorRGBA8 kAccentYellow{242, 251, 130, 255};
inline constexpr norix::ColorRGBA8 kAccentMint{168, 255, 236, 255};
inline constexpr norix::ColorRGBA8 kAccentPeach{248, 204, 179, 255};
inline constexpr norix::ColorRGBA8 kAccentPeachHovered{255, 225, 213, 255}; // raw controls under the pointer

constexpr norix::ColorRGBA8 greyColor(uint8_t grey, uint8_t alpha)
{
    return {grey, grey, grey, alpha};
}

constexpr norix::ColorRGBA8 withAlpha(norix::ColorRGBA8 colour, uint8_t alpha)
{
    colour.a = alpha;
    return colour;
}

constexpr norix::ColorRGBA8 scaleColor(norix::ColorRGBA8 colour, float factor, uint8_t alpha)
{
    auto channel = [factor](uint8_t c) { return uint8_t(int32_t(float(c) * factor + 0.5f)); };
    return {channel(colour.r), channel(colour.g), channel(colour.b), alpha};
}

} // namespace zarn
