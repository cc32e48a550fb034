/*
 * Implements the four size-rule kinds: the factories fill a SizeRules through designOf, and each
 * query switches on kind and turns scales into pixels with scaledLength. Listed kinds read their
 * arrays through usedScales, so any stored count yields between one and twelve entries. Validity
 * is tested by recomputing pixel lengths from scales rather than by dividing, so an accepted size
 * always equals what scaledLength produces for some allowed scale.
 */
#include "gui/size_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace norix {

int32_t scaledLength(float scale, int32_t designLength)
{
    // Example: scale 1.5 on a design length of 333 gives 499.5 + 0.5 = 500.
    return int32_t(scale * float(designLength) + 0.5f);
}

namespace {

[[noreturn]] void unknownKind()
{
    std::abort(); // the rules are compiled in: another kind is a programming error
}

std::span<const float> usedScales(const float (&scales)[SizeRules::maxScales], int32_t count)
{
    // A zero or negative count gives the first entry only; unused entries stay at 0 from the
    // member initializers.
    return {scales, size_t(std::clamp(count, 1, SizeRules::maxScales))};
}

void copyScales(float (&to)[SizeRules::maxScales], int32_t& count, std::initializer_list<float> from)
{
    // Scales beyond the twelfth are dropped.
    count = int32_t(std::min<size_t>(from.size(), SizeRules::maxScales));
    std::copy_n(from.begin(), count, to);
}

float ratio(int32_t length, int32_t designLength)
{
    return float(length) / float(designLength);
}

// Index of the scale with the smallest |scale - target|; the first on ties.
size_t nearestScale(std::span<const float> scales, float target)
{
    size_t best = 0;
    for (size_t i = 1; i < scales.size(); ++i)
        if (std::fabs(scales[i] - target) < std::fabs(scales[best] - target))
            best = i;
    return best;
}

bool isListedLength(std::span<const float> scales, int32_t length, int32_t designLength)
{
    // A length is listed only when some scale reproduces it exactly in pixels.
    return std::any_of(scales.begin(), scales.end(),
                       [&](float s) { return scaledLength(s, designLength) == length; });
}

// Per axis: the fitting scale nearest below target, else the nearest scale.
float largestFittingScale(std::span<const float> scales, int32_t length, int32_t designLength)
{
    // Example: design 200 and length 300 give target 1.5025. Scale 1.5 gives 300 and fits, while
    // 1.505 gives trunc(301.5) = 301 and is skipped by the pixel check.
    const float target = (float(length) + 0.5f) / float(designLength);
    int best = -1;
    for (size_t i = 0; i < scales.size(); ++i) {
        // Checked on the pixel size too: a scale right at target may still round one pixel over.
        if (scales[i] > target || scaledLength(scales[i], designLength) > length)
            continue;
        // Among scales not above target, the smallest distance belongs to the largest scale; a
        // later equal scale does not replace the earlier one.
        if (best < 0 || target - scales[i] < target - scales[size_t(best)])
            best = int(i);
    }
    // With no fitting scale, every scale gives more pixels than length, so the fallback result
    // exceeds length.
    return scales[best >= 0 ? size_t(best) : nearestScale(scales, target)];
}

SizeRules designOf(SizeRuleKind kind, int32_t width, int32_t height)
{
    SizeRules rules;
    rules.kind = kind;
    rules.defaultWidth = width;
    rules.defaultHeight = height;
    return rules;
}

} // namespace

SizeRules SizeRules::continuous(int32_t width, int32_t height, float minScale, float maxScale)
{
    SizeRules rules = designOf(SizeRuleKind::continuousScale, width, height);
    rules.minScale = minScale;
    rules.maxScale = maxScale;
    return rules;
}

SizeRules SizeRules::listed(int32_t width, int32_t height, std::initializer_list<float> scales)
{
    SizeRules rules = designOf(SizeRuleKind::listedScales, width, height);
    copyScales(rules.scales, rules.scaleCount, scales);
    return rules;
}

SizeRules SizeRules::pixelRange(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight,
                                int32_t maxWidth, int32_t maxHeight)
{
    SizeRules rules = designOf(SizeRuleKind::pixelRange, width, height);
    rules.minWidth = minWidth;
    rules.minHeight = minHeight;
    rules.maxWidth = maxWidth;
    rules.maxHeight = maxHeight;
    return rules;
}

SizeRules SizeRules::listedPerAxis(int32_t width, int32_t height, std::initializer_list<float> scalesX,
                                   std::initializer_list<float> scalesY)
{
    SizeRules rules = designOf(SizeRuleKind::listedScalesPerAxis, width, height);
    copyScales(rules.scales, rules.scaleCount, scalesX);
    copyScales(rules.scalesY, rules.scaleCountY, scalesY);
    return rules;
}

bool SizeRules::isSizeAdjustable() const
{
    switch (kind) {
    case SizeRuleKind::continuousScale:
    case SizeRuleKind::pixelRange:
        return true;
    case SizeRuleKind::listedScales:
        // Adjustable only when there is more than one scale to choose from.
        return scaleCount > 1;
    case SizeRuleKind::listedScalesPerAxis:
        // Per-axis rules count as adjustable only when both lists hold at least two scales.
        return scaleCount >= 2 && scaleCountY > 1;
    }
    // Reached only for a kind value outside the enum.
    unknownKind();
}

