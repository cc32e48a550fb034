/*
 * Tests UIGainMap, the compressor curve editor, through a display fixture that routes pointer
 * events, sets parameters and logs the host's gesture calls. The tests cover where handles sit on
 * the curve, which handle a press picks, how clicks, resets and drags edit threshold, ratio and
 * makeup, how feedback records drive the animated trails, and whether the kept static layer draws
 * the same pixels as a fresh map. Parameters change through set, and are read back through value
 * and on. gestureFault checks that host.calls holds balanced begin and end pairs.
 */
#include "editor/gain_map.h"

#include "engine/parameter_list.h"
#include "tests/editor/display_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <array>
#include <functional>
#include <random>
#include <utility>

namespace {

using namespace norix;
using namespace displaytest;
using zarn::GainMapZone;
using zarn::UIGainMap;
namespace param = zarn::param;

// Base classes are built before members, so root, font and client from DisplayFixture exist when
// the map member is created as root's child.
struct GainMapTest : ::testing::Test, DisplayFixture {
    UIGainMap& map = root.makeChild<UIGainMap>(*root.context, font, *client);
    MouseState none;

    // A 256 by 256 map at the origin, so element-local pointer positions equal the map's own pixel
    // coordinates.
    GainMapTest() { map.setPosition({0, 0, 256, 256}); }

    // Pointer positions are element-local; the map sits at the root's corner.
    bool press(float x, float y, PointerButton button = PointerButton::left, bool dbl = false, MouseState s = {})
    {
        // Handle positions are floats, so they are rounded to the nearest pixel before routing.
        return router.pointerPressed(int32_t(std::lround(x)), int32_t(std::lround(y)), button, dbl, s);
    }
    // Every drag reports the same position, 100,100; only the dy argument differs between calls.
    void drag(int32_t dy, MouseState s = {}) { router.pointerMoved(100, 100, 0, dy, s); }
    // Release always uses the left button with no modifiers. A right-button gesture must send its
    // own release.
    void release() { router.pointerReleased(0, 0, PointerButton::left, none); }

    void setCurve(double threshold, double ratio, double makeup)
    {
        set(param::CompThreshold, threshold);
        set(param::CompRatio, ratio);
        set(param::Makeup, makeup);
    }

