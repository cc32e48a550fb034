// Looks at and drives a plug-in editor that a real host shows on an X display (the host checks'
// helper; the display is usually Xvfb).
//   x11_editor_probe find TITLE W H        absolute x y of the first window of size W x H inside
//                                           the viewable window titled TITLE
//   x11_editor_probe shot OUT.png          the whole screen as PNG
//   x11_editor_probe sum X Y W H           a checksum of the screen's pixels in that rectangle
//   x11_editor_probe colours X Y W H       how many distinct colours the screen shows in that rectangle
//   x11_editor_probe drag X0 Y0 X1 Y1      a left-button drag through XTest, in 20 steps
//   x11_editor_probe keys TITLE KEY...     gives the viewable window titled TITLE the keyboard focus
//                                           and presses each key, named as X names its key symbols
// Exit status 0 on success, 1 with a message otherwise.
#include "tests/graphics/png_writer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int failWith(const char* message)
{
    std::fprintf(stderr, "x11_editor_probe: %s\n", message);
    return 1;
}

std::string windowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

// Depth-first search below window for the first window of exactly width x height.
bool findSized(Display* display, Window window, int width, int height, Window& found)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool ok = false;
    for (unsigned i = 0; i < count && !ok; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.width == width && a.height == height &&
            a.map_state == IsViewable) {
            found = children[i];
            ok = true;
        } else {
            ok = findSized(display, children[i], width, height, found);
        }
    }
    if (children)
        XFree(children);
    return ok;
}

bool isViewable(Display* display, Window window)
{
    XWindowAttributes a;
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}

// Depth-first search below window for the first window titled title (viewable only, when asked).
bool findTitled(Display* display, Window window, const std::string& title, Window& found, bool viewable = false)
{
    if (windowName(display, window) == title && (!viewable || isViewable(display, window))) {
        found = window;
        return true;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool ok = false;
    for (unsigned i = 0; i < count && !ok; ++i)
        ok = findTitled(display, children[i], title, found, viewable);
    if (children)
        XFree(children);
    return ok;
}

int find(Display* display, const std::string& title, int width, int height)
{
    Window top = 0, editor = 0;
    if (!findTitled(display, DefaultRootWindow(display), title, top, true))
        return failWith("no viewable window with that title");
    if (!findSized(display, top, width, height, editor))
        return failWith("no viewable window of that size inside it");
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, editor, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    std::printf("%d %d\n", x, y);
    return 0;
}

XImage* grab(Display* display, int x, int y, int w, int h)
{
    return XGetImage(display, DefaultRootWindow(display), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
}

int shot(Display* display, const char* path)
{
    const int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
    XImage* image = grab(display, 0, 0, w, h);
    if (!image)
        return failWith("cannot read the screen");
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            rgb.push_back(uint8_t(p >> 16));
            rgb.push_back(uint8_t(p >> 8));
            rgb.push_back(uint8_t(p));
        }
    XDestroyImage(image);
    const std::vector<uint8_t> png = norix::test::makePng(uint32_t(w), uint32_t(h), 8, 2, rgb);
    FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(png.data(), 1, png.size(), file) != png.size())
        return failWith("cannot write the PNG");
    std::fclose(file);
    return 0;
}

int sum(Display* display, int x, int y, int w, int h)
{
    XImage* image = grab(display, x, y, w, h);
    if (!image)
        return failWith("cannot read the screen");
    uint64_t hash = 1469598103934665603ull;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            hash = (hash ^ (XGetPixel(image, i, j) & 0xFFFFFF)) * 1099511628211ull;
    XDestroyImage(image);
    std::printf("%016llx\n", static_cast<unsigned long long>(hash));
    return 0;
}

int colours(Display* display, int x, int y, int w, int h)
{
    XImage* image = grab(display, x, y, w, h);
    if (!image)
        return failWith("cannot read the screen");
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(w) * size_t(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            pixels.push_back(uint32_t(XGetPixel(image, i, j) & 0xFFFFFF));
    XDestroyImage(image);
    std::sort(pixels.begin(), pixels.end());
    std::printf("%zu\n", size_t(std::unique(pixels.begin(), pixels.end()) - pixels.begin()));
    return 0;
}

int drag(Display* display, int x0, int y0, int x1, int y1)
{
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return failWith("no XTest extension");
    XTestFakeMotionEvent(display, -1, x0, y0, CurrentTime);
    XSync(display, False);
    usleep(50000);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    constexpr int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        usleep(20000);
        XTestFakeMotionEvent(display, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, CurrentTime);
        XSync(display, False);
    }
    usleep(50000);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return 0;
}

// The error of the last request that failed, recorded instead of ending the program (Xlib's default):
// a window found a moment ago may be unmapped or gone by the time a request reaches the server.
int lastXError = 0;
int recordXError(Display*, XErrorEvent* error)
{
    lastXError = error->error_code;
    return 0;
}

// Gives the window titled title the keyboard focus, once it is viewable: a host maps a new window (a
// dialog) some time after naming it, and the server refuses the focus to a window not on screen.
// Waits at most 20 s, trying again while the window comes and goes.
bool focusTitled(Display* display, const std::string& title)
{
    for (int tries = 0; tries < 200; ++tries) {
        Window target = 0;
        if (findTitled(display, DefaultRootWindow(display), title, target, true)) {
            lastXError = 0;
            XSetInputFocus(display, target, RevertToParent, CurrentTime);
            XSync(display, False);
            if (lastXError == 0)
                return true;
        }
        usleep(100000);
    }
    return false;
}

// Gives the window titled title the keyboard focus (without a window manager no window gets it
// otherwise) and presses and releases each key, named as X names its key symbols ("a", "Return",
// "F10"). The pointer first leaves the window, so that no child window under it (a plug-in's own
// editor) takes the keys.
int keys(Display* display, const std::string& title, char** names, int count)
{
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return failWith("no XTest extension");
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, -1, DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1, CurrentTime);
    if (!focusTitled(display, title))
        return failWith("no viewable window with that title took the focus");
    for (int i = 0; i < count; ++i) {
        const KeySym symbol = XStringToKeysym(names[i]);
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0)
            return failWith("a key name without a key");
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        usleep(50000);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return failWith("usage: find TITLE W H | shot OUT.png | sum X Y W H | drag X0 Y0 X1 Y1 | colours X Y W H | keys TITLE KEY...");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return failWith("cannot open the display");
    XSetErrorHandler(recordXError);
    const std::string command = argv[1];
    auto number = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };
    int status = 1;
    if (command == "find" && argc == 5)
        status = find(display, argv[2], number(3), number(4));
    else if (command == "shot" && argc == 3)
        status = shot(display, argv[2]);
    else if (command == "sum" && argc == 6)
        status = sum(display, number(2), number(3), number(4), number(5));
    else if (command == "colours" && argc == 6)
        status = colours(display, number(2), number(3), number(4), number(5));
    else if (command == "drag" && argc == 6)
        status = drag(display, number(2), number(3), number(4), number(5));
    else if (command == "keys" && argc >= 4)
        status = keys(display, argv[2], argv + 3, argc - 3);
    else
        status = failWith("bad arguments");
    XCloseDisplay(display);
    return status;
}
