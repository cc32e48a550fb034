/*
 * Builds three 256-entry byte tables from grading parameters and maps the red, green and blue
 * bytes of the raw layer's dirty pixels through them. Every setter ends in buildGradingTables,
 * which rewrites all 768 entries and then invalidates the whole element so that the next frame
 * regrades everything. drawRawLayer only reads the tables.
 */
#include "gui/color_correction.h"

#include <algorithm>
#include <cmath>

namespace norix {

namespace {

void buildTable(uint8_t* table, float lift, float gamma, float gain, float contrast)
{
    const float exponent = 1.0f / gamma;
    for (int i = 0; i < 256; ++i) {
        const float t = float(i) / 255.0f;
        // For example, lift 0.1 and gain 1 map entry 0 to 0.1 and entry 255 to 1: lift raises the
        // black end and leaves white in place.
        const float u = ((1.0f - t) * lift + t) * gain;
        // For example, gamma 2 maps u = 0.25 to 0.25^0.5 = 0.5.
        const float v = std::clamp(float(std::pow(double(std::clamp(u, 0.0f, 1.0f)), double(exponent))), 0.0f, 1.0f);
        const float s = v * v * (3.0f - 2.0f * v);
        // Contrast 0 keeps v, and contrast 1 gives the full smoothstep. For example, v = 0.25
        // gives s = 0.15625.
        const float w = v * (1.0f - contrast) + s * contrast;
        // Grading values outside the ranges in use would leave the byte range: limit them.
        table[i] = uint8_t(std::clamp(int32_t(w * 255.0f + 0.5f), 0, 255));
    }
}

} // namespace

UIColorCorrection::UIColorCorrection(UIContext& context) : UIElement(context, ElementFlags::rawLayer)
{
    // Entry i of each 256-byte table is i, so a fresh element leaves every channel unchanged.
    for (int i = 0; i < 768; ++i)
        tables_[size_t(i)] = uint8_t(i & 255);
}

bool UIColorCorrection::hitTest(int32_t, int32_t)
{
    // A false hit test lets clicks pass to whatever lies beneath.
    return false;
}

bool UIColorCorrection::prepareBandedDraw(DrawLayer layer)
{
    // Only the raw layer takes part in banded drawing.
    return layer == DrawLayer::raw;
}

void UIColorCorrection::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const uint8_t* red = redTable();
    const uint8_t* green = greenTable();
    const uint8_t* blue = blueTable();
    // A whole pixel is read and written as one word: byte stores into the row could alias the
    // tables and would make the compiler reload them for every channel.
    // The bounds are copied too: the stores could alias the rectangles.
    for (const IntRect& r : dirtyRects) {
        const int32_t minX = r.minX, maxX = r.maxX;
        for (int32_t y = r.minY; y < r.maxY; ++y) {
            ColorRGBA8* row = rawMap.row(y);
            for (int32_t x = minX; x < maxX; ++x) {
                const ColorRGBA8 p = row[x];
                // Alpha is copied through unchanged.
                row[x] = ColorRGBA8{red[p.r], green[p.g], blue[p.b], p.a};
            }
        }
    }
}

void UIColorCorrection::setUniformGrading(float lift, float gamma, float gain, float contrast)
{
    // One parameter set is repeated for all three channels.
    buildGradingTables(lift, gamma, gain, contrast, lift, gamma, gain, contrast, lift, gamma, gain, contrast);
}

void UIColorCorrection::setPartialGrading(float liftR, float gammaR, float gainR, float liftG, float gammaG,
                                          float gainG, float liftB, float gammaB, float gainB)
{
    // Contrast 0 leaves out the smoothstep for every channel.
    buildGradingTables(liftR, gammaR, gainR, 0, liftG, gammaG, gainG, 0, liftB, gammaB, gainB, 0);
}

void UIColorCorrection::buildGradingTables(float liftR, float gammaR, float gainR, float contrastR, float liftG,
                                           float gammaG, float gainG, float contrastG, float liftB, float gammaB,
                                           float gainB, float contrastB)
{
    buildTable(tables_.data(), liftR, gammaR, gainR, contrastR);
    buildTable(tables_.data() + 256, liftG, gammaG, gainG, contrastG);
    buildTable(tables_.data() + 512, liftB, gammaB, gainB, contrastB);
    // The tables are rewritten before the invalidation, so the repaint it triggers reads the new
    // values.
    invalidateAll(DrawLayer::own);
}

void UIColorCorrection::setGradingMatrix(const GradingMatrix& m)
{
    // The matrix is read row by row (red, green, blue), each row as lift, gamma, gain and
    // contrast.
    buildGradingTables(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
}

} // namespace norix
