#pragma once
// OffscreenWindow: an IWindow over memory, for tests, benchmarks and rendering frames to files
// without a display. It behaves like the native windows toward the editor root (the first size
// report while it is created, timer ticks that animate, collect and ask for the pending bounds,
// paints that render and then copy the painted region to the "screen"), but its clock is a counter
// that only moves when told, and its input comes from the inject* calls.
//
// The screen: a window-size image of 4-byte pixels in the window's pixel format that receives,
// after every paint, the pending areas from the editor's window buffer, as a native window
// copies its update region to the display.
//
// It can be hidden as a native window can (the host unmapped it): ticks go on, frames are not
// painted, and showing it again paints what changed meanwhile in one frame.
//
// Threads: [UI thread] only, like every window: the thread that drives it plays the host's UI thread.
#include "graphics/image.h"
#include "platform/window.h"
#include "platform/window_factory.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace norix {

class OffscreenWindow final : public IWindow {
public:
    static constexpr int32_t timerPeriodMs = 15;

    // Reports its size to the listener at once (a native window does so while it is shown).
    OffscreenWindow(IWindowListener& listener, int32_t width, int32_t height);

    // The WindowFactory of offscreen windows: any backend, any parent; null without a listener.
    static std::unique_ptr<IWindow> create(const WindowCreateRequest& request);
    // The offscreen window behind an editor's window, or null when it is another kind.
    static OffscreenWindow* from(IWindow* window) { return dynamic_cast<OffscreenWindow*>(window); }

    // --- IWindow ---------------------------------------------------------------------------------
    // One timer tick (the clock moves by one period), then a paint when something is pending.
    void pumpOneMessage() override;
    bool windowClosed() override { return closed_; }
    int64_t clockMilliseconds() override { return int64_t(clockMs_); }
    void* nativeHandle() override { return this; }
    // Takes the new size at once and reports it (there is no window system to refuse it).
    bool resizeClientArea(int32_t width, int32_t height, bool alsoParents) override;

    // --- Time and painting -----------------------------------------------------------------------
    // The clock moves by ms without a tick.
    void advanceClock(uint32_t ms) { clockMs_ += ms; }
    // A timer tick after ms more: timerTick, collectDirtyRegions, then the pending bounds are
    // remembered for the next paint. Returns whether something is pending.
    bool tick(uint32_t ms = timerPeriodMs);
    // A paint: collects first when no tick came since the window was made, renders, and copies
    // the remembered bounds (the whole window when exposeAll) to the screen.
    void paint(bool exposeAll = false);
    // tick, then paint when something is pending and the window can be seen; returns whether
    // it painted.
    bool runFrame(uint32_t ms = timerPeriodMs);
    // Hides or shows the window. Showing it exposes it: one paint when something changed while
    // it was hidden, and the whole window copied to the screen.
    void setShown(bool shown);
    bool shown() const { return shown_; }
    void setPixelFormat(WindowPixelFormat format) { format_ = format; }
    WindowPixelFormat pixelFormat() const { return format_; }

    // --- Input, in window pixels -----------------------------------------------------------------
    // Presses and releases happen where the pointer last moved to (as with a native window).
    void injectPointerMove(int32_t x, int32_t y, const MouseState& state = {});
    bool injectPointerPress(PointerButton button = PointerButton::left, bool isDoubleClick = false,
                            const MouseState& state = {});
    bool injectPointerRelease(PointerButton button = PointerButton::left, const MouseState& state = {});
    bool injectWheel(int32_t dx, int32_t dy, const MouseState& state = {});
    bool injectKeyPress(KeyCode key) { return listener_.keyPressed(key); }
    bool injectKeyRelease(KeyCode key) { return listener_.keyReleased(key); }
    void injectCaptureLost() { listener_.captureLost(); }
    void injectPointerLeave() { listener_.pointerLeftWindow(); }
    // The user closed the window.
    void injectClose() { closed_ = true; }

    // --- What happened ---------------------------------------------------------------------------
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    WindowBufferView buffer() const { return buffer_; }
    const OwnedImage<uint32_t>& screen() const { return screen_; }
    int32_t paintCount() const { return paintCount_; }
    int32_t resizeRequests() const { return resizeRequests_; }
    bool lastResizeAlsoParents() const { return lastAlsoParents_; }
    CursorKind cursor() { return listener_.currentCursor(); }

private:
    void reportSize(int32_t width, int32_t height);
    void rememberPending();

    IWindowListener& listener_;
    int32_t width_ = 0, height_ = 0;
    WindowBufferView buffer_{};
    OwnedImage<uint32_t> screen_;
    WindowPixelFormat format_ = WindowPixelFormat::bgra;
    int64_t clockMs_ = 0, startMs_ = 0, lastTickMs_ = 0;
    IntRect pending_{};
    std::vector<IntRect> pendingAreas_;
    bool shown_ = true;
    bool frameOwed_ = false; // something changed while hidden
    bool collectBeforePaint_ = true;
    bool closed_ = false;
    int32_t pointerX_ = 0, pointerY_ = 0;
    int32_t paintCount_ = 0, resizeRequests_ = 0;
    bool lastAlsoParents_ = false;
};

} // namespace norix
