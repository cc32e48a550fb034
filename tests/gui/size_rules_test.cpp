/*
 * Tests SizeRules for its four kinds: listed scales, a pixel range, a continuous scale and scales
 * listed per axis. A table of worked cases goes through snapToNearestSize and largestSizeNotAbove,
 * which both rewrite the width and height in place. Further checks cover which rule sets count as
 * adjustable. 20000 random rounds check that a snapped size is valid and stays put when snapped
 * again, and that the largest fit stays within the request whenever some allowed size fits.
 * someListedSizeFits serves as a brute-force oracle for the listed kinds.
 */
#include "gui/size_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace norix {
// Lets gtest print a PixelSize when the ASSERT_EQ on two sizes fails.
inline void PrintTo(const PixelSize& s, std::ostream* os)
{
    *os << s.width << " x " << s.height;
}
} // namespace norix

namespace {

using namespace norix;

enum class Ask { snap, largest };

struct SizeCase {
    const char* what;
    SizeRules rules;
    Ask ask;
    PixelSize request;
    PixelSize expected;
};

const SizeRules twoScales = SizeRules::listed(800, 550, {1.0f, 2.0f});
const SizeRules pixelRange = SizeRules::pixelRange(800, 550, 400, 300, 1000, 700);
const SizeRules continuous = SizeRules::continuous(800, 550, 0.5f, 2.0f);
const SizeRules perAxis = SizeRules::listedPerAxis(800, 550, {1.0f, 1.5f, 2.0f}, {0.5f, 1.0f});
// A scale whose exact size ends in one half: 1.5 x 3 = 4.5 rounds up to 5.
const SizeRules halfPixel = SizeRules::listedPerAxis(3, 3, {1.0f, 1.5f}, {1.0f, 1.5f});

TEST(SizeRules, Cases)
{
    // Continuous: 1000 / 800 = 1.25 and 1100 / 550 = 2, the smaller ratio 1.25 wins, and 550 ×
    // 1.25 = 687.5 rounds to 688. Per axis snap: 1300 / 800 = 1.625 is nearest 1.5, giving 1200,
    // and 300 / 550 ≈ 0.55 is nearest 0.5, giving 275. Largest per axis with 1599 x 549: 2.0 gives
    // 1600, one pixel over, so 1.5 is used, and 1.0 gives 550, also over, so 0.5 is used.
    const SizeCase cases[] = {
        {"listed: mean ratio 1.26 is nearer 1.0", twoScales, Ask::snap, {1000, 700}, {800, 550}},
        {"listed: one pixel short of 2.0", twoScales, Ask::largest, {1599, 1100}, {800, 550}},
        {"listed: 2.0 fits exactly", twoScales, Ask::largest, {1600, 1100}, {1600, 1100}},
        {"listed: nothing fits, the first scale", twoScales, Ask::largest, {500, 300}, {800, 550}},
        {"listed: a tie goes to the lowest index", SizeRules::listed(100, 100, {1.0f, 2.0f}), Ask::snap, {150, 150}, {100, 100}},
        {"range: the maximum wins", pixelRange, Ask::snap, {1200, 200}, {1000, 300}},
        {"range: largest clamps the same way", pixelRange, Ask::largest, {1200, 200}, {1000, 300}},
        {"range: min above max gives the max", SizeRules::pixelRange(1, 1, 500, 500, 400, 400), Ask::snap, {450, 450}, {400, 400}},
        {"continuous: the smaller ratio 1.25", continuous, Ask::largest, {1000, 1100}, {1000, 688}},
        {"continuous: clamped to the maximum", continuous, Ask::largest, {5000, 5000}, {1600, 1100}},
        {"continuous: snap clamps to the minimum", continuous, Ask::snap, {100, 100}, {400, 275}},
        {"per axis: nearest on each axis", perAxis, Ask::snap, {1300, 300}, {1200, 275}},
        {"per axis: largest fitting on each axis", perAxis, Ask::largest, {1599, 549}, {1200, 275}},
        {"per axis: nothing fits, the nearest scale", perAxis, Ask::largest, {10, 10}, {800, 275}},
        {"per axis: a scale that rounds one pixel over doesn't fit", halfPixel, Ask::largest, {4, 4}, {3, 3}},
        {"per axis: it does one pixel later", halfPixel, Ask::largest, {5, 5}, {5, 5}},
    };
    for (const SizeCase& c : cases) {
        PixelSize size = c.request;
        if (c.ask == Ask::snap)
            c.rules.snapToNearestSize(size.width, size.height);
        else
            c.rules.largestSizeNotAbove(size.width, size.height);
        EXPECT_EQ(size.width, c.expected.width) << c.what;
        EXPECT_EQ(size.height, c.expected.height) << c.what;
    }
}

TEST(SizeRules, Adjustability)
{
    EXPECT_TRUE(twoScales.isSizeAdjustable());
    // A single scale leaves nothing to choose, and so does a single x scale in the per-axis kind,
    // even with two y scales.
    EXPECT_FALSE(SizeRules::listed(800, 550, {1.0f}).isSizeAdjustable());
    EXPECT_TRUE(pixelRange.isSizeAdjustable());
    EXPECT_TRUE(continuous.isSizeAdjustable());
    EXPECT_TRUE(perAxis.isSizeAdjustable());
    EXPECT_FALSE(SizeRules::listedPerAxis(800, 550, {1.0f}, {1.0f, 2.0f}).isSizeAdjustable());
    SizeRules none = twoScales;
    none.scaleCount = 0; // a count of 0 still uses the first entry
    // Even a request of 5000 gets the first entry's width of 800.
    int32_t w = 5000, h = 5000;
    none.largestSizeNotAbove(w, h);
    EXPECT_EQ(w, 800);
}

// The sizes a rule set allows within a request, as a brute-force oracle for the listed kinds.
bool someListedSizeFits(const SizeRules& rules, PixelSize request)
{
    // Taking at least one entry follows the rule above that a count of 0 still uses the first
    // scale. In the listed kind one scale must fit both axes at once; in the per-axis kind each
    // axis only needs some fitting scale of its own.
    const int nx = std::max(rules.scaleCount, 1);
    const bool perAxis = rules.kind == SizeRuleKind::listedScalesPerAxis;
    bool xFits = false, yFits = false, bothFit = false;
    for (int i = 0; i < nx; ++i) {
        const bool wFits = scaledLength(rules.scales[i], rules.defaultWidth) <= request.width;
        xFits = xFits || wFits;
        bothFit = bothFit || (wFits && scaledLength(rules.scales[i], rules.defaultHeight) <= request.height);
    }
    for (int i = 0; perAxis && i < std::max(rules.scaleCountY, 1); ++i)
        yFits = yFits || scaledLength(rules.scalesY[i], rules.defaultHeight) <= request.height;
    return perAxis ? xFits && yFits : bothFit;
}

TEST(SizeRules, SnappingIsIdempotentAndTheLargestFitIsFound)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> scale(0.3f, 3.0f);
    std::uniform_int_distribution<int32_t> design(50, 1200), length(1, 4000);
    // The round number cycles through the four kinds. Design sizes are 50 to 1200, requests 1 to
    // 4000 on each axis, and random scales 0.3 to 3.0.
    for (int round = 0; round < 20000; ++round) {
        const int32_t dw = design(rng), dh = design(rng);
        SizeRules rules;
        switch (round % 4) {
        case 0: rules = SizeRules::continuous(dw, dh, 0.5f, 2.5f); break;
        case 1: rules = SizeRules::listed(dw, dh, {scale(rng), scale(rng), scale(rng), scale(rng)}); break;
        case 2: rules = SizeRules::pixelRange(dw, dh, 200, 150, 2000, 1500); break;
        default: rules = SizeRules::listedPerAxis(dw, dh, {scale(rng), scale(rng), scale(rng)}, {scale(rng), scale(rng)});
        }
        const PixelSize request{length(rng), length(rng)};

        PixelSize snapped = request;
        rules.snapToNearestSize(snapped.width, snapped.height);
        ASSERT_TRUE(rules.isValidSize(snapped.width, snapped.height)) << "round " << round;
        PixelSize again = snapped;
        rules.snapToNearestSize(again.width, again.height);
        ASSERT_EQ(again, snapped) << "round " << round;

        PixelSize largest = request;
        rules.largestSizeNotAbove(largest.width, largest.height);
        ASSERT_TRUE(rules.isValidSize(largest.width, largest.height)) << "round " << round;
        // The bound on the largest size is checked only when some allowed size fits. Otherwise the
        // table shows the rules fall back to the first or nearest scale, which may exceed the
        // request.
        bool fitExists = false;
        switch (rules.kind) {
        case SizeRuleKind::continuousScale:
            fitExists = scaledLength(rules.minScale, dw) <= request.width && scaledLength(rules.minScale, dh) <= request.height;
            break;
        case SizeRuleKind::pixelRange:
            fitExists = request.width >= rules.minWidth && request.height >= rules.minHeight;
            break;
        default:
            fitExists = someListedSizeFits(rules, request);
        }
        if (fitExists) {
            ASSERT_LE(largest.width, request.width) << "round " << round;
            ASSERT_LE(largest.height, request.height) << "round " << round;
        }
        // A weak maximality check: no listed scale that fits may be strictly larger than the
        // answer on both axes.
        if (rules.kind == SizeRuleKind::listedScales) // nothing fitting is larger on both axes
            for (int i = 0; i < rules.scaleCount; ++i) {
                const int32_t w = scaledLength(rules.scales[i], dw), h = scaledLength(rules.scales[i], dh);
                const bool fits = w <= request.width && h <= request.height;
                ASSERT_FALSE(fits && w > largest.width && h > largest.height) << "round " << round;
            }
    }
}

} // namespace
