// Looks at the editor artwork: zarn_art_preview <asset folder> <output folder>.
// Decodes the seven assets with the library's own decoders and writes PNG views of them: each map
// on its own, the overlay and logo over a dark ground, a lit preview at 800 x 550 and 1600 x 1100
// (a simplified version of the editor's lighting with its light settings, then its final colour
// grade), and the lit
// preview with every widget rectangle outlined.
#include "editor/zarn_layout.h"
#include "graphics/image_decoding.h"
#include "graphics/png_decoder.h"
#include "tools/art/asset_encoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Vec3 {
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalized(Vec3 a) { return a * (1.0f / std::sqrt(dot(a, a))); }

struct Picture { // float planes, channels interleaved
    int w = 0, h = 0, channels = 0;
    std::vector<float> v;
    float& at(int x, int y, int c) { return v[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)]; }
    float get(int x, int y, int c) const
    {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return v[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)];
    }
};

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Picture fromRGBA(const norix::OwnedImage<norix::ColorRGBA8>& image, int channels)
{
    Picture p{image.width(), image.height(), channels, {}};
    p.v.resize(size_t(p.w) * size_t(p.h) * size_t(channels));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const norix::ColorRGBA8 c = image.view().at(x, y);
            const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < channels; ++k)
                p.at(x, y, k) = bytes[k];
        }
    return p;
}

Picture decodeFile(const std::string& path, int channels)
{
    const Bytes bytes = readFile(path);
    return fromRGBA(norix::decodeImageToRGBA8(bytes.data(), int64_t(bytes.size())), channels);
}

Picture decodeDepth(const std::string& path)
{
    const Bytes bytes = readFile(path);
    int32_t w = 0, h = 0, stored = 0;
    uint16_t* samples = norix::decodePng16(bytes.data(), int32_t(bytes.size()), w, h, stored, 1);
    Picture p{w, h, 1, std::vector<float>(samples, samples + size_t(w) * size_t(h))};
    std::free(samples);
    return p;
}

Picture halve(const Picture& p)
{
    Picture q{p.w / 2, p.h / 2, p.channels, {}};
    q.v.resize(size_t(q.w) * size_t(q.h) * size_t(q.channels));
    for (int y = 0; y < q.h; ++y)
        for (int x = 0; x < q.w; ++x)
            for (int c = 0; c < p.channels; ++c)
                q.at(x, y, c) = 0.25f * (p.get(2 * x, 2 * y, c) + p.get(2 * x + 1, 2 * y, c) + p.get(2 * x, 2 * y + 1, c) +
                                         p.get(2 * x + 1, 2 * y + 1, c));
    return q;
}

Picture boxBlur(const Picture& p, int radius)
{
    Picture a = p, b = p;
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                for (int c = 0; c < p.channels; ++c) {
                    float s = 0;
                    for (int k = -radius; k <= radius; ++k)
                        s += pass == 0 ? a.get(x + k, y, c) : b.get(x, y + k, c);
                    (pass == 0 ? b : a).at(x, y, c) = s / float(2 * radius + 1);
                }
    return a;
}

Bytes toBytes(const Picture& p)
{
    Bytes out(p.v.size());
    for (size_t i = 0; i < p.v.size(); ++i)
        out[i] = uint8_t(std::clamp(p.v[i], 0.0f, 255.0f));
    return out;
}

void writePng(const std::string& path, const Picture& p)
{
    writeFile(path, zarn::art::encodePng8(toBytes(p).data(), p.w, p.h, p.channels));
}

