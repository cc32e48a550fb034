/*
 * Drives an IWindowListener as a simulated native window. tick advances a counter clock, lets the
 * listener animate and collect, and snapshots the pending bounds and areas. paint renders and
 * copies those snapshotted areas from the listener's buffer into screen_. runFrame joins the two;
 * while the window is hidden it only records in frameOwed_ that something changed, and setShown
 * later pays that with one full-window paint. reportSize handles every size change: it blanks
 * screen_ and takes a fresh buffer from the listener.
 */
#include "gui/offscreen_window.h"

#include <cstring>

namespace norix {

OffscreenWindow::OffscreenWindow(IWindowListener& listener, int32_t width, int32_t height) : listener_(listener)
{
    reportSize(width, height);
}

std::unique_ptr<IWindow> OffscreenWindow::create(const WindowCreateRequest& request)
{
    if (!request.listener)
        return nullptr;
    return std::make_unique<OffscreenWindow>(*request.listener, request.width, request.height);
}

void OffscreenWindow::reportSize(int32_t width, int32_t height)
{
    // Negative sizes become 0, which gives an empty screen_ and a clear loop that runs zero times.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    screen_.resize(width_, height_);
    for (int32_t y = 0; y < height_; ++y)
        std::memset(screen_.row(y), 0, size_t(width_) * 4);
    buffer_ = listener_.sizeChanged(width_, height_, {});
}

bool OffscreenWindow::resizeClientArea(int32_t width, int32_t height, bool alsoParents)
{
    ++resizeRequests_;
    lastAlsoParents_ = alsoParents;
    // A request for the current size is only counted; the listener hears no size change.
    if (width != width_ || height != height_)
        reportSize(width, height);
    return true;
}

void OffscreenWindow::pumpOneMessage()
{
    runFrame();
}

bool OffscreenWindow::tick(uint32_t ms)
{
    clockMs_ += ms;
    // dt runs from the previous tick, so time added by advanceClock counts: after advanceClock(10)
    // and then tick(15), dt is 0.025.
    const double dt = double(clockMs_ - lastTickMs_) * 0.001;
    const double time = double(clockMs_ - startMs_) * 0.001;
    lastTickMs_ = clockMs_;
    listener_.timerTick(dt, time);
    listener_.collectDirtyRegions();
    // This tick already collected, so a later paint need not collect again.
    collectBeforePaint_ = false;
    rememberPending();
    return !pending_.empty();
}

void OffscreenWindow::rememberPending()
{
    pending_ = listener_.pendingUpdateBounds();
    const std::span<const IntRect> areas = listener_.pendingUpdateAreas();
    pendingAreas_.assign(areas.begin(), areas.end());
}

void OffscreenWindow::paint(bool exposeAll)
{
    if (collectBeforePaint_) {
        collectBeforePaint_ = false;
        listener_.collectDirtyRegions();
        rememberPending();
    }
    listener_.paint(format_);
    ++paintCount_;
    if (exposeAll)
        pendingAreas_.assign(1, IntRect{0, 0, width_, height_});
    // The copy is bounded by both the window and the listener's buffer, which may be smaller.
    const IntRect screen{0, 0, std::min(width_, buffer_.width), std::min(height_, buffer_.height)};
    for (const IntRect& area : pendingAreas_) {
        const IntRect shown = area.intersected(screen);
        for (int32_t y = shown.minY; y < shown.maxY; ++y)
            std::memcpy(screen_.row(y) + shown.minX, buffer_.row(y) + shown.minX, size_t(shown.width()) * 4);
    }
    // Cleared so that a second paint without a new tick copies nothing.
    pending_ = {};
    pendingAreas_.clear();
}

bool OffscreenWindow::runFrame(uint32_t ms)
{
    const bool changed = tick(ms);
    if (!shown_) {
        // Changes over several hidden ticks add up to one owed frame.
        frameOwed_ |= changed;
        return false;
    }
    if (!changed)
        return false;
    paint();
    return true;
}

void OffscreenWindow::setShown(bool shown)
{
    // Only a hidden-to-shown change exposes; showing an already shown window paints nothing.
    const bool exposed = shown && !shown_;
    shown_ = shown;
    if (!exposed)
        return;
    if (frameOwed_)
        paint(true);
    frameOwed_ = false;
}

void OffscreenWindow::injectPointerMove(int32_t x, int32_t y, const MouseState& state)
{
    const int32_t dx = x - pointerX_, dy = y - pointerY_;
    pointerX_ = x;
    pointerY_ = y;
    listener_.pointerMoved(x, y, dx, dy, state);
}

bool OffscreenWindow::injectPointerPress(PointerButton button, bool isDoubleClick, const MouseState& state)
{
    return listener_.pointerPressed(pointerX_, pointerY_, button, isDoubleClick, state);
}

bool OffscreenWindow::injectPointerRelease(PointerButton button, const MouseState& state)
{
    return listener_.pointerReleased(pointerX_, pointerY_, button, state);
}

bool OffscreenWindow::injectWheel(int32_t dx, int32_t dy, const MouseState& state)
{
    return listener_.wheelTurned(pointerX_, pointerY_, dx, dy, state);
}

} // namespace norix
