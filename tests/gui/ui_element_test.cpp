/*
 * Tests UIElement's base behaviour on a FakeRoot: visibility down the tree and the repaints it
 * posts, hit testing, which dirty list an invalidation goes to, moves, ids, animation, the
 * placeholder PBR drawing, concurrent position reads, and when widgets listen to parameters. Dirty
 * rectangles collect in the context's rawAreas and pbrAreas lists. drain empties a list and
 * returns what it held, so each test drains both before acting and compares only what the action
 * posted.
 */
#include "gui/ui_element.h"

#include "gui/ui_cond_knob.h"
#include "gui/ui_on_off_switch.h"
#include "tests/gui/fake_editor.h"
#include "tests/gui/rect_oracle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace norix;
using guitest::drain;
using guitest::FakeRoot;
using Rects = std::vector<IntRect>;

// The parent draws on the raw layer and the child on the PBR layer, so the list a rectangle lands
// in tells which one posted it.
struct Tree {
    FakeRoot root;
    UIElement& parent = root.makeChild<UIElement>(*root.context, ElementFlags::rawLayer);
    UIElement& child = parent.makeChild<UIElement>(*root.context, ElementFlags::pbrLayer);
    const IntRect parentRect{0, 0, 100, 100};
    const IntRect childRect{10, 10, 20, 20};

    Tree()
    {
        parent.assignPosition(parentRect);
        child.assignPosition(childRect);
    }
};

// setUp runs before the lists are drained; act is what the expectations judge.
struct VisibilityCase {
    const char* what;
    std::function<void(Tree&)> setUp;
    std::function<void(Tree&)> act;
    bool parentPosts;
    bool childPosts;
    bool childShownAfter;
};

TEST(UIElementVisibility, Table)
{
    // The rows show the rules: a change posts only for elements whose visibility in the tree
    // actually changes. A child's own hidden flag survives its parent being shown again. Showing a
    // child under a hidden parent posts nothing.
    const VisibilityCase cases[] = {
        {"hiding a child repaints it", [](Tree&) {}, [](Tree& t) { t.child.setVisible(false); }, false, true, false},
        {"hiding a parent repaints both", [](Tree&) {}, [](Tree& t) { t.parent.setVisible(false); }, true, true, false},
        {"a hidden child under a parent being hidden posts nothing",
         [](Tree& t) { t.child.setVisible(false); }, [](Tree& t) { t.parent.setVisible(false); }, true, false, false},
        {"showing the parent again leaves the hidden child hidden",
         [](Tree& t) { t.child.setVisible(false); t.parent.setVisible(false); },
         [](Tree& t) { t.parent.setVisible(true); }, true, false, false},
        {"showing a child under a hidden parent posts nothing",
         [](Tree& t) { t.child.setVisible(false); t.parent.setVisible(false); },
         [](Tree& t) { t.child.setVisible(true); }, false, false, false},
        {"showing the parent then shows the child too",
         [](Tree& t) { t.parent.setVisible(false); }, [](Tree& t) { t.parent.setVisible(true); }, true, true, true},
        {"hiding what is hidden posts nothing",
         [](Tree& t) { t.parent.setVisible(false); }, [](Tree& t) { t.parent.setVisible(false); }, false, false, false},
    };
    for (const VisibilityCase& c : cases) {
        Tree t;
        c.setUp(t);
        drain(t.root.context->rawAreas);
        drain(t.root.context->pbrAreas);
        c.act(t);
        EXPECT_EQ(drain(t.root.context->rawAreas), c.parentPosts ? Rects{t.parentRect} : Rects{}) << c.what;
        EXPECT_EQ(drain(t.root.context->pbrAreas), c.childPosts ? Rects{t.childRect} : Rects{}) << c.what;
        EXPECT_EQ(t.child.visibleInTree(), c.childShownAfter) << c.what;
    }
}