    // A feed of n bins with levels spread over the map and 6 dB of gain reduction.
    zarn::FeedbackRecord feed(int n, float minHz = 20, float maxHz = 20000)
    {
        zarn::FeedbackRecord r;
        r.binCount = n;
        r.minHz = minHz;
        r.maxHz = maxHz;
        for (int i = 0; i < n; ++i) {
            // Levels rise linearly in dB from -70 at bin 0 to -30 at the last bin, then convert to
            // amplitude with 10^(dB/20). std::max keeps n = 1 from dividing by zero, and n = 0
            // leaves the loop empty. Gain 0.5 is about -6 dB.
            r.compLevel[size_t(i)] = std::pow(10.0f, (-70.0f + 40.0f * float(i) / float(std::max(1, n - 1))) / 20.0f);
            r.compGain[size_t(i)] = 0.5f;
        }
        return r;
    }
    void runTrails(int steps)
    {
        // Each call passes just over one step period, so float rounding cannot make a call fall
        // short of a step.
        for (int i = 0; i < steps; ++i)
            map.stepAnimation(double(map.trailStepSeconds) * 1.0001, 0);
    }
};

TEST_F(GainMapTest, HandlesFollowTheCurveAndSlideDownTheUnityLineAboveTheTop)
{
    // Top = -10 + (0 - -10)/4 + 20 = 12.5 dB. The expected threshold point (-19.9, 0.1) lies on
    // out = in + 20, so it is not at the threshold itself.
    setCurve(-10, 4, 20); // curve top 12.5 dB
    const auto h = map.handlePositions();
    EXPECT_NEAR(h.thresholdX, map.mapX(-19.9f), 1e-3);
    EXPECT_NEAR(h.thresholdY, map.mapY(0.1f), 1e-3);
    EXPECT_NEAR(h.ratioX, map.mapX(-20.0f), 1e-3);
    EXPECT_NEAR(h.ratioY, map.mapY(0.1f), 1e-3);
    EXPECT_NEAR(h.makeupY, map.mapY(-30.0f), 1e-3);

    // Top = -30 + 30/3 = -20 dB. The ratio handle is pinned 12 px inside the right edge, at the
    // height of the top.
    setCurve(-30, 3, 0); // top -20 dB: the ratio handle sits on the right end
    const auto low = map.handlePositions();
    EXPECT_NEAR(low.thresholdX, map.mapX(-30.0f), 1e-3);
    EXPECT_NEAR(low.ratioX, 256 - 12.0f, 1e-3);
    EXPECT_NEAR(low.ratioY, map.mapY(-20.0f), 1e-3);
}

// The third argument of hitTestHandles is true for a right press, which turns a hit on the
// threshold into thresholdAndRatio. press returns true only when some handle was hit.
TEST_F(GainMapTest, PressesPickTheNearestHandleWithTiesToTheEarlierOne)
{
    setCurve(-20, 2, 0);
    const auto h = map.handlePositions();
    struct Case {
        float x, y;
        PointerButton button;
        GainMapZone zone;
    } cases[] = {
        {h.thresholdX, h.thresholdY, PointerButton::left, GainMapZone::threshold},
        {h.thresholdX + 3, h.thresholdY, PointerButton::right, GainMapZone::thresholdAndRatio},
        {h.ratioX, h.ratioY - 2, PointerButton::left, GainMapZone::ratio},
        {h.makeupX + 1, h.makeupY, PointerButton::left, GainMapZone::makeup},
        {200, 220, PointerButton::left, GainMapZone::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.hitTestHandles(c.x, c.y, c.button == PointerButton::right), c.zone) << c.x << "," << c.y;
        EXPECT_EQ(press(c.x, c.y, c.button), c.zone != GainMapZone::none);
        release();
    }
    // Equally near: the threshold wins over the ratio and over the makeup.
    setCurve(-2, 2, 0);
    const auto close = map.handlePositions();
    EXPECT_EQ(map.hitTestHandles((close.thresholdX + close.ratioX) / 2, (close.thresholdY + close.ratioY) / 2, false),
              GainMapZone::threshold);
    // A point 1 px right of both coinciding handles is equally near to each, and threshold is the
    // expected result.
    setCurve(-50, 1, 0); // the threshold handle lies on the makeup handle
    const auto low = map.handlePositions();
    EXPECT_EQ(map.hitTestHandles(low.makeupX + 1, low.makeupY, false), GainMapZone::threshold);
    // "No pointer" reaches no handle at any size.
    map.setPosition({0, 0, 1400, 1400});
    EXPECT_EQ(map.hitTestHandles(UIGainMap::noPointer, UIGainMap::noPointer, false), GainMapZone::none);
}

TEST_F(GainMapTest, AnyClickSwitchesTheCompressorOnButEmptySpaceStartsNoDrag)
{
    set(param::CompEnable, 0);
    // The press returns false because no drag starts, yet the compressor is switched on as one
    // full begin, automate, end sequence.
    EXPECT_FALSE(press(200, 220));
    EXPECT_TRUE(on(param::CompEnable));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 4", "automate 4", "end 4"}));
}

TEST_F(GainMapTest, DoubleClickResetsTheHandleAndTheFollowingDragEditsNothing)
{
    setCurve(-20, 8, 5);
    const auto h = map.handlePositions();
    // A double click on the ratio handle sets the ratio to 1.8 and leaves the view in afterReset.
    EXPECT_TRUE(press(h.ratioX, h.ratioY, PointerButton::left, true));
    EXPECT_DOUBLE_EQ(value(param::CompRatio), 1.8);
    EXPECT_EQ(map.viewZone(), GainMapZone::afterReset);
    // In afterReset the drag that follows changes no parameter, so threshold and makeup keep their
    // values.
    drag(-30);
    release();
    EXPECT_DOUBLE_EQ(value(param::CompThreshold), -20);
    EXPECT_DOUBLE_EQ(value(param::Makeup), 5);

    host.calls.clear();
    // Unlike a single click on empty space, a double click there returns true. It still sends
    // nothing to the host.
    EXPECT_TRUE(press(200, 230, PointerButton::left, true)); // empty space: nothing to reset
    EXPECT_EQ(map.viewZone(), GainMapZone::afterReset);
    release();
    EXPECT_TRUE(host.calls.empty());

    MouseState alt;
    alt.altDown = true;
    // A single press with Alt held on the makeup handle sets makeup to 3.
    EXPECT_TRUE(press(h.makeupX, h.makeupY, PointerButton::left, false, alt));
    EXPECT_DOUBLE_EQ(value(param::Makeup), 3);
    release();
}

TEST_F(GainMapTest, DragsMoveTheirParameterInOneGesture)
{
    setCurve(-20, 2, 5);
    auto h = map.handlePositions();
    press(h.thresholdX, h.thresholdY);
    // Two moves upward within one press must raise the threshold while opening exactly one
    // gesture.
    drag(-10);
    drag(-10);
    release();
    EXPECT_GT(value(param::CompThreshold), -20);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "begin 5"), 1);
    EXPECT_EQ(gestureFault(host.calls), "");

    h = map.handlePositions();
    const double makeupBefore = value(param::Makeup);
    press(h.makeupX, h.makeupY);
    drag(-20); // up raises the makeup
    release();
    // Dragging 20 px up is expected to add 20 * 0.6 * 0.1 = 1.2 dB of makeup.
    EXPECT_NEAR(value(param::Makeup), makeupBefore + 20 * 0.6 * 0.1, 1e-5);
}

