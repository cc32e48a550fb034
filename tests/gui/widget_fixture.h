#pragma once
// Shared pieces of the widget tests: parameters that record what happens to them, material maps
// with a recognisable background, and the crop-invariance check every drawn widget goes through.
#include "client/parameter_kinds.h"
#include "gui/event_routing.h"
#include "tests/gui/edit_value.h"
#include "tests/gui/fake_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <span>
#include <vector>

namespace guitest {

// Records gestures and value changes of the parameters it is attached to, in order.
class GestureRecorder final : public IParameterListener {
public:
    struct Event {
        char kind; // 'b' began, 'c' changed, 'e' ended
        const Parameter* parameter;
        double normalized;
    };
    explicit GestureRecorder(std::initializer_list<Parameter*> parameters) : watched_(parameters)
    {
        for (Parameter* p : watched_)
            p->attachListener(*this);
    }
    ~GestureRecorder() override
    {
        for (Parameter* p : watched_)
            p->detachListener(*this);
    }
    void parameterValueChanged(Parameter& p) override { events.push_back({'c', &p, p.currentNormalized()}); }
    void parameterEditBegan(Parameter& p) override { events.push_back({'b', &p, p.currentNormalized()}); }
    void parameterEditEnded(Parameter& p) override { events.push_back({'e', &p, p.currentNormalized()}); }

    int count(char kind, const Parameter* p = nullptr) const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.kind == kind && (!p || e.parameter == p);
        return n;
    }
    // Every change of p lies inside a gesture of p, and gestures never nest or stay open.
    bool balanced(const Parameter& p) const
    {
        int open = 0;
        for (const Event& e : events) {
            if (e.parameter != &p)
                continue;
            open += e.kind == 'b' ? 1 : e.kind == 'e' ? -1 : 0;
            if (open < 0 || open > 1 || (e.kind == 'c' && open != 1))
                return false;
        }
        return open == 0;
    }
    std::string kinds() const
    {
        std::string s;
        for (const Event& e : events)
            s += e.kind;
        return s;
    }

    std::vector<Event> events;

private:
    std::vector<Parameter*> watched_;
};

// The three PBR maps of one element, filled with a background that varies per pixel so that
// blends and untouched pixels both show.
struct PbrMaps {
    ImageRGBA8 diffuse, material;
    ImageL16 depth;

    PbrMaps(int32_t w, int32_t h)
    {
        diffuse.resize(w, h);
        material.resize(w, h);
        depth.resize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                diffuse.at(x, y) = ColorRGBA8{uint8_t(x * 7), uint8_t(y * 5), uint8_t(x + y), uint8_t(20 + x % 9)};
                material.at(x, y) = ColorRGBA8{128, uint8_t(200 + y % 7), 128, 255};
                depth.at(x, y) = ColorL16{uint16_t(15000 + 37 * x + 11 * y)};
            }
    }
    void draw(UIElement& e, std::span<const IntRect> rects)
    {
        e.drawPBRLayer(diffuse.view(), depth.view(), material.view(), rects);
    }
    void drawAll(UIElement& e)
    {
        const IntRect all{0, 0, diffuse.width(), diffuse.height()};
        draw(e, {&all, 1});
    }
};

// The Raw layer of one element, with a varying background.
struct RawMap {
    ImageRGBA8 raw;
    RawMap(int32_t w, int32_t h)
    {
        raw.resize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                raw.at(x, y) = ColorRGBA8{uint8_t(x * 3), uint8_t(y * 3), 60, uint8_t(x * y)};
    }
    void draw(UIElement& e, std::span<const IntRect> rects) { e.drawRawLayer(raw.view(), rects); }
    void drawAll(UIElement& e)
    {
        const IntRect all{0, 0, raw.width(), raw.height()};
        draw(e, {&all, 1});
    }
};

