/*
 * Builds four PNG-encoded maps of one synthetic panel (colour, glow, material and 16-bit depth)
 * plus a separate sky gradient, and a buffered PBR element that paints a domed disc. One pixel
 * loop computes all the panel maps, so the plate, groove and dot line up exactly across them.
 * spans() hands the five encoded buffers on as norix::BackgroundAssets.
 */
#pragma once
// Small synthetic background assets, encoded as PNG: a panel with a raised plate and a sunken
// groove, a glowing dot, and a sky gradient for the reflections.
#include "gui/buffered_element.h"
#include "gui/pbr_background.h"
#include "tests/graphics/png_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace guitest {

struct SyntheticAssets {
    std::vector<uint8_t> diffuse, emissive, material, depth, skybox;

    // Regions are placed in normalised u, v coordinates, so they scale with w and h; the dot is a
    // circle in u, v and comes out as an ellipse in pixels when w and h differ.
    explicit SyntheticAssets(uint32_t w = 64, uint32_t h = 44)
    {
        std::vector<uint8_t> rgb, glow, mat, z16, sky;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const double u = double(x) / w, v = double(y) / h;
                const bool plate = u > 0.1 && u < 0.45 && v > 0.15 && v < 0.85;
                const bool groove = u > 0.55 && u < 0.9 && std::abs(v - 0.5) < 0.04;
                const bool dot = std::hypot(u - 0.75, v - 0.25) < 0.05;
                const uint8_t shade = uint8_t(60 + 40 * v);
                const uint8_t plateColour[3] = {150, 90, 60};
                for (int c = 0; c < 3; ++c)
                    rgb.push_back(plate ? plateColour[c] : dot ? uint8_t(250 - 60 * c) : uint8_t(shade + 8 * c));
                glow.push_back(dot ? 230 : 0);
                const uint8_t m[3] = {uint8_t(plate ? 40 : 140), uint8_t(plate ? 230 : 120), uint8_t(plate ? 220 : 90)};
                mat.insert(mat.end(), m, m + 3);
                double depth = 12000;
                // The plate rises over the 4 pixels nearest its edge: the smallest pixel distance
                // to any side is capped at 4. A pixel 2 pixels inside gives 12000 + 9000 * 2 / 4 =
                // 16500, and deeper pixels reach 21000.
                if (plate)
                    depth += 9000 * std::min({(u - 0.1) * w, (0.45 - u) * w, (v - 0.15) * h, (0.85 - v) * h, 4.0}) / 4;
                if (groove)
                    depth -= 6000;
                // Plate and groove never overlap, so depth stays within 6000..21000, the uint16_t
                // cast does not wrap, and the two bytes are stored most significant first.
                const uint16_t d = uint16_t(depth);
                z16.push_back(uint8_t(d >> 8));
                z16.push_back(uint8_t(d));
            }
        const uint32_t sw = 48, sh = 24;
        for (uint32_t y = 0; y < sh; ++y)
            for (uint32_t x = 0; x < sw; ++x) {
                // Each sky row is a single colour, going from (60, 110, 230) on the top row (t =
                // 0) to (240, 200, 80) on the bottom row (t = 1).
                const double t = double(y) / (sh - 1);
                sky.push_back(uint8_t(60 + 180 * t));
                sky.push_back(uint8_t(110 + 90 * t));
                sky.push_back(uint8_t(230 - 150 * t));
            }
        // The 2 goes with three-byte pixels and the 0 with one-sample pixels; only the depth map
        // uses 16 bits per sample.
        diffuse = norix::test::makePng(w, h, 8, 2, rgb);
        emissive = norix::test::makePng(w, h, 8, 0, glow);
        material = norix::test::makePng(w, h, 8, 2, mat);
        depth = norix::test::makePng(w, h, 16, 0, z16);
        skybox = norix::test::makePng(sw, sh, 8, 2, sky);
    }

    norix::BackgroundAssets spans() const { return {diffuse, emissive, material, depth, skybox}; }
};

// A raised glossy disc drawn once into its private maps, with an anti-aliased edge.
class Dome : public norix::UIBufferedElementPBR {
public:
    using UIBufferedElementPBR::UIBufferedElementPBR;
    void drawBuffered(const norix::ImageView<norix::ColorRGBA8>& diffuse, const norix::ImageView<norix::ColorL16>& depth,
                      const norix::ImageView<norix::ColorRGBA8>& material,
                      const norix::ImageView<norix::ColorL8>& diffuseOpacity,
                      const norix::ImageView<norix::ColorL8>& depthOpacity,
                      const norix::ImageView<norix::ColorL8>& materialOpacity) override
    {
        // The radius is one pixel short of the half-extent, so the anti-aliased rim stays inside
        // the buffer.
        const double cx = diffuse.width / 2.0, cy = diffuse.height / 2.0, radius = std::min(cx, cy) - 1;
        for (int32_t y = 0; y < diffuse.height; ++y)
            for (int32_t x = 0; x < diffuse.width; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
                if (d >= 1)
                    continue;
                diffuse.at(x, y) = {200, 40, 30, 0};
                material.at(x, y) = {30, 220, 255, 255};
                // Depth follows a hemisphere, 45000 at the centre and falling to 20000 at the rim.
                depth.at(x, y).l = uint16_t(20000 + 25000 * std::sqrt(1 - d * d));
                // (1 - d) * radius is the distance to the rim in pixels, so opacity is 255
                // everywhere except the last pixel; with radius 19 and d = 0.98 it gives 0.38 *
                // 255, stored as 96.
                const uint8_t o = uint8_t(std::clamp((1 - d) * radius, 0.0, 1.0) * 255);
                diffuseOpacity.at(x, y).l = depthOpacity.at(x, y).l = materialOpacity.at(x, y).l = o;
            }
    }
};

} // namespace guitest