// The child keeps its own visible flag set; only its visibility in the tree follows the hidden
// parent.
TEST(UIElementVisibility, ChildAddedUnderAHiddenParentIsHidden)
{
    FakeRoot root;
    root.setVisible(false);
    UIElement& child = root.makeChild<UIElement>(*root.context, ElementFlags::rawLayer);
    EXPECT_TRUE(child.visible());
    EXPECT_FALSE(child.visibleInTree());
}

// Ranges are half open in local coordinates: a 20 x 30 element hits x 0 to 19 and y 0 to 29.
TEST(UIElement, HitTestEdges)
{
    FakeRoot root;
    UIElement& e = root.makeChild<UIElement>(*root.context, 0);
    e.assignPosition({50, 60, 70, 90}); // 20 x 30; hit testing takes local coordinates
    EXPECT_TRUE(e.hitTest(0, 0));
    EXPECT_TRUE(e.hitTest(19, 29));
    EXPECT_FALSE(e.hitTest(20, 0));
    EXPECT_FALSE(e.hitTest(0, 30));
    EXPECT_FALSE(e.hitTest(-1, 0));
    EXPECT_FALSE(e.hitTest(0, -1));
    // Zero width, so even the origin misses.
    e.assignPosition({5, 5, 5, 9});
    EXPECT_FALSE(e.hitTest(0, 0)) << "an empty element never hits";
}

// DrawLayer::own follows the element's flags, and with both layer flags the PBR list wins. With
// neither flag own posts nothing, while an explicit raw or pbr layer overrides the flags.
// Out-of-range layer values post nothing.
TEST(UIElement, InvalidationGoesToTheListOfTheLayer)
{
    struct Case {
        uint32_t flags;
        DrawLayer layer;
        bool toRaw, toPbr;
    };
    const Case cases[] = {
        {ElementFlags::rawLayer | ElementFlags::pbrLayer, DrawLayer::own, false, true},
        {ElementFlags::rawLayer | ElementFlags::animated, DrawLayer::own, true, false},
        {ElementFlags::pbrLayer | ElementFlags::animated, DrawLayer::own, false, true},
        {0, DrawLayer::own, false, false},
        {0, DrawLayer::raw, true, false},
        {ElementFlags::rawLayer, DrawLayer::pbr, false, true},
        {ElementFlags::pbrLayer, DrawLayer(3), false, false}, // unknown layers are ignored
        {ElementFlags::pbrLayer, DrawLayer(-1), false, false},
    };
    for (const Case& c : cases) {
        FakeRoot root;
        UIElement& e = root.makeChild<UIElement>(*root.context, c.flags);
        drain(root.context->rawAreas);
        drain(root.context->pbrAreas);
        const IntRect rect{3, 4, 30, 40};
        e.assignPosition(rect);
        e.invalidateAll(c.layer);
        EXPECT_EQ(drain(root.context->rawAreas), c.toRaw ? Rects{rect} : Rects{}) << c.flags << "/" << int(c.layer);
        EXPECT_EQ(drain(root.context->pbrAreas), c.toPbr ? Rects{rect} : Rects{}) << c.flags << "/" << int(c.layer);
    }
}

// The rectangle is shifted by the element's origin (100, 200), so {-5, 0, 50, 5} becomes {95, 200,
// 150, 205]. This reaches past the 10 x 10 element on both sides without being cut.
TEST(UIElement, InvalidateRectIsMovedButNotClipped)
{
    FakeRoot root;
    UIElement& e = root.makeChild<UIElement>(*root.context, ElementFlags::rawLayer);
    e.assignPosition({100, 200, 110, 210});
    e.invalidateRect({-5, 0, 50, 5}, DrawLayer::own);
    e.invalidateRect({2, 2, 2, 8}, DrawLayer::raw); // empty: nothing
    EXPECT_EQ(drain(root.context->rawAreas), (Rects{{95, 200, 150, 205}}));
}

