#pragma once
// Output of the widget gallery programs: a widget drawn whole into its own maps and written as a
// PNG file, pixels enlarged three times. savePbr shows the diffuse colour, the emission (diffuse
// alpha), the depth and the material map side by side; saveRaw shows a Raw-layer widget drawn over
// a dark frame.
#include "gui/ui_element.h"
#include "tests/graphics/png_writer.h"
#include "tests/gui/edit_value.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace guitest {

using namespace norix;

inline constexpr int zoom = 3;
inline constexpr int gap = 4;

struct Sheet {
    int32_t w, h;
    std::vector<uint8_t> rgb;
    Sheet(int32_t w, int32_t h) : w(w), h(h), rgb(size_t(w) * h * 3, 24) {}
    void put(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
    {
        for (int dy = 0; dy < zoom; ++dy)
            for (int dx = 0; dx < zoom; ++dx) {
                uint8_t* p = &rgb[(size_t(y * zoom + dy) * w + size_t(x * zoom + dx)) * 3];
                p[0] = r, p[1] = g, p[2] = b;
            }
    }
    void save(const std::string& path) const
    {
        const std::vector<uint8_t> png = test::makePng(uint32_t(w), uint32_t(h), 8, 2, rgb);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        std::printf("%s\n", path.c_str());
    }
};

inline void savePbr(UIElement& e, const std::string& path)
{
    const int32_t w = e.position().width(), h = e.position().height();
    ImageRGBA8 diffuse, material;
    ImageL16 depth;
    diffuse.resize(w, h), material.resize(w, h), depth.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            diffuse.at(x, y) = {40, 42, 48, 0};
            material.at(x, y) = {128, 255, 128, 255};
            depth.at(x, y) = {15000};
        }
    const IntRect all{0, 0, w, h};
    e.drawPBRLayer(diffuse.view(), depth.view(), material.view(), {&all, 1});
    const int32_t cell = w + gap;
    Sheet sheet(4 * cell * zoom, h * zoom);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ColorRGBA8 d = diffuse.at(x, y), m = material.at(x, y);
            const uint8_t z = uint8_t(depth.at(x, y).l >> 8);
            sheet.put(x, y, d.r, d.g, d.b);
            sheet.put(cell + x, y, d.a, d.a, d.a);
            sheet.put(2 * cell + x, y, z, z, z);
            sheet.put(3 * cell + x, y, m.r, m.g, m.b);
        }
    sheet.save(path);
}

inline void saveRaw(UIElement& e, const std::string& path)
{
    const int32_t w = e.position().width(), h = e.position().height();
    ImageRGBA8 raw;
    raw.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            raw.at(x, y) = {30, 32, 38, 255}; // Raw widgets draw straight into the lit frame
    const IntRect all{0, 0, w, h};
    e.drawRawLayer(raw.view(), {&all, 1});
    Sheet sheet(w * zoom, h * zoom);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ColorRGBA8 c = raw.at(x, y);
            sheet.put(x, y, c.r, c.g, c.b);
        }
    sheet.save(path);
}

} // namespace guitest
