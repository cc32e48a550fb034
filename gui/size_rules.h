#pragma once
// SizeRules: which editor sizes are valid, and the three questions asked of them.
//
// Kinds:
//   continuousScale (0)     any scale in [minScale, maxScale], the same on both axes
//   listedScales (1)        one of `scales`, the same on both axes
//   pixelRange (2)          any width in [minWidth, maxWidth], any height in [minHeight, maxHeight]
//   listedScalesPerAxis (3) a width scale from `scales` and, independently, a height scale from `scalesY`
// The size of scale s on an axis of design length d is trunc(s * d + 0.5) in single precision.
//
// snapToNearestSize: a size that is already valid stays as it is (so snapping is idempotent);
//   otherwise kind 0 clamps the mean of the two axis ratios, kind 1 takes the scale nearest that
//   mean, kind 2 clamps each axis (the maximum wins over the minimum), kind 3 takes the nearest
//   scale per axis. Ties go to the lowest index.
// largestSizeNotAbove: the largest valid size that fits; kind 0 clamps the smaller axis ratio;
//   kind 1 takes the fitting scale with the least leftover width + height (the first scale when
//   none fits); kind 2 clamps; kind 3 takes per axis the largest fitting scale (the nearest scale
//   when none fits).
// A count of 0 uses the first entry; counts above 12 use 12. The layout is fixed: 35 words.
// Threads: plain values; any thread.
#include <cstdint>
#include <initializer_list>

namespace norix {

enum class SizeRuleKind : int32_t {
    continuousScale = 0,
    listedScales = 1,
    pixelRange = 2,
    listedScalesPerAxis = 3,
};

struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct SizeRules {
    static constexpr int maxScales = 12;

    SizeRuleKind kind = SizeRuleKind::listedScales;
    int32_t defaultWidth = 0;
    int32_t defaultHeight = 0;
    int32_t scaleCount = 0;
    float scales[maxScales] = {};
    int32_t scaleCountY = 0;
    float scalesY[maxScales] = {};
    float minScale = 1.0f;
    float maxScale = 1.0f;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;

    static SizeRules continuous(int32_t width, int32_t height, float minScale, float maxScale);
    static SizeRules listed(int32_t width, int32_t height, std::initializer_list<float> scales);
    static SizeRules pixelRange(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight,
                                int32_t maxWidth, int32_t maxHeight);
    static SizeRules listedPerAxis(int32_t width, int32_t height, std::initializer_list<float> scalesX,
                                   std::initializer_list<float> scalesY);

    PixelSize defaultSize() const { return {defaultWidth, defaultHeight}; }
    bool isSizeAdjustable() const;
    void snapToNearestSize(int32_t& width, int32_t& height) const;
    void largestSizeNotAbove(int32_t& width, int32_t& height) const;
    // True when (width, height) is one of the valid sizes.
    bool isValidSize(int32_t width, int32_t height) const;
};

static_assert(sizeof(SizeRules) == 35 * 4);

// trunc(scale * designLength + 0.5) in single precision.
int32_t scaledLength(float scale, int32_t designLength);

} // namespace norix