TEST_F(GainMapTest, RightDragOnTheThresholdKeepsTheCurveTop)
{
    setCurve(-20, 2, 0);
    // Top = threshold + (0 - threshold) / ratio = -20 + 10 = -10 dB.
    const double top = -20 + 20 / 2.0;
    const auto h = map.handlePositions();
    ASSERT_TRUE(press(h.thresholdX, h.thresholdY, PointerButton::right));
    // Five moves of 7 px down lower the threshold. The ratio must follow so the top stays at -10
    // dB. For example, t = -30 needs r = 1.5, since -30 + 30/1.5 = -10.
    for (int i = 0; i < 5; ++i)
        drag(7);
    // The gesture began with the right button, so it is closed with a right release rather than
    // release().
    router.pointerReleased(0, 0, PointerButton::right, none);
    const double t = value(param::CompThreshold), r = value(param::CompRatio);
    EXPECT_LT(t, -20);
    EXPECT_NEAR(t + (0 - t) / r, top, 1e-3);
    EXPECT_DOUBLE_EQ(value(param::Makeup), 0);
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(GainMapTest, TrailsRestartOnRelayoutAndChangesAndStayEmptyWhileOff)
{
    map.takeFeedback(feed(18));
    runTrails(3);
    EXPECT_EQ(map.shownBinCount(), 18);
    EXPECT_EQ(map.trailFilled(), 3);
    // A new size empties the trail, and filling restarts from the next step.
    map.setPosition({0, 0, 300, 300});
    EXPECT_EQ(map.trailFilled(), 0);
    runTrails(1);
    EXPECT_EQ(map.trailFilled(), 1);

    // A different minimum frequency restarts the step count as well as the trail.
    map.takeFeedback(feed(18, 30, 20000)); // another analysed range
    runTrails(1);
    EXPECT_EQ(map.trailStepCount(), 1);

    set(param::CompEnable, 0);
    // While the compressor is off, steps show no bins and fill no trail.
    runTrails(2);
    EXPECT_EQ(map.shownBinCount(), 0);
    EXPECT_EQ(map.trailFilled(), 0);

    // Below one step period nothing runs or repaints.
    set(param::CompEnable, 1);
    guitest::drain(root.context->rawAreas);
    // Half a step period runs no step and queues no repaint area.
    map.stepAnimation(map.trailStepSeconds * 0.5, 0);
    EXPECT_TRUE(guitest::drain(root.context->rawAreas).empty());
}

TEST_F(GainMapTest, AnEmptyFeedRepaintsOnceThenStaysQuiet)
{
    map.takeFeedback(feed(8));
    runTrails(2);
    map.takeFeedback(feed(0));
    guitest::drain(root.context->rawAreas);
    // The first step after an empty feed repaints to clear the old trails. The next step has
    // nothing to draw and queues no repaint.
    runTrails(1);
    EXPECT_FALSE(guitest::drain(root.context->rawAreas).empty());
    runTrails(1);
    EXPECT_TRUE(guitest::drain(root.context->rawAreas).empty());
}

TEST_F(GainMapTest, APartialRepaintDrawsTheSamePixelsAsAFullOne)
{
    setCurve(-27.3, 3.7, 6.2);
    // A delay of 5 steps, followed by 12 steps, gives trails that are both delayed and visible.
    map.trailDelaySteps = 5;
    map.takeFeedback(feed(40));
    runTrails(12);
    auto warmUp = filledImage(256, 256, {0, 0, 0, 255});
    for (int i = 0; i < 10; ++i) // past the areas that hold the trails back
        map.drawRawLayer(warmUp.view(), std::vector<IntRect>{{0, 0, 256, 256}});
    root.context->hovered = &map; // with a hover frame
    const auto h = map.handlePositions();
    // Hovering over the threshold handle adds a hover frame, so the crop check also covers the
    // frame.
    map.mouseMoved(int32_t(h.thresholdX), int32_t(h.thresholdY), 0, 0, none);
    guitest::expectRawCropInvariant(map);
}

// A textured background, so a stale layer blended over other pixels would show.
OwnedImage<ColorRGBA8> backdrop(int32_t w, int32_t h, int seed)
{
    OwnedImage<ColorRGBA8> image;
    image.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.view().at(x, y) = {uint8_t(x * 7 + seed), uint8_t(y * 5 + 3 * seed), uint8_t((x ^ y) + seed), 255};
    return image;
}

bool samePixels(const OwnedImage<ColorRGBA8>& a, const OwnedImage<ColorRGBA8>& b)
{
    // Sizes are compared first, so the row comparisons never read past the shorter image.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int32_t y = 0; y < a.height(); ++y)
        if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y)))
            return false;
    return true;
}

