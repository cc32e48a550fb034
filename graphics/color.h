#pragma once
// Pixel types. A pixel is its channels in the listed order, tightly packed, so an image row is a
// plain array of them. Alpha is straight (not premultiplied) wherever a type has one. The types
// are trivial (arrays of them are not cleared); write ColorRGBA8{} for a zero pixel.
//
//   ColorRGBA8    r, g, b, a  uint8   diffuse and material maps, frames, decoded images
//   ColorL8       l           uint8   glyph coverage, opacity masks
//   ColorL16      l           uint16  depth maps (larger is nearer)
//   ColorRGB32F   r, g, b     float   per-thread surface normals of the compositor
//   ColorRGBA32F  r, g, b, a  float   per-thread light accumulators
//   ColorL32F     l           float   per-thread curvature values
#include <cstdint>
#include <type_traits>

namespace norix {

// As a little-endian 32-bit word, r is bits 0-7 and a bits 24-31.
struct ColorRGBA8 {
    using Component = uint8_t;
    static constexpr int channels = 4;
    uint8_t r, g, b, a;
    friend bool operator==(const ColorRGBA8&, const ColorRGBA8&) = default;
};

struct ColorL8 {
    using Component = uint8_t;
    static constexpr int channels = 1;
    uint8_t l;
    friend bool operator==(const ColorL8&, const ColorL8&) = default;
};

struct ColorL16 {
    using Component = uint16_t;
    static constexpr int channels = 1;
    uint16_t l;
    friend bool operator==(const ColorL16&, const ColorL16&) = default;
};

struct ColorRGB32F {
    using Component = float;
    static constexpr int channels = 3;
    float r, g, b;
    friend bool operator==(const ColorRGB32F&, const ColorRGB32F&) = default;
};

struct ColorRGBA32F {
    using Component = float;
    static constexpr int channels = 4;
    float r, g, b, a;
    friend bool operator==(const ColorRGBA32F&, const ColorRGBA32F&) = default;
};

struct ColorL32F {
    using Component = float;
    static constexpr int channels = 1;
    float l;
    friend bool operator==(const ColorL32F&, const ColorL32F&) = default;
};

static_assert(sizeof(ColorRGBA8) == 4 && sizeof(ColorL8) == 1 && sizeof(ColorL16) == 2);
static_assert(std::is_trivial_v<ColorRGBA8> && std::is_trivial_v<ColorL16> && std::is_trivial_v<ColorRGBA32F>);
static_assert(sizeof(ColorRGB32F) == 12 && sizeof(ColorRGBA32F) == 16 && sizeof(ColorL32F) == 4);

} // namespace norix