TEST(UIElement, MovingRepaintsOldAndNewThenRelayouts)
{
    // Counts relayouts so the test can tell which position calls trigger one.
    struct Recorder : UIElement {
        using UIElement::UIElement;
        int relayouts = 0;
        void relayout() override { ++relayouts; }
    };
    FakeRoot root;
    auto& e = root.makeChild<Recorder>(*root.context, ElementFlags::pbrLayer);
    e.assignPosition({0, 0, 10, 10});
    e.setPosition({20, 0, 30, 10});
    e.setPosition({20, 0, 30, 10}); // unchanged: nothing
    // Only setPosition posts: the old and new rectangles once each. The initial assignPosition
    // neither posts nor relayouts, and the repeated identical setPosition does neither.
    EXPECT_EQ(drain(root.context->pbrAreas), (Rects{{0, 0, 10, 10}, {20, 0, 30, 10}}));
    EXPECT_EQ(e.relayouts, 1);
}

// findById searches depth first with children in order, so a1 under a is found before its later
// sibling b. Ids are cut to 63 characters, and a null id sets an empty one.
TEST(UIElement, IdentifiersAndLookup)
{
    FakeRoot root;
    UIElement& a = root.makeChild<UIElement>(*root.context, 0);
    UIElement& a1 = a.makeChild<UIElement>(*root.context, 0);
    UIElement& b = root.makeChild<UIElement>(*root.context, 0);
    EXPECT_EQ(root.findById(""), &root) << "every id starts empty";
    a1.setId("knob");
    b.setId("knob");
    EXPECT_EQ(root.findById("knob"), &a1) << "depth first, children in order";
    EXPECT_EQ(root.findById("none"), nullptr);
    EXPECT_EQ(root.findById(nullptr), nullptr);
    const std::string longId(80, 'x');
    b.setId(longId.c_str());
    EXPECT_EQ(std::string(b.id()), longId.substr(0, 63));
    EXPECT_EQ(root.findById(longId.substr(0, 63).c_str()), &b);
    b.setId(nullptr);
    EXPECT_STREQ(b.id(), "");
}

// The animated flag alone makes the element receive steps, even while hidden; a visible element
// without it never does.
TEST(UIElement, AnimationReachesHiddenElementsWithTheAnimatedFlag)
{
    struct Animated : UIElement {
        using UIElement::UIElement;
        std::vector<double> steps;
        void stepAnimation(double dt, double) override { steps.push_back(dt); }
    };
    FakeRoot root;
    auto& hidden = root.makeChild<Animated>(*root.context, ElementFlags::animated);
    auto& still = root.makeChild<Animated>(*root.context, ElementFlags::rawLayer);
    hidden.setVisible(false);
    root.animateTree(0.015, 1.0);
    EXPECT_EQ(hidden.steps, std::vector<double>{0.015});
    EXPECT_TRUE(still.steps.empty());
}

// The view strides are in bytes: four per RGBA8 pixel and two per L16 sample.
TEST(UIElement, PlaceholderIsACheckerboardStartingLight)
{
    FakeRoot root;
    UIElement& e = root.makeChild<UIElement>(*root.context, ElementFlags::pbrLayer);
    constexpr int32_t w = 20, h = 20;
    std::vector<ColorRGBA8> diffuse(w * h, ColorRGBA8{1, 2, 3, 4}), material(w * h, ColorRGBA8{1, 2, 3, 4});
    std::vector<ColorL16> depth(w * h, ColorL16{7});
    const IntRect dirty[] = {{0, 0, 17, 9}};
    e.drawPBRLayer({w, h, w * 4, diffuse.data()}, {w, h, w * 2, depth.data()}, {w, h, w * 4, material.data()}, dirty);
    // The expected pixels trace an 8-pixel checkerboard, light at (0, 0) and (8, 8) and dark at
    // (8, 0) and (0, 8), all with alpha 0. Depth is filled with 15000 and the material with one
    // fixed colour.
    EXPECT_EQ(diffuse[0], (ColorRGBA8{150, 150, 150, 0}));
    EXPECT_EQ(diffuse[7 * w + 7], (ColorRGBA8{150, 150, 150, 0}));
    EXPECT_EQ(diffuse[8], (ColorRGBA8{100, 100, 100, 0}));
    EXPECT_EQ(diffuse[8 * w], (ColorRGBA8{100, 100, 100, 0}));
    EXPECT_EQ(diffuse[8 * w + 8], (ColorRGBA8{150, 150, 150, 0}));
    EXPECT_EQ(depth[8 * w + 16].l, 15000);
    EXPECT_EQ(material[3], (ColorRGBA8{128, 25, 128, 255}));
    // The dirty rectangle ends before x 17 and y 9, so those pixels keep their fill.
    EXPECT_EQ(diffuse[17], (ColorRGBA8{1, 2, 3, 4})) << "outside the dirty rectangle";
    EXPECT_EQ(depth[9 * w].l, 7);
}

