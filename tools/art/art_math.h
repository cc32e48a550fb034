#pragma once
// Small deterministic helpers for the procedural artwork: shaping curves, signed distances to
// rounded boxes and hashed value noise. Integer hashing only, so the same inputs give the same
// bits on every run.
#include "editor/zarn_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zarn::art {

inline float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

inline float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

inline float smoothstep(float edge0, float edge1, float v)
{
    const float t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Signed distance from (x, y) to a box with rounded corners (negative inside).
inline float roundedBoxDistance(float x, float y, const DesignRect& r, float radius)
{
    const float cx = (r.x1 + r.x2) * 0.5f, cy = (r.y1 + r.y2) * 0.5f;
    const float hx = (r.x2 - r.x1) * 0.5f - radius, hy = (r.y2 - r.y1) * 0.5f - radius;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    const float outside = std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) + std::max(qy, 0.0f) * std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

inline bool hasArea(const DesignRect& r)
{
    return r.x2 > r.x1 && r.y2 > r.y1;
}

inline uint32_t hash32(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// A value in [-1, 1] for an integer lattice point.
inline float latticeValue(int32_t x, int32_t y, uint32_t seed)
{
    const uint32_t h = hash32(uint32_t(x) * 0x9E3779B1u ^ hash32(uint32_t(y) + seed * 0x85EBCA77u));
    return float(h >> 8) * (2.0f / 16777215.0f) - 1.0f;
}

// Smoothly interpolated lattice noise in [-1, 1].
inline float valueNoise(float x, float y, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = mix(latticeValue(ix, iy, seed), latticeValue(ix + 1, iy, seed), sx);
    const float bottom = mix(latticeValue(ix, iy + 1, seed), latticeValue(ix + 1, iy + 1, seed), sx);
    return mix(top, bottom, sy);
}

} // namespace zarn::art
