/*
 * Runs an offscreen editor window frame by frame and checks what each frame draws, lights and
 * copies. Elements post invalid areas. runFrame reports whether anything was pending. PBR areas
 * are lit with a margin by the compositor, Raw elements draw into their layer, and the result is
 * converted into the window buffer in the window's pixel format. Recording elements log which
 * rectangles they drew, on which thread and in what order, to check that intersecting elements
 * never draw at once, that touching ones may, and when a large element is drawn in bands. Other
 * tests require a warmed-up frame to allocate nothing and require a host thread that posts
 * invalidations to outlive the editor.
 */
#include "gui/gui_graphics.h"

#include "client/parameter_kinds.h"
#include "tests/gui/editor_fixture.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <set>
#include <tuple>
#include <vector>

namespace {

using namespace norix;
using namespace guitest;

// A 200 x 120 editor whose root draws the grey checkerboard, with one PBR element and one Raw
// element over everything; one full frame already shown.
struct Scene {
    // The root draws on the PBR layer itself, so its checkerboard is what lies under the children.
    // The editor has one size, 200 by 120.
    TestRoot root{ElementFlags::pbrLayer, SizeRules::listed(200, 120, {1.0f})};
    // Members are built in declaration order, so the root exists before its children are made.
    SolidElement& pbr = root.makeChild<SolidElement>(root.uiContext(), ElementFlags::pbrLayer, ColorRGBA8{200, 10, 20, 0});
    SolidElement& raw = root.makeChild<SolidElement>(root.uiContext(), ElementFlags::rawLayer, ColorRGBA8{0, 0, 255, 0});
    OffscreenWindow* window = nullptr;

