/*
 * Draws a knob body from a strip of square panels instead of the base knob's drawn body. relayout
 * takes panels of side strip width / 5 from the strip's top rows, turns the coverage and depth
 * panels into 16-bit grey through one scratch image, and resamples the four used panels to the
 * element's size. paintBody then maps each dirty pixel back into those maps by turning it about
 * the knob square's centre, samples them bilinearly and blends the result into the PBR maps,
 * weighted by the sampled coverage. panelsReady keeps paint from reading maps that relayout has
 * not sized for the current position.
 */
#include "gui/ui_image_knob.h"

#include "graphics/blend.h"
#include "gui/ui_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace norix {

namespace {

// Bilinear sampling at (u, v) in pixel-area coordinates: the sample point p - 0.5 clamped at 0,
// both cells clamped to the last row and column.
struct Bilinear {
    // (x0, y0) is the upper-left cell and (x1, y1) its right and lower neighbour, all within the
    // image; fx and fy are the weights toward the neighbour.
    int32_t x0, y0, x1, y1;
    float fx, fy;

    // Example with w = 10: u = 3.7 gives sx = 3.2, x0 = 3, x1 = 4, fx = 0.2; u = 9.9 gives sx =
    // 9.4, x0 = 9 and x1 clamped to 9.
    Bilinear(int32_t w, int32_t h, float u, float v)
    {
        const float sx = std::max(0.0f, u - 0.5f), sy = std::max(0.0f, v - 0.5f);
        x0 = std::min(int32_t(sx), w - 1), y0 = std::min(int32_t(sy), h - 1);
        x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        // The fraction comes from sx, not from x0, so at the last column fx can be nonzero, but
        // both cells are then the same and the mix returns that cell.
        fx = sx - float(int32_t(sx)), fy = sy - float(int32_t(sy));
    }
    float mix(float a, float b, float c, float d) const
    {
        // a, b are the upper pair and c, d the lower pair; the four weights sum to 1, so the
        // result stays between the smallest and largest input.
        return (a * (1.0f - fx) + b * fx) * (1.0f - fy) + (c * (1.0f - fx) + d * fx) * fy;
    }
    float sample(const OwnedImage<ColorL16>& m) const
    {
        return mix(m.at(x0, y0).l, m.at(x1, y0).l, m.at(x0, y1).l, m.at(x1, y1).l);
    }
    ColorRGBA8 sample(const OwnedImage<ColorRGBA8>& m) const
    {
        const ColorRGBA8 a = m.at(x0, y0), b = m.at(x1, y0), c = m.at(x0, y1), d = m.at(x1, y1);
        // Each channel is rounded by adding 0.5 before truncation; the weighted mean of bytes
        // cannot leave 0..255.
        auto channel = [&](uint8_t ColorRGBA8::*k) { return uint8_t(mix(a.*k, b.*k, c.*k, d.*k) + 0.5f); };
        return {channel(&ColorRGBA8::r), channel(&ColorRGBA8::g), channel(&ColorRGBA8::b), channel(&ColorRGBA8::a)};
    }
};

} // namespace

UIImageKnob::UIImageKnob(UIContext& context, FloatParameter& parameter, const OwnedImage<ColorRGBA8>& strip)
    : UIKnob(context, parameter), strip_(strip)
{
}

UIImageKnob::UIImageKnob(UIContext& context, IntegerParameter& parameter, const OwnedImage<ColorRGBA8>& strip)
    : UIKnob(context, parameter), strip_(strip)
{
}

// relayout resizes the maps even when it returns early, so the strip checks are repeated here; a
// matching size alone shows only that relayout ran for this position.
bool UIImageKnob::panelsReady() const
{
    const IntRect p = position();
    return strip_.width() >= 5 && strip_.height() > 0 && p.width() > 0 && p.height() > 0 &&
           coverageMap_.width() == p.width() && coverageMap_.height() == p.height();
}

