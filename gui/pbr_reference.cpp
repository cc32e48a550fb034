/*
 * Computes lit output pixels in double precision, one at a time, from diffuse, material and depth
 * mipmaps. lightArea clips the area and calls lightPixel for each pixel. lightPixel derives a
 * normal and curvature from the depth neighbourhood when the normal pass is on, then adds each
 * enabled pass's term. Every term except the emissive glow is multiplied by the diffuse colour.
 * Coarser mip levels are read through levelSample or skyboxSample, which map a level-0 pixel
 * centre into that level's texel space before bilinear filtering.
 */
#include "gui/pbr_reference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace norix::pbr_reference {

namespace {

using Rgb = std::array<double, 3>;

struct V3 {
    double x, y, z;
};

V3 toV3(Vec3f v)
{
    return {v.x, v.y, v.z};
}

double dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

V3 normalised(V3 v)
{
    const double s = 1.0 / std::sqrt(dot(v, v));
    return {v.x * s, v.y * s, v.z * s};
}

struct Maps {
    const Mipmap<ColorRGBA8>& diffuse;
    const Mipmap<ColorRGBA8>& material;
    const Mipmap<ColorL16>& depth;
};

// Reads level 0 only and clamps coordinates to the edge, so neighbourhood reads past the border
// repeat the edge pixel; x = -1 reads column 0.
double depthAt(const Mipmap<ColorL16>& depth, int32_t x, int32_t y)
{
    const auto& level = depth.level(0);
    return level.at(std::clamp(x, 0, level.width() - 1), std::clamp(y, 0, level.height() - 1)).l;
}

template <typename P>
std::array<double, 4> channels(const P& p)
{
    // Depth pixels have one channel, returned in slot 0 with the rest zero, so depth callers use
    // only element 0.
    if constexpr (std::is_same_v<P, ColorL16>)
        return {double(p.l), 0, 0, 0};
    else
        return {double(p.r), double(p.g), double(p.b), double(p.a)};
}

template <typename P>
std::array<double, 4> bilinear(const OwnedImage<P>& level, double u, double v)
{
    // Negative coordinates clamp to 0 and indices past the last column or row clamp to it, so
    // edges repeat. For u = 2.25, x0 is 2, x1 is 3 and fx is 0.25.
    u = std::max(u, 0.0);
    v = std::max(v, 0.0);
    const int32_t x0 = std::min(int32_t(std::floor(u)), level.width() - 1), x1 = std::min(x0 + 1, level.width() - 1);
    const int32_t y0 = std::min(int32_t(std::floor(v)), level.height() - 1), y1 = std::min(y0 + 1, level.height() - 1);
    const double fx = u - std::floor(u), fy = v - std::floor(v);
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const auto p = [&](int32_t x, int32_t y) { return channels(level.at(x, y))[size_t(c)]; };
        out[size_t(c)] = (1 - fy) * ((1 - fx) * p(x0, y0) + fx * p(x1, y0)) + fy * ((1 - fx) * p(x0, y1) + fx * p(x1, y1));
    }
    return out;
}

template <typename P>
std::array<double, 4> levelSample(const Mipmap<P>& map, int lod, int32_t x, int32_t y)
{
    // A level past the last falls back to the last. Level m is 2^m times smaller, so the pixel
    // centre x + 0.5 is scaled by 2^-m and shifted back by 0.5. For example, x = 5 at m = 2
    // samples u = 5.5 / 4 - 0.5 = 0.875.
    const int m = std::min(lod, int(map.levelCount()) - 1);
    const double s = std::ldexp(1.0, -m);
    return bilinear(map.level(size_t(m)), (x + 0.5) * s - 0.5, (y + 0.5) * s - 0.5);
}

struct Surface {
    V3 normal{0, 0, 1};
    double curvature = 0;
};

// The gradient is a 3x3 central difference of scaled depth, with the two outer rows weighted
// equally and the middle one more, so flat depth gives the normal (0, 0, 1). Curvature sums the
// unscaled second differences over the three rows and columns, divides them by 256 and returns cx²
// + cy².
Surface surfaceAt(const Mipmap<ColorL16>& depth, int32_t x, int32_t y)
{
    const auto d = [&](int i, int j) { return depthAt(depth, x + i, y + j); };
    const auto h = [&](int i, int j) { return d(i, j) * 0.00021482276; };
    const double w[3] = {0.03660695, 0.11811553, 0.03660695};
    double gx = 0, gy = 0, cx = 0, cy = 0;
    for (int k = -1; k <= 1; ++k) {
        gx += w[k + 1] * (h(1, k) - h(-1, k));
        gy += w[k + 1] * (h(k, 1) - h(k, -1));
        cx += (d(-1, k) - 2 * d(0, k) + d(1, k)) / 256;
        cy += (d(k, -1) - 2 * d(k, 0) + d(k, 1)) / 256;
    }
    return {normalised({-gx, gy, 0.38265884}), cx * cx + cy * cy};
}