    Scene()
    {
        pbr.assignPosition({40, 40, 100, 100});
        raw.assignPosition({0, 0, 0, 0}); // placed by the tests that want it
        window = &root.open();
        // One full frame first, so each test starts from a shown picture and sees only its own
        // invalidations.
        window->runFrame();
        forget();
    }
    // Resets the per-element records and the list of lit tiles but not the pictures, so the next
    // frame's records can be compared exactly.
    void forget()
    {
        pbr.pbrRects.clear();
        raw.rawRects.clear();
        root.copying.lastTiles.clear();
        pbr.pbrDraws = raw.rawDraws = 0;
    }
    // Union of every tile the compositor lit in the last frame.
    IntRect litBounds() const
    {
        IntRect b{};
        for (const IntRect& t : root.copying.lastTiles)
            b = boundingRect(b, t);
        return b;
    }
    // Fills the window buffer with a marker value, so that windowPoisoned reports whether any
    // pixel was written since.
    void poisonWindow()
    {
        const auto buffer = root.windowBuffer();
        for (int32_t y = 0; y < buffer.height; ++y)
            std::fill_n(buffer.row(y), buffer.width, 0xDEADBEEFu);
    }
    bool windowPoisoned()
    {
        const auto buffer = root.windowBuffer();
        for (int32_t y = 0; y < buffer.height; ++y)
            for (int32_t x = 0; x < buffer.width; ++x)
                if (buffer.at(x, y) != 0xDEADBEEFu)
                    return false;
        return true;
    }
};

TEST(FramePipeline, AFrameWithoutInvalidAreasTouchesNothing)
{
    Scene s;
    s.poisonWindow();
    const int lit = s.root.copying.lightCalls;
    EXPECT_FALSE(s.window->runFrame()) << "nothing pending: the window is not asked to paint";
    s.window->paint(); // a paint anyway (the window was uncovered)
    // A paint with nothing pending must neither light anything nor copy into the window.
    EXPECT_EQ(s.root.copying.lightCalls, lit);
    EXPECT_EQ(s.pbr.pbrDraws, 0);
    EXPECT_TRUE(s.windowPoisoned());
}

TEST(FramePipeline, APaintBeforeTheNextTickReusesWhatWasDrawn)
{
    Scene s;
    // One invalidation so the frame has something to draw; the later paint must reuse that frame's
    // window contents.
    s.pbr.invalidateAll(DrawLayer::own);
    ASSERT_TRUE(s.window->runFrame());
    const int lit = s.root.copying.lightCalls;
    s.forget();
    s.poisonWindow();
    s.window->paint(true);
    EXPECT_EQ(s.root.copying.lightCalls, lit) << "the previous areas are not lit again";
    EXPECT_EQ(s.pbr.pbrDraws, 0);
    EXPECT_TRUE(s.windowPoisoned()) << "nor copied again";
}

TEST(FramePipeline, ARawOnlyFrameNeverCallsTheCompositor)
{
    Scene s;
    // Full size, so the invalid rectangle lies inside the Raw element.
    s.raw.assignPosition({0, 0, 200, 120});
    const int lit = s.root.copying.lightCalls;
    // Only the Raw layer changes, so nothing on the PBR side needs lighting.
    s.raw.invalidateRect({10, 20, 30, 25}, DrawLayer::own);
    ASSERT_TRUE(s.window->runFrame());
    EXPECT_EQ(s.root.copying.lightCalls, lit);
    EXPECT_EQ(s.raw.rawRects, (std::vector<IntRect>{{10, 20, 30, 25}}));
    EXPECT_EQ(s.root.windowBuffer().at(10, 20), packed(255, 0, 0, 255)) << "drawn and converted to B, G, R, A";
    // (30, 20) lies on the rectangle's exclusive right edge, so it is outside and keeps the lit
    // checkerboard's grey.
    const uint8_t grey = s.root.litImage().at(30, 20).r;
    EXPECT_EQ(s.root.windowBuffer().at(30, 20), packed(grey, grey, grey, 255)) << "outside: the lit picture as before";
}

TEST(FramePipeline, PBRAreasAreLitWithTheMarginAndRawElementsRedrawnThere)
{
    Scene s;
    s.raw.assignPosition({0, 0, 200, 120});
    s.pbr.assignPosition({40, 40, 140, 110});
    s.pbr.invalidateRect({60, 60, 70, 70}, DrawLayer::own); // (100, 100, 110, 110) in the editor
    ASSERT_TRUE(s.window->runFrame());
    // A margin of 20 grows (100, 100, 110, 110) to (80, 80, 130, 130), and the bottom is clipped
    // to the editor's height of 120.
    EXPECT_EQ(s.litBounds(), (IntRect{80, 80, 130, 120}));
    EXPECT_EQ(s.pbr.pbrRects, (std::vector<IntRect>{{60, 60, 70, 70}})) << "PBR drawing only where invalid";
    EXPECT_EQ(s.raw.rawRects, (std::vector<IntRect>{{80, 80, 130, 120}})) << "Raw drawing wherever the picture changed";
}

TEST(FramePipeline, TheMarginStaysInsideTheUserArea)
{
    Scene s;
    s.root.invalidateRect({0, 0, 5, 5}, DrawLayer::pbr);
    ASSERT_TRUE(s.window->runFrame());
    // With the margin of 20, (0, 0, 5, 5) would reach -20; it is clipped at 0, which gives (0, 0,
    // 25, 25).
    EXPECT_EQ(s.litBounds(), (IntRect{0, 0, 25, 25}));
    s.forget();
    s.root.setRedrawMargin(3);
    s.root.invalidateRect({190, 110, 260, 300}, DrawLayer::pbr);
    ASSERT_TRUE(s.window->runFrame());
    // Margin 3 grows (190, 110, 260, 300) to (187, 107, 263, 303), which the 200 by 120 user area
    // clips to (187, 107, 200, 120).
    EXPECT_EQ(s.litBounds(), (IntRect{187, 107, 200, 120}));
}

TEST(FramePipeline, HiddenElementsAndTheirChildrenAreNotDrawn)
{
    Scene s;
    auto& child = s.pbr.makeChild<SolidElement>(s.root.uiContext(), ElementFlags::pbrLayer, ColorRGBA8{1, 2, 3, 0});
    child.assignPosition({50, 50, 60, 60});
    // Only the parent is hidden; the child's own visibility is untouched, yet it must not draw
    // either.
    s.pbr.setVisible(false);
    // The whole PBR layer is invalidated from the root, so the hidden pair lies inside the invalid
    // area.
    s.root.invalidateAll(DrawLayer::pbr);
    ASSERT_TRUE(s.window->runFrame());
    EXPECT_EQ(s.pbr.pbrDraws, 0);
    EXPECT_EQ(child.pbrDraws, 0);
}

TEST(FramePipeline, TheDepthBorderRepeatsTheEdgePixels)
{
    Scene s;
    s.pbr.assignPosition({0, 0, 200, 120}); // depth 1000 + x + 7y everywhere
    s.pbr.invalidateAll(DrawLayer::own);
    ASSERT_TRUE(s.window->runFrame());
    // Level 0 is read outside its 200 by 120 edges, at -1, 120, 200 and 201, so it has a border at
    // least one row above and below, one column on the left and two on the right.
    const auto& depth = s.root.depthMap().level(0);
    auto d = [&](int32_t x, int32_t y) { return depth.at(x, y).l; };
    for (int32_t x : {0, 77, 199}) {
        EXPECT_EQ(d(x, -1), d(x, 0));
        EXPECT_EQ(d(x, 120), d(x, 119));
    }
    for (int32_t y : {0, 50, 119}) {
        EXPECT_EQ(d(-1, y), d(0, y));
        EXPECT_EQ(d(200, y), d(199, y));
        EXPECT_EQ(d(201, y), d(199, y));
    }
    // Corners repeat the nearest corner pixel in both coordinates at once.
    EXPECT_EQ(d(-1, -1), d(0, 0));
    EXPECT_EQ(d(200, -1), d(199, 0));
    EXPECT_EQ(d(201, 120), d(199, 119));
    EXPECT_EQ(d(-1, 120), d(0, 119));
    // Level 1 is half size: its (10, 10) is (sum + 2) / 4 over the 2 by 2 block at (20, 20). With
    // depth 1000 + x + 7y those are 1160, 1161, 1167 and 1168, so (4656 + 2) / 4 = 1164.
    EXPECT_EQ(s.root.depthMap().level(1).at(10, 10).l, (d(20, 20) + d(21, 20) + d(20, 21) + d(21, 21) + 2) / 4)
        << "levels rebuilt from the new pixels";
}

TEST(FramePipeline, ThreePixelFormats)
{
    // For each format, the expected window pixel for the Raw colour (10, 20, 30) and for the black
    // side columns. Channels come in that format's order, with alpha 255 rather than the colour's
    // 77.
    const struct {
        WindowPixelFormat format;
        uint32_t pixel, black;
    } cases[] = {
        {WindowPixelFormat::bgra, packed(30, 20, 10, 255), packed(0, 0, 0, 255)},
        {WindowPixelFormat::argb, packed(255, 10, 20, 30), packed(255, 0, 0, 0)},
        {WindowPixelFormat::rgba, packed(10, 20, 30, 255), packed(0, 0, 0, 255)},
    };
    for (const auto& c : cases) {
        Scene s;
        s.window->setPixelFormat(c.format);
        s.window->resizeClientArea(220, 120, false); // black columns of 10 on both sides
        s.raw.assignPosition({0, 0, 200, 120});
        s.raw.colour = {10, 20, 30, 77};
        s.raw.invalidateAll(DrawLayer::own);
        ASSERT_TRUE(s.window->runFrame());
        // (15, 7) is editor pixel (5, 7), just past the 10-pixel black column; (3, 7) lies inside
        // that column.
        EXPECT_EQ(s.root.windowBuffer().at(15, 7), c.pixel) << int(c.format);
        EXPECT_EQ(s.root.windowBuffer().at(3, 7), c.black) << int(c.format);
        // What the window presents must match its buffer.
        EXPECT_EQ(s.window->screen().at(15, 7), c.pixel) << int(c.format);
    }
}

// An element that records on which thread, in which interval (a shared sequence) and over which
// rectangle it drew.
struct DrawRecord {
    std::thread::id thread;
    // Ticks of the shared clock taken at the start and end of the draw; -1 means the element never
    // drew.
    int begin = -1, end = -1;
};

class RecordingElement : public UIElement {
public:
    // Draws on the Raw layer only; index is also the red value it fills with, so each element's
    // pixels differ.
    RecordingElement(UIContext& context, std::atomic<int>& clock, int index)
        : UIElement(context, ElementFlags::rawLayer), clock(clock), index(index)
    {
    }
    void drawRawLayer(const ImageView<ColorRGBA8>& raw, std::span<const IntRect> rects) override
    {
        record.thread = std::this_thread::get_id();
        // Each fetch_add hands out a distinct tick, so begin and end order every draw against
        // every other draw across threads.
        record.begin = clock.fetch_add(1);
        for (int spin = 0; spin < 20; ++spin) // long enough for another worker to start meanwhile
            for (const IntRect& r : rects)
                SolidElement::fill(raw, r, ColorRGBA8{uint8_t(index), 0, 0, 255});
        // Gives another worker a chance to run before the end tick is taken.
        std::this_thread::yield();
        record.end = clock.fetch_add(1);
    }
    std::atomic<int>& clock;
    int index;
    DrawRecord record;
};

TEST(FramePipeline, IntersectingElementsNeverDrawTogetherAndDrawInZThenTreeOrder)
{
    TestRoot root(ElementFlags::pbrLayer, SizeRules::listed(200, 120, {1.0f}), 2);
    std::atomic<int> clock{0};
    std::vector<RecordingElement*> elements;
    uint32_t seed = 7;
    // A linear congruential generator with a fixed seed, so the 40 rectangles and zOrders are the
    // same on every run; the shift drops the low bits, which repeat quickly.
    auto next = [&](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % range);
    };
    for (int i = 0; i < 40; ++i) {
        auto& e = root.makeChild<RecordingElement>(root.uiContext(), clock, i);
        // Rectangles start at x 0..169 and y 0..99 and are 5..34 wide and 5..24 high, so they
        // often overlap and some reach past the 200 by 120 editor.
        const int32_t x = next(170), y = next(100);
        e.assignPosition({x, y, x + 5 + next(30), y + 5 + next(20)});
        // zOrder 0, 1 or 2, so the z rule and creation order are both exercised.
        e.setZOrder(next(3));
        elements.push_back(&e);
    }
    OffscreenWindow& window = root.open();
    ASSERT_TRUE(window.runFrame());
    std::set<std::thread::id> threads;
    for (size_t a = 0; a < elements.size(); ++a) {
        const auto& ra = elements[a]->record;
        ASSERT_GE(ra.begin, 0) << "every element drew";
        threads.insert(ra.thread);
        for (size_t b = a + 1; b < elements.size(); ++b) {
            const auto& rb = elements[b]->record;
            // Half-open tick intervals overlap when each begins before the other ends.
            const bool overlapInTime = ra.begin < rb.end && rb.begin < ra.end;
            // Only intersecting pairs are constrained; disjoint ones may draw in any order and at
            // the same time.
            if (elements[a]->position().intersected(elements[b]->position()).empty())
                continue;
            EXPECT_FALSE(overlapInTime) << a << " and " << b << " intersect";
            // Expected order: lower zOrder first, with creation order breaking ties. An element
            // with zOrder 0 made after one with zOrder 1 still draws first.
            const bool aFirst = std::tuple(elements[a]->zOrder(), a) < std::tuple(elements[b]->zOrder(), b);
            // The earlier element must have finished before the later one began, not merely
            // started first.
            EXPECT_EQ(aFirst, ra.end < rb.begin) << a << " and " << b;
        }
    }
    EXPECT_LE(threads.size(), 2u) << "at most two workers";
}