void UIImageKnob::relayout()
{
    const IntRect p = position();
    // Negative extents become 0 so that resize never gets a negative size.
    const int32_t w = std::max(0, p.width()), h = std::max(0, p.height());
    // Panel side: a 500-pixel-wide strip gives 100-pixel panels, and anything narrower than 5
    // gives 0.
    const int32_t s = strip_.width() / 5;
    coverageMap_.resize(w, h), depthMap_.resize(w, h), diffuseMap_.resize(w, h), materialMap_.resize(w, h);
    // Panels are cut from rows 0..s, so the strip must be at least one panel tall.
    if (s == 0 || strip_.height() < s || w == 0 || h == 0)
        return;
    panelScratch_.resize(s, s);
    ImageResizer& resizer = context().ownedBlockRef();
    // Panel i is the s x s square starting at column i * s in the top row; panel 4 is never read.
    auto panel = [&](int32_t i) { return strip_.view().cropped({i * s, 0, (i + 1) * s, s}); };
    // Coverage and depth share panelScratch_, so each resize must finish before the next convert
    // overwrites it.
    auto convert = [&](int32_t i, auto toDepth) {
        const ImageView<const ColorRGBA8> from = panel(i);
        for (int32_t y = 0; y < s; ++y)
            for (int32_t x = 0; x < s; ++x)
                panelScratch_.at(x, y) = ColorL16{toDepth(from.at(x, y))};
    };
    // Scaling by 257 maps red 0..255 onto 0..65535 exactly (255 * 257 = 65535).
    convert(0, [](ColorRGBA8 c) { return uint16_t(c.r * 257); });
    resizer.resize(panelScratch_.view(), coverageMap_.view(), ResizeFilter::defaultRule);
    // Depth is the rounded mean of the three channels on the same scale: white gives 765 * 257 / 3
    // = 65535.
    convert(2, [](ColorRGBA8 c) { return uint16_t(float(c.r + c.g + c.b) * 257.0f / 3.0f + 0.5f); });
    resizer.resize(panelScratch_.view(), depthMap_.view(), ResizeFilter::lanczos3);
    // Diffuse and material are resampled straight from the strip with no conversion.
    resizer.resize(panel(1), diffuseMap_.view(), ResizeFilter::lanczos3);
    resizer.resize(panel(3), materialMap_.view(), ResizeFilter::defaultRule);
}

void UIImageKnob::paintBody(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                            const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects,
                            const PaintColours&, float valueAngle) const
{
    if (!panelsReady())
        return;
    // valueAngle carries the 3 pi / 2 offset, so adding pi / 2 brings theta back to the style
    // angle plus a full turn: a value pointing straight up gives cos 1, sin 0.
    const float theta = valueAngle + std::numbers::pi_v<float> / 2.0f;
    const float co = std::cos(theta), sn = std::sin(theta);
    const Square sq = square();
    const int32_t wm = coverageMap_.width(), hm = coverageMap_.height();
    // Only pixels that exist in all three target maps are touched, so at() stays inside each view.
    const IntRect inside = diffuseMap.bounds().intersected(depthMap.bounds()).intersected(materialMap.bounds());
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = dirty.intersected(inside);
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x) {
                const float dx = float(x) - sq.centreX, dy = float(y) - sq.centreY;
                // Maps the destination pixel back into map coordinates about the map's centre;
                // with theta a whole turn this is just dx + wm / 2, dy + hm / 2.
                const float u = dx * co + dy * sn + float(wm) / 2.0f, v = dy * co - dx * sn + float(hm) / 2.0f;
                // Written as a negated test so that NaN coordinates are skipped too; points within
                // half a pixel of the map's border are skipped.
                if (!(u >= 0.5f && u < float(wm) - 0.5f && v >= 0.5f && v < float(hm) - 0.5f))
                    continue;
                const Bilinear at(wm, hm, u, v);
                const float k = at.sample(coverageMap_);
                // Also skips NaN; zero coverage leaves the pixel untouched.
                if (!(k > 0.0f))
                    continue;
                // Reduces 16-bit coverage to an 8-bit weight: 65535 gives 255, 32768 gives 128.
                const uint32_t a = uint32_t(k / 257.0f + 0.5f);
                if (drawDiffuse)
                    blend8(diffuseMap.at(x, y), at.sample(diffuseMap_), a);
                if (drawMaterial)
                    blend8(materialMap.at(x, y), at.sample(materialMap_), a);
                if (drawDepth) {
                    ColorL16& d = depthMap.at(x, y);
                    const uint32_t value = uint32_t(at.sample(depthMap_) + 0.5f);
                    // Rounded weighted mean with weight a / 255: value 65535 over 0 at a = 128
                    // gives (8388480 + 128) / 255 = 32896; the largest product, 65535 * 255, fits
                    // easily in 32 bits.
                    d.l = uint16_t((value * a + uint32_t(d.l) * (255 - a) + 128) / 255);
                }
            }
    }
}

} // namespace norix
