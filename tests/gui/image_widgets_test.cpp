// The picture-based widgets: image knob, bar graph, image switch, filmstrip slider and knob.
#include "gui/ui_bargraph.h"
#include "gui/ui_filmstrip_knob.h"
#include "gui/ui_filmstrip_slider.h"
#include "gui/ui_image_knob.h"
#include "gui/ui_image_switch.h"

#include "tests/gui/widget_fixture.h"

#include <cmath>
#include <thread>

namespace {

using namespace norix;
using namespace guitest;

// A w×h image filled with one colour, used for the switch pictures and for a strip too small for a
// knob.
ImageRGBA8 solid(int32_t w, int32_t h, ColorRGBA8 c)
{
    ImageRGBA8 image;
    image.resize(w, h);
    fillView(image.view(), c);
    return image;
}

// frames frames of side x side, frame i filled with red 8 i (alpha 255), stacked from the top.
ImageRGBA8 numberedStrip(int32_t frames, int32_t side)
{
    // The strip is side wide and side × frames tall; frame i covers rows i·side up to (i +
    // 1)·side, so 31 frames of 8 give 248 rows with red 240 in the last.
    ImageRGBA8 image;
    image.resize(side, side * frames);
    for (int32_t i = 0; i < frames; ++i)
        fillView(image.view().cropped({0, i * side, side, (i + 1) * side}), ColorRGBA8{uint8_t(8 * i), 0, 0, 255});
    return image;
}

// Each test gets fresh parameters and a fresh widget tree; widgets made with makeChild hang under
// tree.root and share its context.
struct ImageWidgetFixture : ::testing::Test {
    LinearFloatParameter gain{"Gain", "dB", 0, 0.5, 0.0, 1.0};
    BoolParameter power{"Power", 1, false};
    WidgetTree tree;