double occlusion(const Mipmap<ColorL16>& depth, int32_t x, int32_t y)
{
    double sum = 0;
    for (int level = 1; level <= 4; ++level)
        sum += levelSample(depth, level, x, y)[0];
    // Depth equal to the mean of levels 1 to 4 gives 1, and depth 23040 below the mean gives 0.
    // Anything above the mean clamps to 1.
    return std::clamp((depthAt(depth, x, y) - sum / 4 + 23040) / 23040, 0.0, 1.0);
}

double obliqueLight(const Mipmap<ColorL16>& depth, int32_t x, int32_t y)
{
    const double centre = depthAt(depth, x, y);
    // A sample is fully lit when it is no higher than centre + k + 1, falling to 0 at 15360 above
    // that.
    const auto lit = [&](double v, int k) { return std::clamp((centre + k + 1 - v + 15360) / 15360, 0.0, 1.0); };
    double sum = 0, weights = 0;
    for (int k = 0; k < 10; ++k) {
        // Step k looks k + 1 columns right and left and k + 1 rows up, with rows clamped at 0.
        // Each step is weighted 0.78^(k+1), and the left side counts 0.7 as much.
        const int32_t yk = std::max(y - 1 - k, 0);
        const double weight = std::pow(0.78, k + 1);
        sum += (lit(depthAt(depth, x + 1 + k, yk), k) + 0.7 * lit(depthAt(depth, x - 1 - k, yk), k)) * weight;
        weights += weight;
    }
    // Dividing by 1.7 times the weight sum makes the result exactly 1 when every sample is fully
    // lit.
    return sum / (1.7 * weights);
}

V3 viewRay(const Mipmap<ColorRGBA8>& diffuse, int32_t x, int32_t y)
{
    // The ray passes through a plane at depth 1: the left edge gives x component 0.5, the right
    // edge -0.5, and the top row y component -0.5, before normalising.
    return normalised({0.5 - double(x) / diffuse.level(0).width(), double(y) / diffuse.level(0).height() - 0.5, 1.0});
}

double specular(const PassSpecularLight& pass, const Maps& maps, const Surface& s, int32_t x, int32_t y)
{
    const ColorRGBA8 m = maps.material.level(0).at(x, y);
    const V3 v = viewRay(maps.diffuse, x, y);
    const V3 l = toV3(pass.direction);
    const V3 half = normalised({v.x + l.x, v.y + l.y, v.z + l.z});
    // Flooring the cosine at 0.001 keeps its logarithm finite.
    const double c = std::max(0.001, dot(half, s.normal));
    // The exponent falls as material red rises: red 255 gives 2.24, red 0 gives about 548.
    const double q = std::exp(5.5 * (1 - m.r / 255.0)) * 0.8 * 2.8;
    // Curvature lowers the exponent, and n rescales the term by (intensity + 1) / (q + 1).
    const double intensity = q / (1 + s.curvature * q * 0.00004);
    const double n = (intensity + 1) / (q + 1);
    // The power c^intensity is taken as exp(intensity·log c), with the product clamped before exp.
    const double p = std::exp(std::clamp(intensity * std::log(c), -88.37626, 88.37626));
    return (1 - 0.5 * m.g / 255.0) * 10 * (1 - m.r / 255.0) * p * n * (m.b / 255.0);
}

double log2Linear(double v)
{
    int e;
    const double mantissa = std::frexp(v, &e); // v = mantissa 2^e, mantissa in [0.5, 1)
    return (e - 1) + (2 * mantissa - 1);
}

std::array<double, 4> skyboxSample(const PassSkyboxReflections& pass, const Maps& maps, const Surface& s,
                                   int32_t x, int32_t y)
{
    const Mipmap<ColorRGBA8>& sky = *pass.skybox();
    const double wk = sky.level(0).width(), hk = sky.level(0).height();
    const V3 v = viewRay(maps.diffuse, x, y);
    const double d = dot(v, s.normal);
    // Reflects the view ray about the normal. The reflection's x and y in [-1, 1] then map to
    // skybox pixels, with x mirrored.
    const V3 r{v.x - 2 * d * s.normal.x, v.y - 2 * d * s.normal.y, v.z - 2 * d * s.normal.z};
    // Material red gives 0 to 6 levels, plus half the approximate log2 of curvature times the
    // skybox area. Because curvature is a sum of squares, lod is never negative.
    const double lod = maps.material.level(0).at(x, y).r * 6.0 / 255 + 0.5 * log2Linear(1 + s.curvature * wk * hk * 0.00001);
    const double sx = (0.5 - 0.5 * r.x) * (wk - 1) + 0.5, sy = (0.5 + 0.5 * r.y) * (hk - 1) + 0.5;
    const int last = int(sky.levelCount()) - 1;
    const auto at = [&](int level) {
        const int m = std::clamp(level, 0, last);
        const double scale = std::ldexp(1.0, -m);
        return bilinear(sky.level(size_t(m)), sx * scale - 0.5, sy * scale - 0.5);
    };
    // Since lod is non-negative, truncation is floor. A lod of 2.4 blends levels 2 and 3 with t =
    // 0.4.
    const int whole = int(lod);
    const double t = lod - whole;
    auto result = at(whole);
    if (t != 0) {
        const auto next = at(whole + 1);
        for (size_t c = 0; c < 4; ++c)
            result[c] = t * next[c] + (1 - t) * result[c];
    }
    return result;
}