// Canvas fills store a colour within a step or two of itself (their coverage tops out just short
// of full), so colour checks of canvas-drawn pixels allow that much per channel.
inline ::testing::AssertionResult nearColor(ColorRGBA8 actual, ColorRGBA8 expected, int tolerance = 2)
{
    auto near = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= tolerance; };
    if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b) && near(actual.a, expected.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
                                         << int(actual.a) << ") is not near (" << int(expected.r) << ", " << int(expected.g)
                                         << ", " << int(expected.b) << ", " << int(expected.a) << ")";
}

template <typename Pixel>
::testing::AssertionResult sameInside(const OwnedImage<Pixel>& partial, const OwnedImage<Pixel>& full,
                                      const OwnedImage<Pixel>& untouched, std::span<const IntRect> rects)
{
    for (int32_t y = 0; y < full.height(); ++y)
        for (int32_t x = 0; x < full.width(); ++x) {
            bool inside = false;
            for (const IntRect& r : rects)
                inside = inside || r.contains(x, y);
            const Pixel& want = inside ? full.at(x, y) : untouched.at(x, y);
            if (!(partial.at(x, y) == want))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") "
                                                     << (inside ? "differs from the full draw" : "was touched");
        }
    return ::testing::AssertionSuccess();
}

// Partial dirty rectangles used by every crop-invariance test of a w x h element.
inline std::vector<std::vector<IntRect>> partialRectSets(int32_t w, int32_t h)
{
    return {{{0, h / 2, w, h}},
            {{w / 3, h / 4, w - 2, h - 3}},
            {{1, 1, 2, 2}, {w / 2, 0, w / 2 + 3, h}},
            {{0, 0, w / 2, h / 2}, {w / 2, h / 2, w, h}},
            {{w - 7, 3, w, 11}}};
}

// Drawing a widget's partial dirty rectangles equals the same region of a full draw and leaves
// every other pixel as it was. Maps is PbrMaps or RawMap; check compares one set of maps.
template <typename Maps, typename Check>
void expectCropInvariant(UIElement& e, Check check)
{
    const IntRect p = e.position();
    Maps full(p.width(), p.height()), untouched(p.width(), p.height());
    full.drawAll(e);
    for (const auto& rects : partialRectSets(p.width(), p.height())) {
        Maps part(p.width(), p.height());
        part.draw(e, rects);
        SCOPED_TRACE(::testing::Message() << "first rect " << rects[0].minX << "," << rects[0].minY << " "
                                          << rects[0].maxX << "," << rects[0].maxY);
        check(part, full, untouched, rects);
    }
}

inline void expectPbrCropInvariant(UIElement& e)
{
    expectCropInvariant<PbrMaps>(e, [](const PbrMaps& part, const PbrMaps& full, const PbrMaps& untouched, auto rects) {
        EXPECT_TRUE(sameInside(part.diffuse, full.diffuse, untouched.diffuse, rects));
        EXPECT_TRUE(sameInside(part.material, full.material, untouched.material, rects));
        EXPECT_TRUE(sameInside(part.depth, full.depth, untouched.depth, rects));
    });
}

inline void expectRawCropInvariant(UIElement& e)
{
    expectCropInvariant<RawMap>(e, [](const RawMap& part, const RawMap& full, const RawMap& untouched, auto rects) {
        EXPECT_TRUE(sameInside(part.raw, full.raw, untouched.raw, rects));
    });
}

// A root with an input router for the widgets under test.
struct WidgetTree {
    FakeRoot root;
    InputRouter router{root, *root.context};

    UIContext& context() { return *root.context; }
    bool click(int32_t x, int32_t y, MouseState state = {}, bool isDoubleClick = false)
    {
        state.leftDown = true;
        const bool handled = router.pointerPressed(x, y, PointerButton::left, isDoubleClick, state);
        state.leftDown = false;
        router.pointerReleased(x, y, PointerButton::left, state);
        return handled;
    }
    size_t pbrInvalidations() { return drain(root.context->pbrAreas).size(); }
    size_t rawInvalidations() { return drain(root.context->rawAreas).size(); }
};

} // namespace guitest
