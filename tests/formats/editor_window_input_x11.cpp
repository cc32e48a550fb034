// The pointer and the screen of a ParentWindow (X11): what a user does to the editor inside it and
// what it shows. Only the format tests drive an editor, so only they link XTest.
#include "tests/formats/editor_window_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace editorhost {

namespace {
Display* displayOf(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

void ParentWindow::movePointer(int x, int y) const
{
    Display* d = displayOf(display_);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

void ParentWindow::drag(int x0, int y0, int x1, int y1, const std::function<void()>& turn) const
{
    Display* d = displayOf(display_);
    movePointer(x0, y0);
    turn();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    turn();
    constexpr int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        movePointer(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        turn();
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    turn();
}

std::vector<uint32_t> ParentWindow::pixels(int x, int y, int width, int height) const
{
    Display* d = displayOf(display_);
    // Read from the screen, as it is shown: the window is at its origin.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::vector<uint32_t> rgb;
    if (!image)
        return rgb;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            rgb.push_back(uint32_t(XGetPixel(image, i, j) & 0xFFFFFF));
    XDestroyImage(image);
    return rgb;
}

} // namespace editorhost