uint8_t toByte(double v)
{
    // Scaling by 255.99 lets 1.0 reach 255 while 0.5 gives 127. The !(scaled > 0) test also sends
    // NaN to 0.
    const double scaled = v * 255.99;
    if (!(scaled > 0))
        return 0;
    return scaled >= 255 ? 255 : uint8_t(scaled);
}

Rgb lightPixel(const PBRCompositor& pbr, const Maps& maps, int32_t x, int32_t y)
{
    const ColorRGBA8 diffuse = maps.diffuse.level(0).at(x, y);
    const Rgb cd{diffuse.r / 255.0, diffuse.g / 255.0, diffuse.b / 255.0};
    const double mr = maps.material.level(0).at(x, y).r / 255.0, mg = maps.material.level(0).at(x, y).g / 255.0;
    const Surface s = pbr.normalPass().enabled ? surfaceAt(maps.depth, x, y) : Surface{};
    Rgb acc{};
    const auto add = [&](const Rgb& light, double amount) {
        for (size_t c = 0; c < 3; ++c)
            acc[c] += cd[c] * light[c] * amount;
    };
    const auto rgb = [](Vec3f v) { return Rgb{v.x, v.y, v.z}; };
    // The occlusion term is white light times the occlusion factor times the pass strength.
    if (pbr.occlusionPass().enabled)
        add({1, 1, 1}, occlusion(maps.depth, x, y) * pbr.occlusionPass().strength);
    if (pbr.obliquePass().enabled)
        add(rgb(pbr.obliquePass().colour), obliqueLight(maps.depth, x, y));
    if (pbr.directionalPass().enabled) {
        // e shifts the cosine by material red. With red 0, e is 0.24: n·l = 1 gives 1, and n·l =
        // -1 gives about -0.316. The result is not clamped, so it can subtract.
        const double e = 0.24 - 0.5 * mr;
        const double f = (dot(s.normal, toV3(pbr.directionalPass().direction)) * 0.5 + 0.5 - e) / (1 - e);
        add(rgb(pbr.directionalPass().colour), f);
    }
    if (pbr.specularPass().enabled)
        add(rgb(pbr.specularPass().colour), specular(pbr.specularPass(), maps, s, x, y));
    // The skybox term also needs a skybox to be set. It is scaled by amount / 255 times material
    // green.
    if (pbr.skyboxPass().enabled && pbr.skyboxPass().skybox()) {
        const auto sample = skyboxSample(pbr.skyboxPass(), maps, s, x, y);
        add({sample[0], sample[1], sample[2]}, pbr.skyboxPass().amount / 255.0 * mg);
    }
    if (pbr.emissivePass().enabled) {
        const double weights[5] = {0.3, 0.45, 0.375, 0.225, 0.15};
        // Adds diffuse levels 1 to 5 with fixed weights, without the diffuse factor. Dividing by
        // 255 brings the bytes to the 0–1 scale.
        for (int level = 1; level <= 5; ++level) {
            const auto sample = levelSample(maps.diffuse, level, x, y);
            for (size_t c = 0; c < 3; ++c)
                acc[c] += sample[c] * weights[level - 1] / 255;
        }
    }
    return acc;
}

} // namespace

// Only depth reads are clamped. Diffuse and material level 0 are read at output coordinates, so
// they must cover the clipped area. Alpha is always written as 255.
void lightArea(const PBRCompositor& compositor, const ImageView<ColorRGBA8>& output, const IntRect& area,
               const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material, const Mipmap<ColorL16>& depth)
{
    const Maps maps{diffuse, material, depth};
    const IntRect r = area.intersected(output.bounds());
    if (!compositor.convertPass().enabled)
        return;
    for (int32_t y = r.minY; y < r.maxY; ++y)
        for (int32_t x = r.minX; x < r.maxX; ++x) {
            const Rgb acc = lightPixel(compositor, maps, x, y);
            output.at(x, y) = {toByte(acc[0]), toByte(acc[1]), toByte(acc[2]), 255};
        }
}

} // namespace norix::pbr_reference