    // Changes gain inside an open/close edit gesture, the same path a user edit takes, so widgets
    // observe it like a real change.
    void set(double normalized)
    {
        gain.openEditGesture();
        gain.setNormalizedFromEditor(normalized);
        gain.closeEditGesture();
    }
};

// --- Image knob ---------------------------------------------------------------------------------

// Panel 0: a centred disc of full coverage; 1: orange diffuse; 2: grey 128; 3: material (9, 9, 9, 255).
ImageRGBA8 knobStrip(int32_t s)
{
    ImageRGBA8 image;
    image.resize(5 * s, s);
    // The fill leaves the fifth panel, not set by the loop below, opaque black.
    fillView(image.view(), ColorRGBA8{0, 0, 0, 255});
    for (int32_t y = 0; y < s; ++y)
        for (int32_t x = 0; x < s; ++x) {
            // Distance from the panel's centre (s − 1) / 2; for s = 32 the centre is 15.5 and the
            // disc radius 10.67, so (16, 16) is covered and (1, 1), about 20.5 away, is not.
            const float d = std::hypot(float(x) - float(s - 1) / 2, float(y) - float(s - 1) / 2);
            image.at(x, y) = d < float(s) / 3 ? ColorRGBA8{255, 255, 255, 255} : ColorRGBA8{0, 0, 0, 255};
            // Diffuse alpha 7 is kept so the test can see that full coverage copies it unchanged.
            image.at(s + x, y) = {230, 120, 20, 7};
            image.at(2 * s + x, y) = {128, 128, 128, 255};
            image.at(3 * s + x, y) = {9, 9, 9, 255};
        }
    return image;
}

TEST_F(ImageWidgetFixture, ImageKnobTouchesOnlyCoveredPixelsAndReplacesWhereFull)
{
    const ImageRGBA8 strip = knobStrip(32);
    UIImageKnob& knob = tree.root.makeChild<UIImageKnob>(tree.context(), gain, strip);
    knob.setPosition({0, 0, 32, 32});
    // With the trail off only the strip's body is drawn, so untouched pixels can be compared
    // against a freshly made background.
    knob.trailEnabled = false;
    PbrMaps maps(32, 32), background(32, 32);
    maps.drawAll(knob);
    EXPECT_EQ(maps.diffuse.at(16, 16), (ColorRGBA8{230, 120, 20, 7})) << "full coverage replaces";
    EXPECT_EQ(maps.material.at(16, 16), (ColorRGBA8{9, 9, 9, 255}));
    // Grey 128 from the depth panel, widened to 16 bits: 128 × 257 = 32896.
    EXPECT_EQ(maps.depth.at(16, 16).l, 128 * 257);
    EXPECT_EQ(maps.diffuse.at(1, 1), background.diffuse.at(1, 1)) << "no coverage, untouched";
    EXPECT_EQ(maps.depth.at(30, 2), background.depth.at(30, 2));
    // With drawDepth off the depth map keeps its background value even where coverage is full.
    knob.drawDepth = false;
    maps = PbrMaps(32, 32);
    maps.drawAll(knob);
    EXPECT_EQ(maps.depth.at(16, 16), background.depth.at(16, 16));
    // Each value is then checked with the trail on, through the crop invariant, which compares
    // partial draws against a whole one.
    for (double v : {0.0, 0.37, 1.0}) {
        set(v);
        knob.trailEnabled = true;
        expectPbrCropInvariant(knob);
    }
}

TEST_F(ImageWidgetFixture, ImageKnobWithTooNarrowAStripPaintsNoBody)
{
    const ImageRGBA8 strip = solid(4, 4, {255, 255, 255, 255});
    UIImageKnob& knob = tree.root.makeChild<UIImageKnob>(tree.context(), gain, strip);
    knob.setPosition({0, 0, 20, 20});
    knob.trailEnabled = false;
    PbrMaps maps(20, 20), background(20, 20);
    maps.drawAll(knob);
    // A 4×4 strip is narrower than the panels the knob reads, so the diffuse map must equal the
    // untouched background everywhere.
    EXPECT_TRUE(sameInside(maps.diffuse, background.diffuse, background.diffuse, {}));
}

// --- Bar graph -----------------------------------------------------------------------------------

TEST_F(ImageWidgetFixture, BargraphLevelsTable)
{
    // Three bars, four colour rows and a range of −60 to 0, which maps inputs linearly onto 0 to
    // 1.
    UIBargraph& meter = tree.root.makeChild<UIBargraph>(tree.context(), 3, std::vector<ColorRGBA8>(4, {200, 100, 0, 0}),
                                                        -60.0f, 0.0f);
    meter.setPosition({0, 0, 30, 60});
    struct Case {
        float in, level;
    };
    // −30 is halfway, so 0.5; inputs beyond the range clamp to 0 or 1 and NaN gives 0.
    for (Case c : {Case{-60, 0}, Case{0, 1}, Case{-30, 0.5f}, Case{-90, 0}, Case{12, 1}, Case{NAN, 0}}) {
        const float values[4] = {c.in, c.in, c.in, 99.0f}; // the fourth has no bar
        meter.pushLevels(values);
        EXPECT_FLOAT_EQ(meter.levelAt(1), c.level) << c.in;
    }
    EXPECT_EQ(meter.levelAt(3), 0.0f);
    // Reading the invalidation count first clears what setup and the pushes left pending.
    tree.pbrInvalidations();
    // The first step takes in the newly pushed levels and asks for one repaint; the second finds
    // nothing new.
    meter.stepAnimation(0.015, 0);
    EXPECT_EQ(tree.pbrInvalidations(), 1u);
    meter.stepAnimation(0.015, 0);
    EXPECT_EQ(tree.pbrInvalidations(), 0u) << "nothing new, nothing repainted";
}

TEST_F(ImageWidgetFixture, BargraphSegmentsLightUpToTheLevel)
{
    UIBargraph& meter = tree.root.makeChild<UIBargraph>(tree.context(), 1, std::vector<ColorRGBA8>(4, {200, 100, 0, 0}),
                                                        0.0f, 1.0f);
    meter.setPosition({0, 0, 50, 100});
    // Rows at t = 1, 2/3, 1/3, 0; segment centres at x = 25 and y = 3 + (j + 0.5) * 23.5.
    struct Case {
        float level;
        uint8_t emission[4];
    };
    const std::vector<Case> cases = {
        {0.0f, {0, 0, 0, 0}},
        {1.0f, {0, 160, 160, 160}}, // lo = 0.75: every row but the top (t = v) is lit
        {0.5f, {0, 0, 119, 160}},   // lo = 0.25: t = 1/3 is a third up the ramp, d = 7 / 27
    };
    for (const Case& c : cases) {
        const float level = c.level;
        meter.pushLevels({&level, 1});
        PbrMaps maps(50, 100);
        maps.drawAll(meter);
        for (int32_t j = 0; j < 4; ++j) {
            // Sample rows for j = 0..3 come out, after truncation, at y = 14, 38, 61 and 85, one
            // inside each of the four segments.
            const ColorRGBA8 d = maps.diffuse.at(25, int32_t(3 + (j + 0.5f) * 23.5f));
            EXPECT_EQ(d.a, c.emission[j]) << c.level << " row " << j;
            // Red is the colour's 200 scaled by (255 + a) / 510, rounded: a = 0 gives 100 and a =
            // 160 gives (83000 + 255) / 510 = 163.
            EXPECT_EQ(d.r, (200 * (255 + d.a) + 255) / 510);
        }
        expectPbrCropInvariant(meter);
    }
}

TEST_F(ImageWidgetFixture, BargraphOneRowAndDegenerateSizesNeverDivideByZero)
{
    UIBargraph& single = tree.root.makeChild<UIBargraph>(tree.context(), 2, std::vector<ColorRGBA8>(1, {200, 100, 0, 0}),
                                                         0.0f, 1.0f);
    single.setPosition({0, 0, 40, 40});
    const float full[2] = {1.0f, 0.0f};
    single.pushLevels(full);
    PbrMaps maps(40, 40);
    maps.drawAll(single);
    // Two bars share the 40-pixel width: x = 12 falls in the first, at level 1, and x = 28 in the
    // second, at level 0.
    EXPECT_EQ(maps.diffuse.at(12, 20).a, 160) << "a single row lights with its level";
    EXPECT_EQ(maps.diffuse.at(28, 20).a, 0);
    // Zero, one-pixel and very thin sizes; the maps are at least 1×1, and the test passes if
    // drawing just returns.
    for (IntRect where : {IntRect{0, 0, 0, 0}, IntRect{0, 0, 1, 1}, IntRect{0, 0, 3, 200}}) {
        single.setPosition(where);
        PbrMaps small(std::max(1, where.width()), std::max(1, where.height()));
        small.drawAll(single);
    }
    // A meter with no bars and no colour rows must also take levels and draw without failing.
    UIBargraph& empty = tree.root.makeChild<UIBargraph>(tree.context(), 0, std::vector<ColorRGBA8>{}, 0.0f, 0.0f);
    empty.setPosition({0, 0, 10, 10});
    empty.pushLevels(full);
    PbrMaps none(10, 10);
    none.drawAll(empty);
}

TEST_F(ImageWidgetFixture, BargraphTakesLevelsFromAnotherThreadWithoutWaiting)
{
    UIBargraph& meter = tree.root.makeChild<UIBargraph>(tree.context(), 2, std::vector<ColorRGBA8>(8, {200, 100, 0, 0}),
                                                        0.0f, 1.0f);
    meter.setPosition({0, 0, 30, 60});
    std::atomic<bool> stop{false};
    // The audio thread pushes without pause while this thread steps and draws; its second value is
    // always 0.5, so whatever push came last, bar 1 ends at 0.5.
    std::thread audio([&] {
        int i = 0;
        do {
            const float v[2] = {float(i++ % 100) / 100.0f, 0.5f};
            meter.pushLevels(v);
        } while (!stop.load());
    });
    PbrMaps maps(30, 60);
    for (int i = 0; i < 50; ++i) {
        meter.stepAnimation(0.015, 0);
        maps.drawAll(meter);
    }
    stop = true;
    audio.join();
    EXPECT_FLOAT_EQ(meter.levelAt(1), 0.5f);
}

// --- Image switch --------------------------------------------------------------------------------

TEST_F(ImageWidgetFixture, ImageSwitchTogglesAndShowsItsPicture)
{
    // On is opaque green; off is red at alpha 128, so drawing it over the background shows a
    // blend.
    const ImageRGBA8 on = solid(8, 8, {0, 250, 0, 255}), off = solid(16, 16, {250, 0, 0, 128});
    UIImageSwitch& sw = tree.root.makeChild<UIImageSwitch>(tree.context(), power, on, off);
    sw.setPosition({0, 0, 12, 10});
    GestureRecorder recorder{&power};
    struct Case {
        MouseState state;
        bool expected;
    };
    // Three plain clicks toggle true, false, true; the alt-click expects false, matching power's
    // construction argument false.
    for (Case c : {Case{{}, true}, Case{{}, false}, Case{{}, true}, Case{{.altDown = true}, false}}) {
        EXPECT_TRUE(tree.click(5, 5, c.state));
        EXPECT_EQ(sw.switchState(), c.expected);
    }
    // Every gesture a click opened on power was also closed.
    EXPECT_TRUE(recorder.balanced(power));
    RawMap raw(12, 10), background(12, 10);
    raw.drawAll(sw);
    const ColorRGBA8 under = background.raw.at(4, 4);
    // The off picture at alpha 128 over the background: (250 × 128 + under × 127) / 255 for red.
    EXPECT_EQ(raw.raw.at(4, 4).r, (250 * 128 + under.r * 127) / 255) << "off, half transparent";
    set(1.0);
    power.openEditGesture();
    // Turning power on through an edit gesture switches the drawing to the opaque on picture.
    power.setFromEditor(true);
    power.closeEditGesture();
    raw.drawAll(sw);
    EXPECT_EQ(raw.raw.at(4, 4), (ColorRGBA8{0, 250, 0, 255}));
    expectRawCropInvariant(sw);
}

// --- Filmstrip slider ----------------------------------------------------------------------------

TEST_F(ImageWidgetFixture, FilmstripSliderFrameTable)
{
    const ImageRGBA8 strip = numberedStrip(31, 8);
    UIFilmstripSlider& slider =
        tree.root.makeChild<UIFilmstripSlider>(tree.context(), NumericParameterRef(gain), strip, 31);
    slider.setPosition({0, 0, 8, 8});
    struct Case {
        double value;
        int32_t frame;
    };
    // With 31 frames the index is the value × 30 rounded: 0.5 and 0.49 (14.7) give 15, 0.02 (0.6)
    // gives 1, and each frame's red is 8 × index.
    for (Case c : {Case{0.5, 15}, Case{0.49, 15}, Case{1.0, 30}, Case{0.0, 0}, Case{0.02, 1}}) {
        set(c.value);
        EXPECT_EQ(slider.frameForValue(), c.frame) << c.value;
        RawMap raw(8, 8);
        raw.drawAll(slider);
        EXPECT_EQ(raw.raw.at(4, 4).r, 8 * c.frame) << c.value;
    }
    expectRawCropInvariant(slider);
}

TEST_F(ImageWidgetFixture, FilmstripSliderDragTable)
{
    const ImageRGBA8 strip = numberedStrip(5, 8);
    struct Case {
        const char* what;
        int32_t orientation;
        int32_t dx, dy;
        MouseState state;
        double expected;
    };
    const std::vector<Case> cases = {
        {"vertical: up raises", 0, 0, -10, {}, 0.6},  // 100 high, speed 1
        {"vertical: sideways does nothing", 0, 30, 0, {}, 0.5},
        {"horizontal: right raises", 1, 20, 0, {}, 0.6}, // 200 wide
        {"horizontal: shift is finer", 1, 20, 0, {.shiftDown = true}, 0.51},
        {"alt snaps to the default", 0, 0, 40, {.altDown = true}, 0.25},
    };
    LinearFloatParameter p{"P", "", 2, 0.25, 0.0, 1.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new slider for each case, with p reset to 0.5 inside its own gesture so the recorder
        // starts balanced.
        UIFilmstripSlider slider(tree.context(), NumericParameterRef(p), strip, 5, c.orientation);
        slider.setPosition({0, 0, 200, 100});
        p.openEditGesture();
        p.setNormalizedFromEditor(0.5);
        p.closeEditGesture();
        GestureRecorder recorder{&p};
        EXPECT_TRUE(slider.mouseDown(50, 50, PointerButton::left, false, {}));
        EXPECT_DOUBLE_EQ(p.currentNormalized(), 0.5) << "a plain press changes nothing";
        slider.dragBegan();
        // The move gets both the absolute position and the delta since the press, with the
        // modifiers to apply.
        slider.dragMoved(50 + c.dx, 50 + c.dy, c.dx, c.dy, c.state);
        slider.dragEnded();
        EXPECT_NEAR(p.currentNormalized(), c.expected, 1e-6);
        EXPECT_TRUE(recorder.balanced(p));
    }
}

TEST_F(ImageWidgetFixture, FilmstripsWithoutFramesDrawNothing)
{
    const ImageRGBA8 strip = numberedStrip(4, 8);
    UIFilmstripSlider& slider =
        tree.root.makeChild<UIFilmstripSlider>(tree.context(), NumericParameterRef(gain), strip, 0);
    slider.setPosition({0, 0, 8, 8});
    UIFilmstripKnob& knob = tree.root.makeChild<UIFilmstripKnob>(tree.context(), NumericParameterRef(gain), strip, 0);
    knob.setPosition({0, 0, 8, 8});
    UIFilmstripSlider& tall = tree.root.makeChild<UIFilmstripSlider>(tree.context(), NumericParameterRef(gain), strip, 40);
    // 40 frames over 32 rows makes each frame 0 rows high in integer division, so nothing is drawn
    // either.
    tall.setPosition({0, 0, 8, 8}); // more frames than rows: frames of height 0
    RawMap raw(8, 8), background(8, 8);
    for (UIElement* e : {static_cast<UIElement*>(&slider), static_cast<UIElement*>(&knob), static_cast<UIElement*>(&tall)})
        raw.drawAll(*e);
    EXPECT_TRUE(sameInside(raw.raw, background.raw, background.raw, {}));
}

// --- Filmstrip knob ------------------------------------------------------------------------------

TEST_F(ImageWidgetFixture, FilmstripKnobResamplesAFrameOnceAtTheFinalSize)
{
    const ImageRGBA8 strip = numberedStrip(11, 16);
    UIFilmstripKnob& knob = tree.root.makeChild<UIFilmstripKnob>(tree.context(), NumericParameterRef(gain), strip, 11);
    knob.setPosition({0, 0, 10, 10});
    // Two resizes before any draw, then two draws at 12×12, must still resample exactly once.
    knob.setPosition({0, 0, 12, 12});
    set(0.3);
    RawMap raw(12, 12);
    raw.drawAll(knob);
    raw.drawAll(knob);
    // 0.3 × 10 selects frame 3, whose red is 8 × 3 = 24.
    EXPECT_EQ(knob.frameIndex(), 3);
    EXPECT_EQ(knob.resampleCount(), 1);
    EXPECT_EQ(raw.raw.at(6, 6).r, 24);
    expectRawCropInvariant(knob);
}

TEST_F(ImageWidgetFixture, FilmstripKnobDragsLikeTheKnob)
{
    const ImageRGBA8 strip = numberedStrip(11, 16);
    UIFilmstripKnob& knob = tree.root.makeChild<UIFilmstripKnob>(tree.context(), NumericParameterRef(gain), strip, 11);
    // A 40×40 knob with its centre at (30, 40); (11, 21) lies in the corner outside the round hit
    // area.
    knob.setPosition({10, 20, 50, 60});
    EXPECT_FALSE(tree.click(11, 21)) << "corner outside the disc";
    GestureRecorder recorder{&gain};
    tree.router.pointerPressed(30, 40, PointerButton::left, false, {.leftDown = true});
    // Dragging 8 pixels down from the centre lowers gain from its starting 0.5 to 0.45 inside one
    // gesture.
    tree.router.pointerMoved(30, 48, 0, 8, {.leftDown = true});
    tree.router.pointerReleased(30, 48, PointerButton::left, {});
    EXPECT_NEAR(gain.currentNormalized(), 0.45, 1e-6);
    EXPECT_TRUE(recorder.balanced(gain));
    // After dragging is disabled, the same press, move and release leave gain where it was.
    knob.disableDragging();
    tree.router.pointerPressed(30, 40, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerMoved(30, 48, 0, 8, {.leftDown = true});
    tree.router.pointerReleased(30, 48, PointerButton::left, {});
    EXPECT_NEAR(gain.currentNormalized(), 0.45, 1e-6);
}

} // namespace