// Draws only once its partner has started drawing too: two of them finish only when they are
// in one batch on two workers.
class RendezvousElement : public UIElement {
public:
    RendezvousElement(UIContext& context, std::atomic<int>& started) : UIElement(context, ElementFlags::rawLayer), started(started) {}
    void drawRawLayer(const ImageView<ColorRGBA8>&, std::span<const IntRect>) override
    {
        started.fetch_add(1);
        // Waits up to five seconds for the partner. If the two were drawn one after the other, the
        // first would time out with metPartner false.
        metPartner = testkit::pollUntil([&] { return started.load() >= 2; }, std::chrono::seconds(5));
    }
    std::atomic<int>& started;
    bool metPartner = false;
};

TEST(FramePipeline, ElementsThatOnlyTouchShareABatch)
{
    TestRoot root(0, SizeRules::listed(200, 120, {1.0f}), 2);
    ASSERT_EQ(root.threadPool().workerCount(), 2) << "this machine has at least two processors";
    std::atomic<int> started{0};
    auto& left = root.makeChild<RendezvousElement>(root.uiContext(), started);
    auto& right = root.makeChild<RendezvousElement>(root.uiContext(), started);
    // The two touch at x = 100 without sharing a pixel, so they may be placed in one batch.
    left.assignPosition({0, 0, 100, 120});
    right.assignPosition({100, 0, 200, 120});
    root.open().runFrame();
    EXPECT_TRUE(left.metPartner);
    EXPECT_TRUE(right.metPartner);
}

