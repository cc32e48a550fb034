#include "platform/x11/x11_window.h"

#include "core/entry_guard.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace norix::x11 {

namespace {

constexpr long eventMask = ExposureMask | VisibilityTracker::ownEventMask | ButtonPressMask | ButtonReleaseMask |
                           PointerMotionMask | KeyPressMask | KeyReleaseMask | LeaveWindowMask;

constexpr size_t maxCopiedPieces = 16;

// The window buffer holds B, G, R, A bytes: a little-endian 0xAARRGGBB word, which is what a
// 24-bit true-colour visual with these masks shows.
bool showsBufferPixels(const Visual* visual, int depth)
{
    return visual->c_class == TrueColor && (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
}

bool pointerButtonOf(unsigned int xButton, PointerButton& button)
{
    switch (xButton) {
    case Button1: button = PointerButton::left; return true;
    case Button2: button = PointerButton::middle; return true;
    case Button3: button = PointerButton::right; return true;
    case 8: button = PointerButton::extra1; return true;
    case 9: button = PointerButton::extra2; return true;
    default: return false;
    }
}

unsigned buttonBit(PointerButton button)
{
    return 1u << unsigned(button);
}

} // namespace

std::unique_ptr<X11Window> X11Window::create(const WindowCreateRequest& request)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    std::unique_ptr<X11Window> window(new X11Window(display, request.listener));
    if (!window->open(::Window(reinterpret_cast<uintptr_t>(request.parent)), request.width, request.height))
        return nullptr;
    return window;
}

X11Window::X11Window(Display* display, IWindowListener* listener) : display_(display), listener_(listener)
{
    watchDisplay(display_);
}

X11Window::~X11Window()
{
    destroyWindow();
    shared_.reset(); // the editor let go of it when it closed the window
    if (gc_)
        XFreeGC(display_, gc_);
    XCloseDisplay(display_);
    unwatchDisplay(display_);
}

bool X11Window::open(::Window parent, int32_t width, int32_t height)
{
    const int screen = DefaultScreen(display_);
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    if (!showsBufferPixels(visual_, depth_))
        return false;
    const uint64_t errorsBefore = errorsOn(display_);
    parent_ = parent ? parent : RootWindow(display_, screen);

    XSetWindowAttributes attributes = {};
    attributes.background_pixmap = None; // nothing is drawn before the editor's own pixels
    attributes.border_pixel = 0;
    attributes.colormap = DefaultColormap(display_, screen);
    attributes.event_mask = eventMask;
    window_ = XCreateWindow(display_, parent_, 0, 0, unsigned(std::max(width, 1)), unsigned(std::max(height, 1)), 0,
                            depth_, InputOutput, visual_, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask,
                            &attributes);
    if (!parent) {
        // A window of its own (no host): closing it is the window manager's delete request.
        deleteWindowAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &deleteWindowAtom_, 1);
    }
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    // Key repeat then sends presses only, as Windows does, instead of release-press pairs.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    XMapWindow(display_, window_);
    XSync(display_, False);
    if (errorsOn(display_) != errorsBefore) {
        window_ = 0; // creating it failed: there is nothing to destroy
        return false;
    }
    visibility_.watch(display_, window_);
    startMs_ = lastTickMs_ = clockMilliseconds();
    if (listener_)
        guardedHostCall([&] { reportSize(std::max(width, 1), std::max(height, 1)); });
    return true;
}

void X11Window::destroyWindow()
{
    releaseImage();
    if (window_ && !closed_)
        XDestroyWindow(display_, window_);
    window_ = 0;
    closed_ = true;
    XSync(display_, False);
}

void X11Window::releaseImage()
{
    if (image_) {
        image_->data = nullptr; // the pixels belong to the editor
        XDestroyImage(image_);
        image_ = nullptr;
    }
}

void* X11Window::nativeHandle()
{
    return reinterpret_cast<void*>(uintptr_t(window_));
}

int X11Window::eventFileDescriptor()
{
    return ConnectionNumber(display_);
}

int64_t X11Window::clockMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + (now.tv_nsec + 500000) / 1000000;
}

void X11Window::pumpOneMessage()
{
    if (!XPending(display_)) {
        const int64_t untilTick = lastTickMs_ + timerPeriodMs - clockMilliseconds();
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, int(std::clamp<int64_t>(untilTick, 0, timerPeriodMs)));
    }
    processPendingEvents();
}

void X11Window::processPendingEvents()
{
    guardedHostCall([&] {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (listener_)
                handleEvent(event);
        }
        if (listener_ && !closed_)
            runTimerIfDue();
        XFlush(display_);
    });
}