// The editor's lights: ambient occlusion left out, the other passes as the compositor computes them
// without its curvature and level-of-detail refinements.
Picture light(const Picture& diffuse, const Picture& material, const Picture& depth, const Picture& emissive,
              const Picture& skyboxBlurred)
{
    const Vec3 directional = normalized({-0.5f, 1.0f, 0.23f});
    const Vec3 directionalColour = {0.43624f, 0.43624f, 0.55104f};
    const Vec3 specular = normalized({0.0f, 1.0f, 0.1f});
    const float oblique = 0.2352f, specularColour = 0.168f, skyboxAmount = 0.56f;
    const Picture glow = boxBlur(emissive, std::max(2, diffuse.w / 200));
    Picture out{diffuse.w, diffuse.h, 3, std::vector<float>(size_t(diffuse.w) * size_t(diffuse.h) * 3)};
    for (int y = 0; y < diffuse.h; ++y)
        for (int x = 0; x < diffuse.w; ++x) {
            const auto h = [&](int i, int j) { return depth.get(x + i, y + j, 0) * 0.00021482276f; };
            const float w1 = 0.03660695f, w0 = 0.11811553f;
            const float gx = w1 * (h(1, -1) - h(-1, -1)) + w0 * (h(1, 0) - h(-1, 0)) + w1 * (h(1, 1) - h(-1, 1));
            const float gy = w1 * (h(-1, 1) - h(-1, -1)) + w0 * (h(0, 1) - h(0, -1)) + w1 * (h(1, 1) - h(1, -1));
            const Vec3 n = normalized({-gx, gy, 0.38265884f});
            const float d = depth.get(x, y, 0);
            float sum = 0, weight = 0.78f;
            for (int k = 0; k < 10; ++k, weight *= 0.78f) {
                const auto lit = [&](float v) { return std::clamp((d + float(k) + 1 - v + 15360.0f) / 15360.0f, 0.0f, 1.0f); };
                sum += (lit(depth.get(x + 1 + k, y - 1 - k, 0)) + 0.7f * lit(depth.get(x - 1 - k, y - 1 - k, 0))) * weight;
            }
            const float mr = material.get(x, y, 0) / 255.0f, mg = material.get(x, y, 1) / 255.0f,
                        mb = material.get(x, y, 2) / 255.0f;
            const float e = 0.24f - 0.5f * mr;
            const float f = (dot(n, directional) * 0.5f + 0.5f - e) / (1 - e);
            const Vec3 view = normalized({0.5f - float(x) / float(diffuse.w), float(y) / float(diffuse.h) - 0.5f, 1});
            const Vec3 half = normalized(view + specular);
            const float q = std::exp(5.5f * (1 - mr)) * 0.8f * 2.8f;
            const float p = std::pow(std::max(0.001f, dot(half, n)), q);
            const float spec = specularColour * (1 - 0.5f * mg) * 10 * (1 - mr) * p * mb;
            const Vec3 r = view + n * (-2 * dot(view, n));
            const float sx = (0.5f - 0.5f * r.x) * float(skyboxBlurred.w - 1), sy = (0.5f + 0.5f * r.y) * float(skyboxBlurred.h - 1);
            for (int c = 0; c < 3; ++c) {
                const float cd = diffuse.get(x, y, c) / 255.0f;
                const float lc = c == 0 ? directionalColour.x : c == 1 ? directionalColour.y : directionalColour.z;
                float acc = cd * (0.042f + oblique * sum * 0.18100029f + lc * f + spec);
                acc += skyboxAmount / 255.0f * mg * cd * skyboxBlurred.get(int(sx), int(sy), c);
                acc += 1.5f * glow.get(x, y, 0) / 255.0f * cd;
                out.at(x, y, c) = std::clamp(acc * 255.99f, 0.0f, 255.0f);
            }
        }
    return out;
}

Picture overlayOn(Picture base, const Picture& overlay)
{
    const float sx = float(overlay.w) / float(base.w), sy = float(overlay.h) / float(base.h);
    for (int y = 0; y < base.h; ++y)
        for (int x = 0; x < base.w; ++x) {
            const float u = (float(x) + 0.5f) * sx - 0.5f, v = (float(y) + 0.5f) * sy - 0.5f;
            const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
            const float fx = u - float(x0), fy = v - float(y0);
            float px[4] = {};
            for (int c = 0; c < 4; ++c) {
                const auto premultiplied = [&](int xx, int yy) {
                    return c == 3 ? overlay.get(xx, yy, 3) : overlay.get(xx, yy, c) * overlay.get(xx, yy, 3) / 255.0f;
                };
                px[c] = (1 - fy) * ((1 - fx) * premultiplied(x0, y0) + fx * premultiplied(x0 + 1, y0)) +
                        fy * ((1 - fx) * premultiplied(x0, y0 + 1) + fx * premultiplied(x0 + 1, y0 + 1));
            }
            const float a = px[3] / 255.0f;
            for (int c = 0; c < 3; ++c)
                base.at(x, y, c) = px[c] + base.at(x, y, c) * (1 - a);
        }
    return base;
}

Picture flat(int w, int h, float grey)
{
    return {w, h, 3, std::vector<float>(size_t(w) * size_t(h) * 3, grey)};
}

