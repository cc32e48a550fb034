#pragma once
// UIColorCorrection: grades the finished picture. A Raw-layer element stretched over the whole
// editor above every other Raw element; when drawn it passes the red, green and blue bytes of
// every pixel of its dirty rectangles through three 256-entry tables (alpha untouched). It never
// takes input: its hit test is always false, so clicks reach the widgets beneath.
//
// Table of one channel from (lift, gamma, gain, contrast), single precision unless said:
//   1. t = i / 255
//   2. u = ((1 - t) * lift + t) * gain                 lift sets black, gain scales the ramp
//   3. v = clamp(u, 0, 1) ^ (1 / gamma), the power in double precision, clamped to [0, 1] again
//   4. s = v^2 * (3 - 2v)                               smoothstep
//   5. w = v * (1 - contrast) + s * contrast
//   6. entry = trunc(w * 255 + 0.5), limited to 0..255
// Lift 0, gamma 1, gain 1, contrast 0 is the identity (a fresh element changes nothing).
//
// Threads: the setters [UI thread] (not during a frame); drawRawLayer [pool worker], several
// workers reading the tables at once.
#include "gui/ui_element.h"

#include <array>
#include <cstdint>

namespace norix {

// Three rows (red, green, blue) of (lift, gamma, gain, contrast).
using GradingMatrix = std::array<float, 12>;

class UIColorCorrection : public UIElement {
public:
    explicit UIColorCorrection(UIContext& context);

    bool hitTest(int32_t x, int32_t y) override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;
    bool prepareBandedDraw(DrawLayer layer) override;

    // Each rebuilds the tables, then repaints the whole element.
    virtual void setUniformGrading(float lift, float gamma, float gain, float contrast);
    virtual void setPartialGrading(float liftR, float gammaR, float gainR, float liftG, float gammaG, float gainG,
                                   float liftB, float gammaB, float gainB);
    virtual void buildGradingTables(float liftR, float gammaR, float gainR, float contrastR, float liftG,
                                    float gammaG, float gainG, float contrastG, float liftB, float gammaB,
                                    float gainB, float contrastB);
    virtual void setGradingMatrix(const GradingMatrix& matrix);

    const uint8_t* redTable() const { return tables_.data(); }
    const uint8_t* greenTable() const { return tables_.data() + 256; }
    const uint8_t* blueTable() const { return tables_.data() + 512; }

private:
    // The three tables back to back, in one aligned block that stays in cache while a worker walks.
    alignas(32) std::array<uint8_t, 768> tables_;
};

} // namespace norix