bool X11Window::resizeClientArea(int32_t width, int32_t height, bool alsoParents)
{
    if (closed_ || width < 1 || height < 1)
        return false;
    const uint64_t errorsBefore = errorsOn(display_);
    XWindowAttributes own = {};
    XGetWindowAttributes(display_, window_, &own);
    XResizeWindow(display_, window_, unsigned(width), unsigned(height));
    XWindowAttributes parent = {};
    if (alsoParents && parent_ != DefaultRootWindow(display_) && XGetWindowAttributes(display_, parent_, &parent)) {
        const int32_t dx = width - own.width, dy = height - own.height;
        XResizeWindow(display_, parent_, unsigned(std::max(parent.width + dx, 1)),
                      unsigned(std::max(parent.height + dy, 1)));
    }
    XSync(display_, False);
    return errorsOn(display_) == errorsBefore;
}

void X11Window::handleEvent(XEvent& event)
{
    if ((shared_ && shared_->takeCompletion(event)) || closed_ || visibility_.handle(event) ||
        event.xany.window != window_)
        return;
    switch (event.type) {
    case Expose:
        renderIfStale();
        copyToScreen({event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                      event.xexpose.y + event.xexpose.height});
        break;
    case ConfigureNotify:
        reportSize(event.xconfigure.width, event.xconfigure.height);
        break;
    case DestroyNotify:
        // Destroyed from outside (the host destroyed its own window first): nothing left to tear down.
        releaseImage();
        closed_ = true;
        break;
    case ClientMessage:
        if (deleteWindowAtom_ && Atom(event.xclient.data.l[0]) == deleteWindowAtom_)
            destroyWindow();
        break;
    case ButtonPress: onButtonPress(event.xbutton); break;
    case ButtonRelease: onButtonRelease(event.xbutton); break;
    case MotionNotify: onMotion(event.xmotion); break;
    case LeaveNotify: onLeave(event.xcrossing); break;
    case KeyPress:
    case KeyRelease: onKey(event.xkey); break;
    default: break;
    }
}

void X11Window::runTimerIfDue()
{
    const int64_t now = clockMilliseconds();
    if (now - lastTickMs_ < timerPeriodMs)
        return;
    const double dt = double(now - lastTickMs_) * 0.001;
    const double time = double(now - startMs_) * 0.001;
    lastTickMs_ = now;
    listener_->timerTick(dt, time);
    listener_->collectDirtyRegions();
    const IntRect bounds = listener_->pendingUpdateBounds();
    const bool changed = !bounds.empty();
    if (!visibility_.canBeSeen()) {
        stale_ |= changed; // drawn once it shows again
        return;
    }
    if (!changed && !stale_)
        return;
    waitUntilBufferRead();
    if (stale_) {
        // Whatever the screen shows of an old frame or of nothing: all of it again.
        listener_->paint(WindowPixelFormat::bgra);
        stale_ = false;
        return copyToScreen(bufferView_.bounds());
    }
    // The pieces are read before the paint, which forgets them; past a few, one copy of their
    // bounds costs less than a request for each.
    const std::span<const IntRect> areas = listener_->pendingUpdateAreas();
    if (areas.size() <= maxCopiedPieces)
        pieces_.assign(areas.begin(), areas.end());
    else
        pieces_.assign(1, bounds);
    listener_->paint(WindowPixelFormat::bgra);
    for (const IntRect& piece : pieces_)
        copyToScreen(piece);
}

void X11Window::reportSize(int32_t width, int32_t height)
{
    if (sizeReported_ && width == clientWidth_ && height == clientHeight_)
        return;
    sizeReported_ = true;
    clientWidth_ = width;
    clientHeight_ = height;
    releaseImage();
    std::unique_ptr<SharedImage> offered = SharedImage::create(display_, visual_, depth_, width, height);
    const WindowBufferView offer = offered ? offered->view() : WindowBufferView{};
    bufferView_ = listener_->sizeChanged(width, height, offer);
    // The listener let go of the memory offered before (freed here once the server read it); the
    // new one stays until the next size, whether it was taken or not.
    shared_ = std::move(offered);
    sharedInUse_ = shared_ && !bufferView_.empty() && bufferView_.pixels == offer.pixels;
    stale_ = true;
    if (sharedInUse_ || bufferView_.empty() || !bufferView_.pixels || bufferView_.pitch <= 0 || bufferView_.pitch % 4)
        return;
    image_ = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, reinterpret_cast<char*>(bufferView_.pixels),
                          unsigned(bufferView_.width), unsigned(bufferView_.height), 32, int(bufferView_.pitch));
    if (image_) {
        image_->byte_order = LSBFirst; // the buffer's order; Xlib swaps for a server that differs
        XInitImage(image_);
    }
}

