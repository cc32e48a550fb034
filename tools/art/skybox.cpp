#include "tools/art/skybox.h"

#include "tools/art/art_math.h"

#include <array>
#include <cmath>

namespace zarn::art {
namespace {

struct SoftBox {
    float cx, cy, halfWidth, halfHeight; // in 0..1 of the picture
    float softness;
    float intensity;
};

constexpr std::array<SoftBox, 3> kLights = {{
    {0.42f, 0.27f, 0.17f, 0.07f, 0.05f, 225.0f}, // overhead soft box
    {0.82f, 0.42f, 0.028f, 0.24f, 0.03f, 150.0f}, // strip light, right
    {0.13f, 0.46f, 0.025f, 0.14f, 0.04f, 80.0f},  // fill, left
}};

float softBox(const SoftBox& box, float u, float v)
{
    // Full inside the box shrunk by the softness, then a round-cornered falloff over twice that.
    const float qx = std::fabs(u - box.cx) - (box.halfWidth - box.softness);
    const float qy = std::fabs(v - box.cy) - (box.halfHeight - box.softness);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    const float d = std::sqrt(ox * ox + oy * oy);
    return box.intensity * (1.0f - smoothstep(0.0f, 2.0f * box.softness, d));
}

} // namespace

std::vector<uint8_t> renderSkybox(int32_t width, int32_t height)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
            // Walls: lighter overhead, darker towards the horizon; the floor below it is warm and dim.
            const float horizon = 0.66f;
            float r, g, b;
            if (v < horizon - 0.06f) {
                const float t = v / (horizon - 0.06f);
                r = mix(50, 34, t);
                g = mix(53, 36, t);
                b = mix(58, 40, t);
            } else {
                const float t = smoothstep(horizon - 0.06f, horizon + 0.10f, v);
                r = mix(34, 30, t);
                g = mix(36, 28, t);
                b = mix(40, 26, t);
            }
            // A broad bloom around the overhead light lifts the middle gently.
            const float du = (u - 0.44f) / 0.34f, dv = (v - 0.34f) / 0.28f;
            const float bloom = 34.0f * std::exp(-(du * du + dv * dv));
            float light = bloom;
            for (const SoftBox& box : kLights)
                light += softBox(box, u, v);
            r += light * 1.00f;
            g += light * 0.98f;
            b += light * 0.95f;
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
            rgb[i] = uint8_t(std::clamp(std::floor(r + 0.5f), 0.0f, 255.0f));
            rgb[i + 1] = uint8_t(std::clamp(std::floor(g + 0.5f), 0.0f, 255.0f));
            rgb[i + 2] = uint8_t(std::clamp(std::floor(b + 0.5f), 0.0f, 255.0f));
        }
    }
    return rgb;
}

} // namespace zarn::art