bool SizeRules::isValidSize(int32_t width, int32_t height) const
{
    switch (kind) {
    case SizeRuleKind::continuousScale: {
        // Scales that round to width and to height lie in two half-open intervals; try their
        // common part's ends and middle, limited to the allowed range.
        const float low = std::max((float(width) - 0.5f) / float(defaultWidth), (float(height) - 0.5f) / float(defaultHeight));
        // Example: design 400x300 and size 600x450 give low = max(1.49875, 1.49833) and high =
        // min(1.50125, 1.50167). Low and the middle 1.5 both round to 600x450; high itself rounds
        // to 601, since the interval is half-open. When low > high, no candidate matches both axes
        // after clamping.
        const float high = std::min((float(width) + 0.5f) / float(defaultWidth), (float(height) + 0.5f) / float(defaultHeight));
        for (float s : {low, high, (low + high) * 0.5f}) {
            s = std::min(std::max(s, minScale), maxScale);
            if (scaledLength(s, defaultWidth) == width && scaledLength(s, defaultHeight) == height)
                return true;
        }
        return false;
    }
    case SizeRuleKind::listedScales: {
        const auto list = usedScales(scales, scaleCount);
        return std::any_of(list.begin(), list.end(), [&](float s) {
            return scaledLength(s, defaultWidth) == width && scaledLength(s, defaultHeight) == height;
        });
    }
    case SizeRuleKind::pixelRange:
        // Valid exactly when clamping leaves the size unchanged.
        return width == std::min(std::max(width, minWidth), maxWidth) &&
               height == std::min(std::max(height, minHeight), maxHeight);
    case SizeRuleKind::listedScalesPerAxis:
        return isListedLength(usedScales(scales, scaleCount), width, defaultWidth) &&
               isListedLength(usedScales(scalesY, scaleCountY), height, defaultHeight);
    }
    unknownKind();
}

void SizeRules::snapToNearestSize(int32_t& width, int32_t& height) const
{
    // Pixel ranges skip the test because clamping already returns a valid size unchanged.
    if (kind != SizeRuleKind::pixelRange && isValidSize(width, height))
        return;
    // Example: design 400x300 and size 500x450 give ratios 1.25 and 1.5, mean 1.375. Clamped to
    // [1, 2], this yields 550x413.
    const float meanRatio = (ratio(width, defaultWidth) + ratio(height, defaultHeight)) * 0.5f;
    float sx = 1.0f, sy = 1.0f;
    switch (kind) {
    case SizeRuleKind::continuousScale:
        sx = sy = std::min(std::max(meanRatio, minScale), maxScale);
        break;
    case SizeRuleKind::listedScales: {
        const auto list = usedScales(scales, scaleCount);
        sx = sy = list[nearestScale(list, meanRatio)];
        break;
    }
    case SizeRuleKind::pixelRange:
        width = std::min(std::max(width, minWidth), maxWidth);
        height = std::min(std::max(height, minHeight), maxHeight);
        return;
    case SizeRuleKind::listedScalesPerAxis: {
        const auto listX = usedScales(scales, scaleCount);
        const auto listY = usedScales(scalesY, scaleCountY);
        sx = listX[nearestScale(listX, ratio(width, defaultWidth))];
        sy = listY[nearestScale(listY, ratio(height, defaultHeight))];
        break;
    }
    default:
        unknownKind();
    }
    width = scaledLength(sx, defaultWidth);
    height = scaledLength(sy, defaultHeight);
}

void SizeRules::largestSizeNotAbove(int32_t& width, int32_t& height) const
{
    float sx = 1.0f, sy = 1.0f;
    switch (kind) {
    case SizeRuleKind::continuousScale:
        // The smaller ratio keeps both axes within the size unless minScale raises it: 500x450 on
        // a 400x300 design gives 1.25, so 500x375.
        sx = sy = std::min(std::max(std::min(ratio(width, defaultWidth), ratio(height, defaultHeight)), minScale), maxScale);
        break;
    case SizeRuleKind::listedScales: {
        const auto list = usedScales(scales, scaleCount);
        // -1 means no scale has fit yet; sx starts at the first scale so that it is the result
        // when none fits.
        int64_t bestLeftover = -1;
        sx = list[0];
        for (float s : list) {
            const int32_t w = scaledLength(s, defaultWidth);
            const int32_t h = scaledLength(s, defaultHeight);
            // Summed in 64 bits so the two differences cannot overflow; the strict comparison
            // below keeps the first of equal leftovers.
            const int64_t leftover = int64_t(width - w) + (height - h);
            if (w <= width && h <= height && (bestLeftover < 0 || leftover < bestLeftover)) {
                bestLeftover = leftover;
                sx = s;
            }
        }
        sy = sx;
        break;
    }
    case SizeRuleKind::pixelRange:
        width = std::min(std::max(width, minWidth), maxWidth);
        height = std::min(std::max(height, minHeight), maxHeight);
        return;
    case SizeRuleKind::listedScalesPerAxis:
        // Each axis is chosen on its own, so the result may have different scales on x and y.
        sx = largestFittingScale(usedScales(scales, scaleCount), width, defaultWidth);
        sy = largestFittingScale(usedScales(scalesY, scaleCountY), height, defaultHeight);
        break;
    default:
        unknownKind();
    }
    width = scaledLength(sx, defaultWidth);
    height = scaledLength(sy, defaultHeight);
}

} // namespace norix
