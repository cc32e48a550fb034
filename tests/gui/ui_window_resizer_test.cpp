/*
 * Drives a UIWindowResizer through a fake root and a RecordingWindow by feeding presses, moves and
 * releases to the router. It then checks which client sizes the grip asks the window for, how its
 * colour follows hover, drag and refusal, and how it draws. The fixture tracks the pointer
 * position itself, so each move passes both the absolute point and the delta. RecordingWindow only
 * records requests, so a test tells the grip that a size was made by writing tree.root.windowSize.
 * snapped() takes expected sizes from the context's own snapping rather than from hand-written
 * numbers.
 */
#include "gui/ui_window_resizer.h"

#include "tests/gui/widget_fixture.h"

#include <functional>

namespace {

using namespace norix;
using namespace guitest;

// A window whose resizes are recorded; the test decides when a size is "made" (sizeChanged).
class RecordingWindow final : public IWindow {
public:
    bool succeeds = true;
    std::vector<PixelSize> requests;
    std::function<void()> duringResize; // runs inside resizeClientArea, before it returns
    // depth counts the calls currently inside resizeClientArea and deepest keeps its maximum, so a
    // call nested through duringResize shows up as deepest above 1.
    int depth = 0, deepest = 0;

    void pumpOneMessage() override {}
    bool windowClosed() override { return false; }
    int64_t clockMilliseconds() override { return 0; }
    void* nativeHandle() override { return nullptr; }
    // The request is recorded before the hook runs, so a request made from inside duringResize
    // lands after the outer one. The returned flag only says whether the resize was accepted; it
    // never touches tree.root.windowSize.
    bool resizeClientArea(int32_t width, int32_t height, bool) override
    {
        requests.push_back({width, height});
        deepest = std::max(deepest, ++depth);
        if (duringResize)
            duringResize();
        --depth;
        return succeeds;
    }
};

struct ResizerFixture : ::testing::Test {
    // Subclasses such as FixedSizeResizer pass their own rules here, and a test may also replace
    // tree.root.rules before its first press.
    explicit ResizerFixture(SizeRules rules = SizeRules::continuous(800, 550, 0.5f, 2.0f)) { tree.root.rules = rules; }
    void SetUp() override
    {
        tree.root.window = &window;
        // The grip fills the 26 x 26 bottom-right corner of the 800 x 550 window (800 - 774 = 26),
        // so press() at (790, 540) lands on it.
        grip.setPosition({774, 524, 800, 550});
    }
    void press() { tree.router.pointerPressed(790, 540, PointerButton::left, false, {.leftDown = true}); }
    void move(int32_t dx, int32_t dy)
    {
        // x and y start at the press point and accumulate deltas, so tests only give relative
        // motion.
        x += dx, y += dy;
        tree.router.pointerMoved(x, y, dx, dy, {.leftDown = true});
    }
    void release() { tree.router.pointerReleased(x, y, PointerButton::left, {}); }
    PixelSize snapped(int32_t w, int32_t h)
    {
        tree.context().snapToValidSize(w, h);
        return {w, h};
    }