// A Raw element that records its preparations and every draw call's rectangles; it allows
// banded drawing when `banded`.
class BandedElement : public UIElement {
public:
    BandedElement(UIContext& context, bool banded) : UIElement(context, ElementFlags::rawLayer), banded(banded) {}
    // Counts the preparations and records their thread; agrees to bands only when banded is set
    // and the layer asked about is Raw.
    bool prepareBandedDraw(DrawLayer layer) override
    {
        ++prepares;
        prepareThread = std::this_thread::get_id();
        return banded && layer == DrawLayer::raw;
    }
    void drawRawLayer(const ImageView<ColorRGBA8>& raw, std::span<const IntRect> rects) override
    {
        for (const IntRect& r : rects)
            SolidElement::fill(raw, r, ColorRGBA8{1, 2, 3, 255});
        // Band calls may run on several workers at once, so appends to calls are serialised.
        const std::lock_guard lock(mutex);
        calls.emplace_back(rects.begin(), rects.end());
    }
    const bool banded;
    int prepares = 0;
    std::thread::id prepareThread;
    std::mutex mutex;
    std::vector<std::vector<IntRect>> calls;
};

TEST(FramePipeline, ALargeElementAloneInItsBatchIsDrawnInBandsWhenItAllows)
{
    constexpr int32_t w = 800, h = 400; // more than the UI thread draws by itself
    // The whole element, 320000 pixels, must exceed inlinePixels, or it would never reach the
    // workers.
    static_assert(int64_t(w) * h > GUIGraphics::inlinePixels);
    for (const bool banded : {true, false}) {
        SCOPED_TRACE(banded ? "allows bands" : "declines");
        TestRoot root(0, SizeRules::listed(w, h, {1.0f}), 2);
        auto& element = root.makeChild<BandedElement>(root.uiContext(), banded);
        element.assignPosition({0, 0, w, h});
        ASSERT_TRUE(root.open().runFrame());
        // Exactly one preparation per frame, whether or not bands are accepted.
        EXPECT_EQ(element.prepares, 1);
        EXPECT_EQ(element.prepareThread, std::this_thread::get_id()) << "prepared before the workers draw";
        if (!banded) {
            ASSERT_EQ(element.calls.size(), 1u) << "one piece, as any element";
            continue;
        }
        // Each band carries one rectangle. Pairwise disjoint bands whose areas sum to 800 by 400
        // leave no pixel drawn twice.
        ASSERT_GT(element.calls.size(), 1u);
        int64_t covered = 0;
        for (size_t a = 0; a < element.calls.size(); ++a) {
            ASSERT_EQ(element.calls[a].size(), 1u);
            const IntRect r = element.calls[a][0];
            covered += int64_t(r.width()) * r.height();
            for (size_t b = 0; b < a; ++b)
                EXPECT_TRUE(r.intersected(element.calls[b][0]).empty()) << "bands are disjoint";
        }
        EXPECT_EQ(covered, w * h) << "and cover the element";
    }
}

