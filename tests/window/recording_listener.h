#pragma once
// A window listener for the window back-end tests: records every event and paints a known pattern
// into its window buffer, only inside what it was asked to repaint (as the editor does).
#include "platform/window.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace windowtest {

using namespace norix;
using norix::KeyCode; // not X11's own KeyCode

struct PointerEvent {
    enum Kind { pressed, released, wheel, moved, captureLost, leftWindow } kind = moved;
    int32_t x = 0, y = 0;
    PointerButton button = PointerButton::left;
    bool isDoubleClick = false;
    int32_t dx = 0, dy = 0;
    MouseState state;
};

struct Tick {
    double dt, time;
};

class RecordingListener final : public IWindowListener {
public:
    std::vector<PointerEvent> pointerEvents;
    std::vector<std::pair<KeyCode, bool>> keys; // key, pressed
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<Tick> ticks;
    int paints = 0;
    uint32_t generation = 0;

    // The pixel the pattern of a generation has at (x, y): every row and column differs, so a
    // flipped or shifted copy never matches.
    static uint32_t patternPixel(int32_t x, int32_t y, uint32_t generation)
    {
        return 0xFF000000u | (uint32_t(x * 5 + int32_t(generation) * 60) & 0xFF) << 16 | (uint32_t(y * 3) & 0xFF) << 8 |
               (uint32_t(x + 2 * y + int32_t(generation) * 31) & 0xFF);
    }

    // Asks for rect to be repainted with the next generation of the pattern.
    void invalidate(const IntRect& rect)
    {
        ++generation;
        dirty_ = rect;
        pending_ = rect;
    }

    // The window buffer: the window's own memory when it offered some (shared with the server).
    std::span<const uint32_t> buffer() const { return pixels_; }
    bool usesOfferedMemory() const { return pixels_.data() != buffer_.data(); }
    IntRect bufferBounds() const { return {0, 0, width_, height_}; }

    bool pointerPressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override
    {
        pointerEvents.push_back({PointerEvent::pressed, x, y, button, isDoubleClick, 0, 0, state});
        return true;
    }
    bool pointerReleased(int32_t x, int32_t y, PointerButton button, const MouseState& state) override
    {
        pointerEvents.push_back({PointerEvent::released, x, y, button, false, 0, 0, state});
        return true;
    }
    bool wheelTurned(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override
    {
        pointerEvents.push_back({PointerEvent::wheel, x, y, PointerButton::left, false, dx, dy, state});
        return true;
    }
    void pointerMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override
    {
        pointerEvents.push_back({PointerEvent::moved, x, y, PointerButton::left, false, dx, dy, state});
    }
    bool keyPressed(KeyCode key) override
    {
        keys.emplace_back(key, true);
        return true;
    }
    bool keyReleased(KeyCode key) override
    {
        keys.emplace_back(key, false);
        return true;
    }
    void paint(WindowPixelFormat) override
    {
        ++paints;
        const IntRect area = dirty_.intersected(bufferBounds());
        for (int32_t y = area.minY; y < area.maxY; ++y)
            for (int32_t x = area.minX; x < area.maxX; ++x)
                pixels_[size_t(y) * size_t(width_) + size_t(x)] = patternPixel(x, y, generation);
        dirty_ = pending_ = {};
    }
    WindowBufferView sizeChanged(int32_t width, int32_t height, const WindowBufferView& offered) override
    {
        sizes.emplace_back(width, height);
        width_ = width;
        height_ = height;
        const size_t count = size_t(width) * size_t(height);
        buffer_.assign(count, 0);
        pixels_ = {buffer_.data(), count};
        if (offered.pixels && offered.width == width && offered.height == height && offered.pitch == int64_t(width) * 4)
            pixels_ = {offered.pixels, count};
        dirty_ = pending_ = bufferBounds();
        return {width, height, int64_t(width) * 4, pixels_.data()};
    }
    void collectDirtyRegions() override {}
    IntRect pendingUpdateBounds() override { return pending_; }
    std::span<const IntRect> pendingUpdateAreas() override { return {&pending_, pending_.empty() ? 0u : 1u}; }
    void captureLost() override { pointerEvents.push_back(only(PointerEvent::captureLost)); }
    void pointerLeftWindow() override { pointerEvents.push_back(only(PointerEvent::leftWindow)); }
    void timerTick(double dt, double time) override { ticks.push_back({dt, time}); }
    CursorKind currentCursor() override { return CursorKind::arrow; }

    // The recorded events of one kind.
    std::vector<PointerEvent> eventsOf(PointerEvent::Kind kind) const
    {
        std::vector<PointerEvent> found;
        for (const PointerEvent& e : pointerEvents)
            if (e.kind == kind)
                found.push_back(e);
        return found;
    }

private:
    static PointerEvent only(PointerEvent::Kind kind)
    {
        PointerEvent event;
        event.kind = kind;
        return event;
    }

    std::vector<uint32_t> buffer_;
    std::span<uint32_t> pixels_; // buffer_ or the offered memory
    int32_t width_ = 0, height_ = 0;
    IntRect dirty_, pending_;
};

} // namespace windowtest