// The editor's final grade: per channel lift, gamma, gain and contrast through a lookup table.
Picture graded(Picture p)
{
    const float grade[3][4] = {{-0.05f, 0.91f, 1.02f, 0.1f}, {-0.01f, 0.81f, 1.11f, 0.19f}, {0.0f, 0.9f, 1.05f, 0.1f}};
    float table[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            const float t = float(i) / 255.0f;
            const float u = ((1 - t) * grade[c][0] + t) * grade[c][2];
            const float v = std::clamp(float(std::pow(double(std::clamp(u, 0.0f, 1.0f)), double(1.0f / grade[c][1]))), 0.0f, 1.0f);
            const float smooth = v * v * (3 - 2 * v);
            table[c][i] = std::trunc((v * (1 - grade[c][3]) + smooth * grade[c][3]) * 255 + 0.5f);
        }
    for (size_t i = 0; i < p.v.size(); ++i)
        p.v[i] = table[i % 3][int(std::clamp(p.v[i], 0.0f, 255.0f))];
    return p;
}

void outlineWidgets(Picture& p)
{
    for (const zarn::WidgetPlacement& placement : zarn::editorLayout()) {
        if (placement.rule == zarn::PlacementRule::wholeEditor)
            continue;
        const norix::IntRect r = zarn::widgetRect(placement.widget, p.w, p.h);
        for (int y = r.minY; y < r.maxY; ++y)
            for (int x = r.minX; x < r.maxX; ++x)
                if (x == r.minX || y == r.minY || x == r.maxX - 1 || y == r.maxY - 1) {
                    p.at(std::min(x, p.w - 1), std::min(y, p.h - 1), 0) = 255;
                    p.at(std::min(x, p.w - 1), std::min(y, p.h - 1), 1) = 0;
                    p.at(std::min(x, p.w - 1), std::min(y, p.h - 1), 2) = 255;
                }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <asset folder> <output folder>\n", argv[0]);
        return 2;
    }
    const std::string in = std::string(argv[1]) + "/", out = std::string(argv[2]) + "/";
    const Picture diffuse = decodeFile(in + "diffuse.jpg", 3), material = decodeFile(in + "material.jpg", 3);
    const Picture emissive = decodeFile(in + "emissive.png", 1), skybox = decodeFile(in + "skybox.jpg", 3);
    const Picture overlay = decodeFile(in + "overlay.qoi", 4), logo = decodeFile(in + "logo.png", 4);
    const Picture depth = decodeDepth(in + "depth.png");

    writePng(out + "map_diffuse.png", diffuse);
    writePng(out + "map_material.png", material);
    Picture emissiveView = emissive;
    for (float& v : emissiveView.v)
        v *= 12;
    writePng(out + "map_emissive_x12.png", emissiveView);
    Picture depthView = depth;
    const auto [lo, hi] = std::minmax_element(depth.v.begin(), depth.v.end());
    const float low = *lo, range = std::max(1.0f, *hi - *lo);
    for (float& v : depthView.v)
        v = (v - low) / range * 255.0f;
    writePng(out + "map_depth.png", depthView);
    writePng(out + "skybox.png", skybox);
    writePng(out + "overlay_on_grey.png", overlayOn(flat(overlay.w, overlay.h, 40), overlay));
    writePng(out + "logo_on_grey.png", overlayOn(flat(logo.w, logo.h, 40), logo));
    writePng(out + "logo_small.png", overlayOn(flat(39, 34, 40), logo));

    const Picture sky = boxBlur(skybox, 12);
    const Picture lit1600 = light(diffuse, material, depth, emissive, sky);
    writePng(out + "lit_1600.png", graded(overlayOn(lit1600, overlay)));
    const Picture ungraded800 = overlayOn(light(halve(diffuse), halve(material), halve(depth), halve(emissive), sky), overlay);
    const Picture lit800 = graded(ungraded800);
    writePng(out + "lit_800.png", lit800);
    // A few reference points of the lit, graded picture, to tune colours by number.
    const struct {
        const char* what;
        int x, y;
    } probes[] = {{"plate", 165, 230}, {"plate", 650, 30}, {"seam", 254, 200}, {"gain map window", 400, 150},
                  {"hint window", 400, 518}, {"bottom plate", 160, 540}};
    std::printf("probe            lit (r g b)   graded (r g b)\n");
    for (const auto& p : probes)
        std::printf("%-16s %3.0f %3.0f %3.0f   %3.0f %3.0f %3.0f\n", p.what, ungraded800.get(p.x, p.y, 0),
                    ungraded800.get(p.x, p.y, 1), ungraded800.get(p.x, p.y, 2), lit800.get(p.x, p.y, 0),
                    lit800.get(p.x, p.y, 1), lit800.get(p.x, p.y, 2));
    Picture outlined = lit800;
    outlineWidgets(outlined);
    writePng(out + "lit_800_widgets.png", outlined);
    std::printf("previews written to %s\n", out.c_str());
    return 0;
}
