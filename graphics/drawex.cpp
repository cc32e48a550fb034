#include "graphics/drawex.h"

#include "graphics/blend.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace norix {

namespace {

// Pixel range [first, last) of one axis, from float bounds limited to the view before they
// become integers (so huge or infinite bounds stay defined).
struct Span {
    int32_t first, last;
    bool empty() const { return first >= last; }
};

Span truncatedSpan(float lo, float hi, int32_t size)
{
    const float top = float(size);
    const auto limit = [top](float v) { return v > 0.0f ? (v < top ? v : top) : 0.0f; }; // NaN gives 0
    return {int32_t(limit(lo)), int32_t(limit(hi))};
}

bool anyNan(std::initializer_list<float> values)
{
    return std::any_of(values.begin(), values.end(), [](float v) { return std::isnan(v); });
}

// 1. Box: rows trunc(cy - R - 1) .. trunc(cy + R + 1), columns likewise, R the larger radius.
// 2. d^2 < r1^2: full weight; r1^2 <= d^2 < r2^2: weight (1 - falloff(u)); else untouched.
// 3. 16-bit blend of the value with that weight.
template <typename Falloff>
void fillDisc(const ImageView<ColorL16>& view, float cx, float cy, float r1, float r2, ColorL16 value,
              float alpha, Falloff falloff)
{
    if (anyNan({cx, cy, r1, r2, alpha}) || !(alpha > 0.0f) || view.empty())
        return;
    alpha = std::min(alpha, 1.0f);
    r1 = std::max(r1, 0.0f);
    r2 = std::max(r2, 0.0f);
    const float reach = std::max(r1, r2);
    const Span rows = truncatedSpan(cy - reach - 1.0f, cy + reach + 1.0f, view.height);
    const Span cols = truncatedSpan(cx - reach - 1.0f, cx + reach + 1.0f, view.width);
    if (rows.empty() || cols.empty())
        return;
    const float inner2 = r1 * r1, outer2 = r2 * r2;
    const float rimScale = 1.0f / (outer2 - inner2);
    const uint32_t fullWeight = uint32_t(65535.0f * alpha + 0.5f);
    for (int32_t y = rows.first; y < rows.last; ++y) {
        ColorL16* row = view.row(y);
        const float dy = cy - float(y);
        for (int32_t x = cols.first; x < cols.last; ++x) {
            const float dx = cx - float(x);
            const float d2 = dx * dx + dy * dy;
            if (d2 < inner2) {
                blend16(row[x], value.l, fullWeight);
            } else if (d2 < outer2) {
                const float f = falloff(std::min((d2 - inner2) * rimScale, 1.0f));
                blend16(row[x], value.l, uint32_t((1.0f - f) * 65535.0f * alpha + 0.5f));
            }
        }
    }
}

// Radial coverage: one-pixel ramps inside both radii.
float radialCoverage(float d, float r1, float r2)
{
    if (d > r2 - 1.0f)
        return r2 - d;
    if (d < r1 + 1.0f)
        return d - r1;
    return 1.0f;
}

// The angle of (dx, dy) as it falls in [s, e] (possibly + 2 pi), or NaN outside the sector.
float sectorAngle(float dx, float dy, float s, float e)
{
    const float theta = std::atan2(dy, dx);
    if (s <= theta && theta <= e)
        return theta;
    const float wrapped = theta + 2.0f * std::numbers::pi_v<float>;
    if (s <= wrapped && wrapped <= e)
        return wrapped;
    return std::numeric_limits<float>::quiet_NaN();
}

} // namespace

void fillSoftDiscL16(const ImageView<ColorL16>& view, float cx, float cy, float innerRadius, float outerRadius,
                     ColorL16 value, float alpha)
{
    fillDisc(view, cx, cy, innerRadius, outerRadius, value, alpha, [](float u) { return u; });
}

void fillPowDiscL16(const ImageView<ColorL16>& view, float cx, float cy, float innerRadius, float outerRadius,
                    ColorL16 value, float alpha)
{
    fillDisc(view, cx, cy, innerRadius, outerRadius, value, alpha,
             [](float u) { return u > 0.0f ? std::pow(u, 1.2f) : 0.0f; });
}

// 1. Wrap the angles so that start <= end, both above -pi.
// 2. Visit the box floor(c - r2 - 1) .. ceil(c + r2 + 1) + 1; keep pixels with r1 <= d < r2.
// 3. Coverage = radial ramp x angular ramp (one pixel of arc, (theta - s) * d or (e - theta) * d).
// 4. 8-bit blend of the colour with that coverage.
void fillAnnularSectorRGBA8(const ImageView<ColorRGBA8>& view, float cx, float cy, float innerRadius,
                            float outerRadius, float startAngle, float endAngle, ColorRGBA8 color)
{
    if (startAngle == endAngle || anyNan({cx, cy, innerRadius, outerRadius, startAngle, endAngle}) || view.empty())
        return;
    const double twoPi = 2.0 * std::numbers::pi;
    double s = startAngle, e = endAngle;
    if (e < s)
        e += twoPi;
    if (s < -std::numbers::pi || e < -std::numbers::pi) {
        s += twoPi;
        e += twoPi;
    }
    const float start = float(s), end = float(e);
    const float r1 = std::max(innerRadius, 0.0f), r2 = std::max(outerRadius, 0.0f);
    const float r1Sq = r1 * r1, r2Sq = r2 * r2;
    const Span rows = truncatedSpan(std::floor(cy - r2 - 1.0f), std::ceil(cy + r2 + 1.0f) + 1.0f, view.height);
    const Span cols = truncatedSpan(std::floor(cx - r2 - 1.0f), std::ceil(cx + r2 + 1.0f) + 1.0f, view.width);
    for (int32_t y = rows.first; y < rows.last; ++y) {
        ColorRGBA8* row = view.row(y);
        const float dy = float(y) - cy;
        for (int32_t x = cols.first; x < cols.last; ++x) {
            const float dx = float(x) - cx;
            const float d2 = dx * dx + dy * dy;
            if (d2 < r1Sq || d2 >= r2Sq) // square root only for pixels that can be inside
                continue;
            const float d = std::sqrt(d2);
            if (d < r1 || d >= r2)
                continue;
            const float theta = sectorAngle(dx, dy, start, end);
            if (std::isnan(theta))
                continue;
            float coverage = radialCoverage(d, r1, r2);
            if (theta < start + 1.0f / d)
                coverage *= (theta - start) * d;
            else if (theta + 1.0f / d > end)
                coverage *= (end - theta) * d;
            const uint32_t a = weight8(coverage);
            if (a)
                blend8(row[x], color, a);
        }
    }
}

} // namespace norix