// The grid and the area under the curve are kept between frames: after a parameter change, a
// resize, a new background or a repaint of part of the map, the picture is a fresh map's.
TEST_F(GainMapTest, TheKeptStaticLayerNeverShowsStale)
{
    // Draws the map over a new backdrop of its own size, covering only the given rectangles.
    const auto picture = [](UIGainMap& m, int seed, const std::vector<IntRect>& rects) {
        const IntRect r = m.position();
        auto image = backdrop(r.width(), r.height(), seed);
        m.drawRawLayer(image.view(), rects);
        return image;
    };
    const auto whole = [](UIGainMap& m) { return std::vector<IntRect>{{0, 0, m.position().width(), m.position().height()}}; };
    // A second map with no kept layer and the same position and grid color serves as the reference
    // picture.
    const auto fresh = [&](int seed) {
        UIGainMap& other = root.makeChild<UIGainMap>(*root.context, font, *client);
        other.setPosition(map.position());
        other.gridColor = map.gridColor;
        return picture(other, seed, whole(other));
    };

    setCurve(-20, 2, 0);
    const auto first = picture(map, 1, whole(map));
    // The second identical draw comes from the kept layer and must match the first.
    EXPECT_TRUE(samePixels(picture(map, 1, whole(map)), first)); // from the cache

    struct Change {
        const char* what;
        std::function<void()> apply;
        int seed;
    };
    // Each change must alter the picture and match a fresh map. The background entry changes only
    // the seed, and the style entry changes a member without any parameter.
    const Change changes[] = {
        {"threshold", [&] { set(param::CompThreshold, -35); }, 1},
        {"ratio", [&] { set(param::CompRatio, 6); }, 1},
        {"makeup", [&] { set(param::Makeup, 9); }, 1},
        {"size", [&] { map.setPosition({0, 0, 300, 200}); }, 1},
        {"background", [] {}, 2},
        {"style", [&] { map.gridColor = {40, 200, 90, 120}; }, 2},
    };
    auto before = picture(map, 1, whole(map));
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        const auto now = picture(map, c.seed, whole(map));
        EXPECT_FALSE(samePixels(now, before));
        EXPECT_TRUE(samePixels(now, fresh(c.seed)));
        // The baseline is redrawn after each change, so the next change is compared with the
        // current state.
        before = picture(map, c.seed, whole(map));
    }

    // Rows kept for part of their width only, then a wider rectangle over another background.
    map.setPosition({0, 0, 256, 256});
    // These two draws leave rows that were kept for only part of their width.
    picture(map, 3, {{20, 30, 90, 120}});
    picture(map, 3, {{60, 100, 200, 140}});
    auto mixed = backdrop(256, 256, 3);
    // One pixel inside the later rectangle differs from the backdrop, so a reused stale row would
    // not match the reference map.
    mixed.view().at(150, 110) = {1, 2, 3, 255};
    auto expected = backdrop(256, 256, 3);
    expected.view().at(150, 110) = {1, 2, 3, 255};
    const std::vector<IntRect> rects{{10, 20, 220, 160}};
    map.drawRawLayer(mixed.view(), rects);
    UIGainMap& other = root.makeChild<UIGainMap>(*root.context, font, *client);
    other.setPosition(map.position());
    other.gridColor = map.gridColor;
    other.drawRawLayer(expected.view(), rects);
    EXPECT_TRUE(samePixels(mixed, expected));
}

