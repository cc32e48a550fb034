#pragma once
// UIBargraph: a level meter on the PBR layer: barCount vertical bars of LED segments, one row per
// LED colour (top row first). Levels arrive from any thread, the audio thread included, mapped
// from [minValue, maxValue] into [0, 1]; the meter repaints at the next animation step.
//
// Geometry (W x H): margin m = 0.06 W on both axes, bar pitch bw = (W - 2m) / barCount, row pitch
// lh = (H - 2m) / rows; segment (i, j) spans 70 % of bw and 80 % of lh, centred in its cell. Row j
// stands for t = 1 - j / (rows - 1) (one row: t = 0); with level v and lo = v - 1 / rows it is dark
// (d = 1) for t >= v, lit (d = 0) for t <= lo and smoothstep in between; emission
// e = trunc((1 - d) 160 + 0.5), colour channels (c (255 + e) + 255) / 510, material (0, 128, 255, 255),
// depth 16000.
//
// Threads: pushLevels [any thread, lock-free]: each level is an atomic store, then the `changed`
// flag; levelAt [any thread, lock-free]; stepAnimation [UI thread]; drawing [pool worker].
#include "gui/ui_element.h"

#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace norix {

class UIBargraph : public UIElement {
public:
    // [UI thread] Levels start at 0. A range with maxValue == minValue maps values at or above it
    // to 1 and the rest to 0.
    UIBargraph(UIContext& context, int32_t barCount, std::vector<ColorRGBA8> ledColors, float minValue,
               float maxValue);

    int32_t barCount() const { return barCount_; }
    const std::vector<ColorRGBA8>& ledColors() const { return ledColors_; }

    // [any thread, lock-free; never waits] One value per bar; extra values are ignored, NaN maps to 0.
    void pushLevels(std::span<const float> values);
    // [any thread, lock-free] 0 for an index out of range.
    float levelAt(int32_t index) const;

    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

private:
    void paintSegments(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                       const ImageView<ColorRGBA8>& material, const IntRect& area) const;

    std::vector<ColorRGBA8> ledColors_;
    int32_t barCount_;
    std::unique_ptr<std::atomic<float>[]> levels_;
    float minValue_, maxValue_;
    std::atomic<bool> changed_{false};
};

} // namespace norix
