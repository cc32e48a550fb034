#pragma once
// The editor's window on Linux: a child of the host's X11 window on a connection of its own. The
// host's UI loop drives it (processPendingEvents from the LV2 idle interface, a VST3 run-loop
// timer and file-descriptor handler, VST2 edit-idle), so its events and its 15 ms timer run on
// the host's UI thread and it starts no thread. Frames are rendered on the timer, into memory
// shared with the server where it offers some (then shown with XShmPutImage, no pixel passing
// through the connection), else into the editor's own buffer (shown with XPutImage); an expose
// copies from the window buffer without rendering again.
//
// While the window cannot be seen (it or a host window above it unmapped, or wholly covered) the
// timer still animates and collects, but nothing is rendered: the changed areas add up, and the
// first expose or tick once it shows again renders them in one frame and copies the whole window.
#include "platform/double_click.h"
#include "platform/window_factory.h"
#include "platform/x11/x11_shared_image.h"
#include "platform/x11/x11_visibility.h"

#include <X11/Xlib.h>

#include <memory>
#include <span>
#include <vector>

namespace norix::x11 {

class X11Window final : public IWindow {
public:
    static constexpr int64_t timerPeriodMs = 15;

    // [UI thread] Null when the display cannot be opened, its visual is not 24-bit true colour,
    // or the window cannot be created (for example a parent id that is no window).
    static std::unique_ptr<X11Window> create(const WindowCreateRequest& request);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // Waits for an event or until the timer is due (never longer than one timer period), then
    // handles everything pending.
    void pumpOneMessage() override;
    bool windowClosed() override { return closed_; }
    int64_t clockMilliseconds() override;
    void* nativeHandle() override;
    bool resizeClientArea(int32_t width, int32_t height, bool alsoParents) override;
    void processPendingEvents() override;
    int eventFileDescriptor() override;

private:
    X11Window(Display* display, IWindowListener* listener);
    bool open(::Window parent, int32_t width, int32_t height);
    void destroyWindow();
    void handleEvent(XEvent& event);
    void runTimerIfDue();
    void reportSize(int32_t width, int32_t height);
    void renderIfStale();
    void waitUntilBufferRead();
    void copyToScreen(const IntRect& rect);
    void onButtonPress(const XButtonEvent& event);
    void onButtonRelease(const XButtonEvent& event);
    void onMotion(const XMotionEvent& event);
    void onLeave(const XCrossingEvent& event);
    void onKey(XKeyEvent& event);
    void endImplicitGrab();
    MouseState mouseState(unsigned int modifiers) const;
    void releaseImage();

    Display* display_ = nullptr;
    IWindowListener* listener_ = nullptr;
    ::Window window_ = 0;
    ::Window parent_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    GC gc_ = nullptr;
    Atom deleteWindowAtom_ = 0;
    XImage* image_ = nullptr; // describes bufferView_ when it is the editor's own; its data is not ours
    std::unique_ptr<SharedImage> shared_; // the memory offered with the last size
    bool sharedInUse_ = false;            // the editor took it: bufferView_ is shared_'s
    WindowBufferView bufferView_;
    bool closed_ = false;
    bool sizeReported_ = false;
    bool stale_ = true; // the buffer holds no frame for what the window must show (new size, hidden changes)
    VisibilityTracker visibility_;
    std::vector<IntRect> pieces_; // the areas of the frame being painted
    int32_t clientWidth_ = 0;
    int32_t clientHeight_ = 0;
    int32_t lastMouseX_ = 0;
    int32_t lastMouseY_ = 0;
    unsigned heldButtons_ = 0; // bit per PointerButton
    int64_t startMs_ = 0;
    int64_t lastTickMs_ = 0;
    DoubleClickDetector doubleClick_;
};

} // namespace norix::x11