    RecordingWindow window;
    WidgetTree tree;
    // Declared after window and tree, because it is created as a child of tree's root.
    UIWindowResizer& grip = tree.root.makeChild<UIWindowResizer>(tree.context());
    int32_t x = 790, y = 540;
};

TEST_F(ResizerFixture, FollowsThePointerAndReturnsToTheStartSize)
{
    press();
    move(30, 20);
    // The expected request is the context's snapping of 800 + 30 by 550 + 20. The assert makes
    // sure this move is not swallowed by snapping back to the start size.
    const PixelSize bigger = snapped(830, 570);
    ASSERT_NE(bigger, (PixelSize{800, 550}));
    EXPECT_EQ(window.requests, std::vector<PixelSize>{bigger});
    // Without this, the window still counts as 800 x 550, and the move back would ask for nothing,
    // as the next test shows.
    tree.root.windowSize = bigger; // the window made it
    move(-30, -20);
    EXPECT_EQ(window.requests, (std::vector<PixelSize>{bigger, {800, 550}}));
    release();
}

TEST_F(ResizerFixture, AnUnchangedSizeIsNotRequestedNorRepainted)
{
    tree.root.rules = SizeRules::listed(800, 550, {1.0f, 1.25f});
    // Hovering first and draining both invalidation lists after the press leaves only what the
    // drag itself queues to be counted.
    tree.router.pointerMoved(x, y, 0, 0, {}); // already hovered
    press();
    tree.pbrInvalidations();
    tree.rawInvalidations();
    // With only the listed sizes 1.0 and 1.25, a 3 x 2 move snaps back to 800 x 550, the window's
    // current size.
    move(3, 2);
    EXPECT_TRUE(window.requests.empty());
    EXPECT_EQ(tree.rawInvalidations(), 0u);
    release();
}

TEST_F(ResizerFixture, AnAcceptedSizeIsNotAskedForAgainUntilMade)
{
    tree.root.rules = SizeRules::listed(800, 550, {1.0f, 1.25f});
    press();
    // The pointer lands nearest the larger listed size, which is expected as snapped(1000, 688).
    // The five small moves below must not request it again.
    move(200, 130);
    for (int i = 0; i < 5; ++i)
        move(2, 1); // still nearest 1.25 while the window hasn't grown yet
    EXPECT_EQ(window.requests, std::vector<PixelSize>{snapped(1000, 688)});
    move(-200, -135);
    EXPECT_EQ(window.requests.size(), 1u) << "back at the window's own size: nothing to ask";
    move(200, 135);
    EXPECT_EQ(window.requests.size(), 1u) << "the accepted size is still on its way";
    // A move back to 800 x 550 becomes a new request only once the window reports the accepted
    // size.
    tree.root.windowSize = snapped(1000, 688);
    move(-200, -135);
    EXPECT_EQ(window.requests, (std::vector<PixelSize>{snapped(1000, 688), {800, 550}}));
    release();
}

TEST_F(ResizerFixture, RefusedResizeHighlightsForItsDurationOfTicks)
{
    // Every resize is refused, so the first move turns the grip to refusedColor and starts its
    // countdown.
    window.succeeds = false;
    press();
    move(30, 20);
    EXPECT_EQ(grip.currentColor(), grip.refusedColor);
    int ticks = 0;
    // The 1000-tick cap keeps a countdown that never reaches zero from hanging the test.
    while (grip.refusedCountdown() > 0.0f && ticks < 1000) {
        tree.rawInvalidations();
        grip.stepAnimation(0.015, 0);
        EXPECT_EQ(tree.rawInvalidations(), 1u) << "repainted on every tick of the countdown";
        ++ticks;
    }
    // At 0.015 s per tick, about 80 ticks span the expected 1.2 s, within one tick.
    EXPECT_NEAR(ticks * 0.015, 1.2, 0.016);
    // After the countdown, the still-held drag shows draggedColor. Release, hover and leaving the
    // window then step back through hoveredColor to idleColor.
    EXPECT_EQ(grip.currentColor(), grip.draggedColor);
    release();
    tree.router.pointerMoved(790, 540, 0, 0, {});
    EXPECT_EQ(grip.currentColor(), grip.hoveredColor);
    tree.router.pointerLeftWindow();
    EXPECT_EQ(grip.currentColor(), grip.idleColor);
}

TEST_F(ResizerFixture, ResizeThatReentersTheDragIsNotNested)
{
    int reentries = 0;
    // Moves the pointer 10 to the right from inside the first three resizes only, so the recursion
    // is bounded even if the grip did nest.
    window.duringResize = [&] {
        if (reentries++ < 3)
            move(10, 0); // the window reports pointer motion while it resizes
    };
    press();
    move(30, 20);
    // A deepest value of 1 means no resize was started while another one was still running.
    EXPECT_EQ(window.deepest, 1);
    ASSERT_FALSE(window.requests.empty());
    // 30 + 3 x 10 = 60 to the right gives 860, and 20 down gives 570, so the last request must
    // carry the whole motion.
    EXPECT_EQ(window.requests.back(), snapped(860, 570)) << "the newest movement is asked for last";
    release();
}

struct FixedSizeResizer : ResizerFixture {
    // A single listed size leaves the window nothing to be resized to.
    FixedSizeResizer() : ResizerFixture(SizeRules::listed(800, 550, {1.0f})) {}
};

TEST_F(FixedSizeResizer, ClicksFallThroughWhenTheEditorCannotResize)
{
    // A click on the grip reports unhandled, so it falls through to whatever lies below.
    EXPECT_FALSE(tree.click(790, 540));
    RawMap maps(26, 26), background(26, 26);
    maps.drawAll(grip);
    // With no rects, sameInside requires every pixel to equal the untouched background, so a
    // failure here means something was painted.
    EXPECT_FALSE(sameInside(maps.raw, background.raw, background.raw, {})) << "still drawn";
}

TEST_F(ResizerFixture, StripesDrawCropInvariant)
{
    RawMap maps(26, 26), background(26, 26);
    maps.drawAll(grip);
    // Four points of the 26 x 26 Raw map are chosen to fall in each part of the stripe pattern.
    // After them, every partial dirty-rect set must reproduce the full draw.
    EXPECT_EQ(maps.raw.at(0, 0), background.raw.at(0, 0)) << "the upper left half stays clear";
    EXPECT_FALSE(maps.raw.at(24, 24) == background.raw.at(24, 24)) << "the corner triangle";
    EXPECT_FALSE(maps.raw.at(20, 10) == background.raw.at(20, 10)) << "the long stripe";
    EXPECT_EQ(maps.raw.at(17, 16), background.raw.at(17, 16)) << "the gap between the stripes";
    expectRawCropInvariant(grip);
}

} // namespace
