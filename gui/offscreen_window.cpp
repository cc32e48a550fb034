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
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    screen_.resize(width_, height_);
    for (int32_t y = 0; y < height_; ++y)
        std::memset(screen_.row(y), 0, size_t(width_) * 4);
    buffer_ = listener_.sizeChanged(width_, height_);
}

bool OffscreenWindow::resizeClientArea(int32_t width, int32_t height, bool alsoParents)
{
    ++resizeRequests_;
    lastAlsoParents_ = alsoParents;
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
    const double dt = double(clockMs_ - lastTickMs_) * 0.001;
    const double time = double(clockMs_ - startMs_) * 0.001;
    lastTickMs_ = clockMs_;
    listener_.timerTick(dt, time);
    listener_.collectDirtyRegions();
    collectBeforePaint_ = false;
    pending_ = listener_.pendingUpdateBounds();
    return !pending_.empty();
}

void OffscreenWindow::paint(bool exposeAll)
{
    if (collectBeforePaint_) {
        collectBeforePaint_ = false;
        listener_.collectDirtyRegions();
        pending_ = listener_.pendingUpdateBounds();
    }
    listener_.paint(format_);
    ++paintCount_;
    IntRect shown = exposeAll ? IntRect{0, 0, width_, height_} : pending_;
    shown = shown.intersected({0, 0, std::min(width_, buffer_.width), std::min(height_, buffer_.height)});
    pending_ = {};
    if (shown.empty())
        return;
    for (int32_t y = shown.minY; y < shown.maxY; ++y)
        std::memcpy(screen_.row(y) + shown.minX, buffer_.row(y) + shown.minX, size_t(shown.width()) * 4);
}

bool OffscreenWindow::runFrame(uint32_t ms)
{
    if (!tick(ms))
        return false;
    paint();
    return true;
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
