#pragma once
// An editor root on an offscreen window with a compositor that records what it is asked to light
// and lights by copying the diffuse map (alpha made opaque), so frames can be checked exactly.
#include "gui/gui_graphics.h"
#include "gui/offscreen_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace guitest {

using namespace norix;

class CopyingCompositor final : public ICompositor {
public:
    void prepareBuffers(int32_t width, int32_t height, int32_t, int32_t) override
    {
        preparedWidth = width;
        preparedHeight = height;
        ++prepareCalls;
    }
    void lightTiles(const ImageView<ColorRGBA8>& output, std::span<const IntRect> tiles, const Mipmap<ColorRGBA8>& diffuse,
                    const Mipmap<ColorRGBA8>&, const Mipmap<ColorL16>&) override
    {
        ++lightCalls;
        for (const IntRect& t : tiles) {
            lastTiles.push(t);
            for (int32_t y = t.minY; y < t.maxY; ++y)
                for (int32_t x = t.minX; x < t.maxX; ++x) {
                    ColorRGBA8 c = diffuse.level(0).at(x, y);
                    c.a = 255;
                    output.at(x, y) = c;
                }
        }
    }
    int32_t preparedWidth = 0, preparedHeight = 0, prepareCalls = 0, lightCalls = 0;
    RectList lastTiles; // every tile lit since the test last cleared it
};

// The compositor the last editor made (factories are plain functions).
inline CopyingCompositor*& lastCompositor()
{
    static CopyingCompositor* compositor = nullptr;
    return compositor;
}

inline std::unique_ptr<ICompositor> makeCopyingCompositor(ThreadPool&)
{
    auto compositor = std::make_unique<CopyingCompositor>();
    lastCompositor() = compositor.get();
    return compositor;
}

inline EditorRootServices offscreenServices(int32_t workers = 2)
{
    EditorRootServices services;
    services.windowFactory = OffscreenWindow::create;
    services.compositorFactory = makeCopyingCompositor;
    services.maxWorkers = workers;
    return services;
}

inline SizeRules twoScales()
{
    return SizeRules::listed(800, 550, {1.0f, 2.0f});
}

// A root of a chosen flag set; the default draws nothing of its own.
class TestRoot : public GUIGraphics {
public:
    explicit TestRoot(uint32_t flags = 0, SizeRules rules = twoScales(), int32_t workers = 2)
        : GUIGraphics(rules, flags, offscreenServices(workers)), copying(*lastCompositor())
    {
    }
    // Opens the offscreen window (at the editor's size) and returns it.
    OffscreenWindow& open()
    {
        openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
        return *OffscreenWindow::from(editorWindow());
    }
    CopyingCompositor& copying;
};

// An element that fills its dirty rectangles with one colour on the layers its flags name and
// counts its draws.
class SolidElement : public UIElement {
public:
    SolidElement(UIContext& context, uint32_t flags, ColorRGBA8 colour) : UIElement(context, flags), colour(colour) {}
    void drawRawLayer(const ImageView<ColorRGBA8>& raw, std::span<const IntRect> rects) override
    {
        ++rawDraws;
        for (const IntRect& r : rects) {
            rawRects.push_back(r);
            fill(raw, r, colour);
        }
    }
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, std::span<const IntRect> rects) override
    {
        ++pbrDraws;
        for (const IntRect& r : rects) {
            pbrRects.push_back(r);
            fill(diffuse, r, colour);
            fill(material, r, ColorRGBA8{128, 255, 128, 255});
            for (int32_t y = r.minY; y < r.maxY; ++y)
                for (int32_t x = r.minX; x < r.maxX; ++x)
                    depth.at(x, y).l = uint16_t(1000 + x + 7 * y);
        }
    }
    static void fill(const ImageView<ColorRGBA8>& view, const IntRect& r, ColorRGBA8 c)
    {
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x)
                view.at(x, y) = c;
    }
    ColorRGBA8 colour;
    std::atomic<int> rawDraws{0}, pbrDraws{0};
    std::vector<IntRect> rawRects, pbrRects;
};

inline uint32_t packed(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

} // namespace guitest