TEST_F(GainMapTest, RandomInputNeverLeavesAGestureOpen)
{
    // A fixed seed makes the 2000 rounds repeat exactly, and a failure names its round.
    std::mt19937 random(26);
    setCurve(-20, 2, 3);
    for (int round = 0; round < 2000; ++round) {
        const auto h = map.handlePositions();
        const float targets[][2] = {{h.thresholdX, h.thresholdY}, {h.ratioX, h.ratioY}, {h.makeupX, h.makeupY}, {128, 200}};
        // The fourth target, 128,200, is empty space, so some presses start no drag.
        const auto& t = targets[random() % 4];
        MouseState s;
        s.altDown = random() % 6 == 0;
        s.shiftDown = random() % 5 == 0;
        switch (random() % 6) {
        case 0:
            // Any of the three button values may be used, and one press in five is a double click.
            press(t[0], t[1], PointerButton(random() % 3), random() % 5 == 0, s);
            break;
        case 1: router.pointerReleased(0, 0, PointerButton::left, s); break;
        case 2: router.captureLost(); break;
        default: router.pointerMoved(int32_t(random() % 300), int32_t(random() % 300), 0, int32_t(random() % 21) - 10, s);
        }
        // Checked after every event with the second argument false. The final check after release
        // uses the default.
        ASSERT_EQ(gestureFault(host.calls, false), "") << "round " << round;
    }
    release();
    EXPECT_EQ(gestureFault(host.calls), "");
}