// Listener threads read the position while the window thread moves the element: every read is
// one of the rectangles written, never a mix (TSan also checks there is no data race).
TEST(UIElement, PositionIsNeverTornForListenerThreads)
{
    FakeRoot root;
    UIElement& e = root.makeChild<UIElement>(*root.context, ElementFlags::pbrLayer);
    const IntRect a{0, 0, 10, 10}, b{1000, 2000, 3000, 4000};
    e.assignPosition(a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const IntRect p = e.position();
                if (!(p == a) && !(p == b))
                    torn.fetch_add(1);
                reads.fetch_add(1);
                // Invalidating reads the flags that the writer loop keeps changing, so flag access
                // is raced as well as the position.
                e.invalidateAll(DrawLayer::own);
            }
        });
    // At least 20000 writes, and more until the readers have made 2000 reads, so a slow-starting
    // reader still leaves the check meaningful.
    for (int i = 0; i < 20000 || reads.load() < 2000; ++i) {
        e.assignPosition(i % 2 ? a : b);
        e.setFlags(i % 2 ? ElementFlags::pbrLayer : ElementFlags::rawLayer);
    }
    stop.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
}

// A parameter notifies its listeners on whichever thread changes it: a widget must not be among
// them while its derived parts are still being built or already taken apart, or a notification
// calls through a half-made object. Each widget here records, in its most derived constructor and
// destructor, how many listeners its parameters have.
template <typename Widget>
struct Recorded final : Widget {
    // Records the count after the widget's own constructor has finished, so any listening the
    // widget starts while being built is included.
    template <typename... Args>
    Recorded(std::vector<size_t>& seen, Parameter& watched, Args&&... args)
        : Widget(std::forward<Args>(args)...), seen_(seen), watched_(watched)
    {
        seen_.push_back(watched_.listenerCount());
    }
    // Runs before the widget's own destructor, so the widget must already have stopped listening
    // by then.
    ~Recorded() override { seen_.push_back(watched_.listenerCount()); }

private:
    std::vector<size_t>& seen_;
    Parameter& watched_;
};

TEST(UIElement, WidgetsListenOnlyWhileWhole)
{
    LinearFloatParameter gain{"Gain", " dB", 0, 0.5, 0.0, 1.0};
    BoolParameter power{"Power", 1, true};
    std::vector<size_t> seen;
    {
        FakeRoot root;
        root.makeChild<Recorded<UIKnob>>(seen, gain, *root.context, gain);
        root.makeChild<Recorded<UIOnOffSwitch>>(seen, power, *root.context, power);
        auto& conditional = root.makeChild<Recorded<UICondKnob>>(seen, gain, *root.context, gain);
        conditional.addCondition(power, 1);
        // gain is followed by both knobs, and power by the switch and the conditional knob's
        // condition.
        EXPECT_EQ(gain.listenerCount(), 2u) << "after adoption";
        EXPECT_EQ(power.listenerCount(), 2u);
    }
    // The zeros and the first 1 show that building adds no listener; only adoption does, which the
    // first knob had already had when the third was built. The last three readings show widgets
    // destroyed in the order built. Each has already left its parameter when read, while later
    // widgets still listen: 1 for the knob, 1 for the switch, 0 for the conditional knob.
    EXPECT_EQ(seen, (std::vector<size_t>{0, 0, 1, 1, 1, 0})) << "three built, then the three destroyed";
    EXPECT_EQ(gain.listenerCount(), 0u);
    EXPECT_EQ(power.listenerCount(), 0u);
}

} // namespace