// The first expose after a size change, or after changes while the window could not be seen, finds
// no frame for them in the buffer: it is rendered once here.
void X11Window::waitUntilBufferRead()
{
    if (sharedInUse_)
        shared_->waitUntilRead();
}

void X11Window::renderIfStale()
{
    if (!stale_)
        return;
    waitUntilBufferRead();
    stale_ = false;
    listener_->collectDirtyRegions();
    listener_->paint(WindowPixelFormat::bgra);
}

void X11Window::copyToScreen(const IntRect& rect)
{
    const IntRect area = rect.intersected(bufferView_.bounds());
    if (area.empty())
        return;
    if (sharedInUse_)
        return shared_->put(window_, gc_, area);
    if (!image_)
        return;
    XPutImage(display_, window_, gc_, image_, area.minX, area.minY, area.minX, area.minY, unsigned(area.width()),
              unsigned(area.height()));
}

MouseState X11Window::mouseState(unsigned int modifiers) const
{
    MouseState state;
    state.leftDown = heldButtons_ & buttonBit(PointerButton::left);
    state.rightDown = heldButtons_ & buttonBit(PointerButton::right);
    state.middleDown = heldButtons_ & buttonBit(PointerButton::middle);
    state.x1Down = heldButtons_ & buttonBit(PointerButton::extra1);
    state.x2Down = heldButtons_ & buttonBit(PointerButton::extra2);
    state.ctrlDown = modifiers & ControlMask;
    state.shiftDown = modifiers & ShiftMask;
    state.altDown = modifiers & Mod1Mask;
    return state;
}

void X11Window::onButtonPress(const XButtonEvent& event)
{
    if (event.button == Button4 || event.button == Button5) {
        listener_->wheelTurned(event.x, event.y, 0, event.button == Button4 ? 1 : -1, mouseState(event.state));
        return;
    }
    PointerButton button;
    if (!pointerButtonOf(event.button, button))
        return;
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    heldButtons_ |= buttonBit(button);
    lastMouseX_ = event.x;
    lastMouseY_ = event.y;
    const bool isDoubleClick = doubleClick_.press(button, event.x, event.y, uint32_t(event.time));
    listener_->pointerPressed(event.x, event.y, button, isDoubleClick, mouseState(event.state));
}

void X11Window::onButtonRelease(const XButtonEvent& event)
{
    PointerButton button;
    if (!pointerButtonOf(event.button, button) || !(heldButtons_ & buttonBit(button)))
        return;
    heldButtons_ &= ~buttonBit(button);
    lastMouseX_ = event.x;
    lastMouseY_ = event.y;
    listener_->pointerReleased(event.x, event.y, button, mouseState(event.state));
    if (heldButtons_ != 0)
        return;
    // The server's implicit grab ends with the last button: that is the end of the capture, and a
    // pointer released outside the window has left it.
    endImplicitGrab();
    if (!IntRect{0, 0, clientWidth_, clientHeight_}.contains(event.x, event.y))
        listener_->pointerLeftWindow();
}

void X11Window::endImplicitGrab()
{
    heldButtons_ = 0;
    listener_->captureLost();
}

void X11Window::onMotion(const XMotionEvent& event)
{
    listener_->pointerMoved(event.x, event.y, event.x - lastMouseX_, event.y - lastMouseY_, mouseState(event.state));
    lastMouseX_ = event.x;
    lastMouseY_ = event.y;
}

void X11Window::onLeave(const XCrossingEvent& event)
{
    if (event.mode == NotifyGrab && heldButtons_ != 0) {
        endImplicitGrab(); // another client's grab took the pointer away mid-drag
        listener_->pointerLeftWindow();
        return;
    }
    // While a button is held the window keeps the pointer; the release reports the leave.
    if (event.mode == NotifyNormal && event.detail != NotifyInferior && heldButtons_ == 0)
        listener_->pointerLeftWindow();
}

void X11Window::onKey(XKeyEvent& event)
{
    const KeySym unshifted = XLookupKeysym(&event, 0);
    KeySym withModifiers = NoSymbol;
    char text[8];
    XLookupString(&event, text, sizeof(text), &withModifiers, nullptr);
    const KeyCode key = keySymbolToKeyCode(unshifted, withModifiers, event.state & ShiftMask);
    if (event.type == KeyPress)
        listener_->keyPressed(key);
    else
        listener_->keyReleased(key);
}

} // namespace norix::x11

namespace norix {

std::unique_ptr<IWindow> createNativeWindow(const WindowCreateRequest& request)
{
    if (request.backend != 0 && request.backend != 4)
        return nullptr; // an embedded X11 window is the only kind of parent on Linux
    return guardedHostCall(std::unique_ptr<IWindow>(), [&]() -> std::unique_ptr<IWindow> {
        return x11::X11Window::create(request);
    });
}

} // namespace norix