TEST(FramePipeline, SmallPartsOfABandedElementAreDrawnInOnePiece)
{
    TestRoot root(0, SizeRules::listed(800, 400, {1.0f}), 2);
    auto& element = root.makeChild<BandedElement>(root.uiContext(), true);
    element.assignPosition({0, 0, 800, 400});
    OffscreenWindow& window = root.open();
    ASSERT_TRUE(window.runFrame());
    // Forgets the first frame's calls, so only the partial redraw is checked.
    element.calls.clear();
    element.invalidateRect({100, 50, 400, 350}, DrawLayer::own); // 90000 pixels
    ASSERT_TRUE(window.runFrame());
    // The 300 by 300 area is drawn in a single call with exactly the invalid rectangle, even
    // though the element accepts bands.
    ASSERT_EQ(element.calls.size(), 1u);
    EXPECT_EQ(element.calls[0], (std::vector<IntRect>{{100, 50, 400, 350}}));
}

TEST(FramePipeline, ASteadyFrameAllocatesNothing)
{
    Scene s;
    s.raw.assignPosition({0, 0, 200, 120});
    // Each frame invalidates one PBR and one Raw rectangle, so lighting, Raw drawing and the
    // window copy all run.
    auto frame = [&] {
        s.pbr.invalidateRect({5, 5, 15, 15}, DrawLayer::own);
        s.raw.invalidateRect({150, 20, 160, 40}, DrawLayer::own);
        return s.window->runFrame();
    };
    for (int i = 0; i < 3; ++i)
        frame(); // lists grow to their working size
    s.forget();
    {
        // Both the busy frame and the idle frame after it run under the trap.
        testkit::AllocationTrap trap;
        EXPECT_TRUE(frame());
        EXPECT_FALSE(s.window->runFrame());
    }
}

