#pragma once
// Synthetic material maps for the compositor tests and benchmarks, laid out as the frame
// pipeline lays them out: diffuse with levels up to 5 (premultiplied level 1, cubic above),
// depth level 0 with a one-pixel border and two trailing samples and levels up to 4, material
// level 0 only.
#include "graphics/mipmap.h"
#include "gui/rect_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace norix::test {

struct MaterialMaps {
    Mipmap<ColorRGBA8> diffuse, material;
    Mipmap<ColorL16> depth;
    int32_t width = 0, height = 0;

    MaterialMaps(int32_t w, int32_t h) : width(w), height(h)
    {
        diffuse.allocateLevels(5, w, h);
        material.allocateLevels(0, w, h);
        depth.allocateLevels(4, w, h);
        depth.level(0).resize(w, h, 1, 1, 2);
    }

    // Recomputes every level above 0 over the whole map, and the depth border.
    void rebuildLevels()
    {
        for (size_t i = 1; i < diffuse.levelCount(); ++i) {
            const auto q = i == 1 ? MipmapQuality::premultipliedBox : MipmapQuality::cubic;
            diffuse.generateLevel(wholeNext(diffuse.level(i - 1), q), q, int32_t(i));
        }
        for (size_t i = 1; i < depth.levelCount(); ++i) {
            const auto q = i <= 2 ? MipmapQuality::box : MipmapQuality::cubic;
            depth.generateLevel(wholeNext(depth.level(i - 1), q), q, int32_t(i));
        }
        auto& d = depth.level(0);
        for (int32_t y = -1; y <= height; ++y)
            for (int32_t x = -1; x <= width + 1; ++x)
                if (x < 0 || y < 0 || x >= width || y >= height)
                    d.row(y)[x] = d.at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
    }

    template <typename F>
    void forEachPixel(F f)
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                f(x, y, diffuse.level(0).at(x, y), material.level(0).at(x, y), depth.level(0).at(x, y).l);
    }

private:
    template <typename P>
    static IntRect wholeNext(const OwnedImage<P>& src, MipmapQuality q)
    {
        return halveDirtyRect({0, 0, src.width(), src.height()}, q, src.width(), src.height());
    }
};

// The tiles of one area, as the frame pipeline cuts them.
inline std::vector<IntRect> tilesOf(const IntRect& area, int32_t tileWidth, int32_t tileHeight)
{
    RectList areas, tiles;
    areas.push(area);
    cutIntoTiles(tiles, areas, tileWidth, tileHeight);
    return {tiles.begin(), tiles.end()};
}

// Deterministic pseudo-random bytes.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    uint8_t byte() { return uint8_t(next()); }

private:
    uint32_t state_;
};

// Random colours, emission and materials over smooth bumps with some noise.
inline void fillRandom(MaterialMaps& maps, uint32_t seed)
{
    Lcg random(seed);
    maps.forEachPixel([&](int32_t x, int32_t y, ColorRGBA8& d, ColorRGBA8& m, uint16_t& z) {
        d = {random.byte(), random.byte(), random.byte(), uint8_t(random.byte() > 200 ? random.byte() : 0)};
        m = {random.byte(), random.byte(), random.byte(), 255};
        const double bump = 9000 * std::sin(x * 0.4) * std::cos(y * 0.3) + 4000 * std::sin((x + y) * 1.7);
        z = uint16_t(std::clamp(30000 + bump + double(random.next() % 600), 0.0, 65535.0));
    });
    maps.rebuildLevels();
}

// A lit scene: a panel with a raised disc, a raised bar, a sunken groove, a glossy strip and a
// glowing dot, over a sky gradient in the skybox (see makeGradientSkybox).
inline void fillScene(MaterialMaps& maps)
{
    const double w = maps.width, h = maps.height;
    maps.forEachPixel([&](int32_t x, int32_t y, ColorRGBA8& d, ColorRGBA8& m, uint16_t& z) {
        const double u = x / w, v = y / h;
        double height = 12000;
        d = {120, 124, 132, 0};
        m = {128, 255, 128, 255};
        const double disc = std::hypot(u - 0.3, (v - 0.45) * h / w);
        if (disc < 0.15) { // a dome
            height += 40000 * std::sqrt(1 - (disc / 0.15) * (disc / 0.15));
            d = {190, 70, 50, 0};
            m = {60, 200, 220, 255};
        }
        // Distance in pixels inside a box (negative outside), for bevelled edges.
        const auto inside = [&](double u0, double v0, double u1, double v1) {
            return std::min(std::min(u - u0, u1 - u) * w, std::min(v - v0, v1 - v) * h);
        };
        const double bar = inside(0.55, 0.2, 0.9, 0.35);
        if (bar > 0) { // a raised bar with a bevel of 6 pixels
            height += 9000 * std::min(bar / 6, 1.0);
            d = {70, 150, 190, 0};
            m = {20, 255, 255, 255};
        }
        const double groove = inside(0.55, 0.55, 0.9, 0.6);
        if (groove > 0)
            height -= 8000 * std::min(groove / 4, 1.0);
        if (inside(0.1, 0.8, 0.9, 0.9) > 0) { // a rough strip
            d = {200, 200, 200, 0};
            m = {240, 40, 60, 255};
        }
        const double dot = std::hypot(u - 0.75, (v - 0.72) * h / w);
        if (dot < 0.02) { // an emissive light
            d = {255, 200, 80, 255};
            height += 2000;
        }
        z = uint16_t(std::clamp(height, 0.0, 65535.0));
    });
    maps.rebuildLevels();
}

// Blue at the top to a warm horizon at the bottom, with a darker band in the middle.
inline OwnedImage<ColorRGBA8> makeGradientSkybox(int32_t w, int32_t h)
{
    OwnedImage<ColorRGBA8> sky;
    sky.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double t = double(y) / std::max(h - 1, 1);
            const double band = 1.0 - 0.4 * std::exp(-std::pow((t - 0.5) * 8, 2));
            sky.at(x, y) = {uint8_t((60 + 180 * t) * band), uint8_t((110 + 90 * t) * band),
                            uint8_t((230 - 150 * t) * band), 255};
        }
    return sky;
}

} // namespace norix::test