// Renders the map with a feed to $ZARN_DISPLAY_RENDER_DIR/gain_map.png, for looking at.
TEST_F(GainMapTest, RendersAPictureWhenAsked)
{
    // Skipped unless the environment names an output directory.
    const char* dir = std::getenv("ZARN_DISPLAY_RENDER_DIR");
    if (!dir)
        GTEST_SKIP() << "set ZARN_DISPLAY_RENDER_DIR to render";
    // The editor's theme.
    map.gridColor = {3, 5, 5, 255};
    map.plotMargin = 13;
    map.gridLineWidth = 0.4f;
    map.curveLineWidth = 2.5f;
    map.curveColor = map.handleColor = map.hoverFrameColor = {248, 204, 179, 255};
    map.handleRadius = 4.5f;
    map.activeHandleColor = map.dragFrameColor = {242, 251, 130, 255};
    map.disabledColor = {90, 90, 90, 255};
    map.frameInnerHalf = 4;
    map.frameWidth = 1.2f;
    map.fillColorNear = {50, 77, 71, 120};
    map.fillColorFar = {50, 77, 71, 72};
    map.zeroLineFactor = 2.5f;
    map.trailSmoothing = 0.001f;
    map.trailColor = {151, 230, 212};
    map.trailAlphaFull = 60;
    map.trailAlphaBase = 83;
    map.trailStepSeconds = 0.0016f;
    map.trailHeadWidth = 0.35f;
    map.trailTailWidth = 0;
    map.trailDelaySteps = 180;
    const int size = 512;
    map.setPosition({0, 0, size, size});
    setCurve(-28, 3.2, 6);
    // Bins move about; each one's gain follows a detector that lags and is linked across bands,
    // so the points scatter around the static curve as they do with music.
    std::mt19937 random(5);
    std::normal_distribution<float> wobble(0.0f, 1.0f);
    std::array<float, 48> level{}, detector{};
    for (int i = 0; i < 48; ++i)
        level[size_t(i)] = detector[size_t(i)] = -64.0f + 36.0f * float(i) / 47.0f;
    for (int frame = 0; frame < 60; ++frame) {
        zarn::FeedbackRecord r = feed(48);
        for (size_t i = 0; i < 48; ++i) {
            // A random walk with 5 dB steps, held between -75 and -20 dB.
            level[i] = std::clamp(level[i] + 5.0f * wobble(random), -75.0f, -20.0f);
            // The detector mixes 70 percent of its old value with 30 percent of the level and adds
            // noise, so it lags the level.
            detector[i] = 0.7f * detector[i] + 0.3f * level[i] + 3.0f * wobble(random);
            const float over = std::max(0.0f, detector[i] + 29.1f + 28.0f);
            r.compLevel[i] = std::pow(10.0f, level[i] / 20.0f);
            // Gain in dB is -over * (1 - 1/3.2) + 6, with 3.2 and 6 matching the ratio and makeup
            // set above. For example, over = 10 gives -0.875 dB.
            r.compGain[i] = std::pow(10.0f, (-over * (1 - 1 / 3.2f) + 6) / 20.0f);
        }
        map.takeFeedback(r);
        // 60 frames of 10 steps of 0.0025 s make 1.5 s. At 0.0016 s per step that is about 937
        // trail steps, past the delay of 180.
        for (int k = 0; k < 10; ++k)
            map.stepAnimation(0.0025, 0);
    }
    root.context->hovered = &map;
    map.mouseMoved(int32_t(map.handlePositions().ratioX), int32_t(map.handlePositions().ratioY), 0, 0, none);
    EXPECT_GE(map.trailStepCount(), map.trailDelaySteps);
    EXPECT_EQ(map.trailFilled(), UIGainMap::trailLength);
    OwnedImage<ColorRGBA8> image = filledImage(size, size, {23, 30, 29, 255});
    // Drawn repeatedly, as in the partial-repaint test, before the image is written.
    for (int i = 0; i < 11; ++i)
        map.drawRawLayer(image.view(), std::vector<IntRect>{{0, 0, size, size}});
    EXPECT_TRUE(writePng(std::string(dir) + "/gain_map.png", image.view()));
}

} // namespace