// A widget that listens to a parameter: the listener only posts an area, from whatever thread
// changed the value.
class ParameterWidget : public UIElement, public IParameterListener {
public:
    // Attaches in the constructor and detaches in the destructor, so destroying the editor removes
    // every listener the widgets added.
    ParameterWidget(UIContext& context, Parameter& parameter) : UIElement(context, ElementFlags::pbrLayer), parameter(parameter)
    {
        parameter.attachListener(*this);
    }
    ~ParameterWidget() override { parameter.detachListener(*this); }
    // May run on the host thread while a frame renders; it only posts an area and draws nothing
    // itself.
    void parameterValueChanged(Parameter&) override { invalidateAll(DrawLayer::own); }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}
    Parameter& parameter;
};

TEST(FramePipelineThreads, AutomationWhileFramesRenderAndWhileTheEditorGoes)
{
    BoolParameter parameter("Switch", 0, false);
    auto root = std::make_unique<TestRoot>(ElementFlags::pbrLayer, SizeRules::listed(200, 120, {1.0f}));
    for (int i = 0; i < 6; ++i) {
        auto& w = root->makeChild<ParameterWidget>(root->uiContext(), parameter);
        w.assignPosition({i * 30, 10, i * 30 + 25, 60});
    }
    OffscreenWindow& window = root->open();
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    // Toggles the value between 0 and 1 as fast as it can until stopped, so changes keep arriving
    // while frames render.
    std::thread host([&] {
        for (int i = 0; !stop.load(); ++i) {
            parameter.applyHostNormalizedValue(i & 1);
            changes.fetch_add(1);
        }
    });
    // Rendering starts only once the host thread is known to be running.
    ASSERT_TRUE(testkit::pollUntil([&] { return changes.load() > 10; }));
    int painted = 0;
    for (int i = 0; i < 30; ++i)
        painted += window.runFrame();
    EXPECT_GT(painted, 0);
    root.reset(); // widgets detach before the context they post into goes
    // More than ten further changes show the host thread still progresses after the editor is
    // gone.
    const int after = changes.load();
    ASSERT_TRUE(testkit::pollUntil([&] { return changes.load() > after + 10; })) << "the host thread goes on";
    stop = true;
    host.join();
    // All six widgets detached during root.reset().
    EXPECT_EQ(parameter.listenerCount(), 0u);
}

} // namespace
