#pragma once
// The editor window contract: IWindow is what the editor root asks of its native window, and
// IWindowListener is how every window back-end (Win32 child window, X11 embedded window, offscreen
// test window) reports what happens to it. Each back-end implements IWindow in its own file under
// platform/; the editor root implements IWindowListener.
//
// Threads: every call in both directions runs on the thread that created the window, which is the
// host's UI thread. No call may be made from inside another thread's callback.
//
// Coordinates: window pixels, origin at the top-left of the client area, y downwards.
#include "graphics/image.h"

#include <cstdint>
#include <span>

namespace norix {

// Buttons and modifiers held at the time of a pointer event.
struct MouseState {
    bool leftDown = false;
    bool rightDown = false;
    bool middleDown = false;
    bool x1Down = false;
    bool x2Down = false;
    bool ctrlDown = false;
    bool shiftDown = false;
    bool altDown = false;
};

enum class PointerButton : int32_t {
    left = 0,
    right = 1,
    middle = 2,
    extra1 = 3,
    extra2 = 4,
};

// Keys as the editor sees them: the back-end folds the shift state into the letters.
enum class KeyCode : int32_t {
    space = 0,
    up = 1,
    down = 2,
    left = 3,
    right = 4,
    digit0 = 5,   // digits 0..9 are 5..14 (top row and keypad alike)
    lowerA = 15,  // letters a..z are 15..40
    upperA = 41,  // letters A..Z are 41..66
    backspace = 67,
    enter = 68,
    escape = 69,
    deleteKey = 70,
    other = 71,
    control = 72, // either Ctrl key (widgets with a Ctrl-held look follow it; never consumed)
};

constexpr KeyCode digitKey(int digit) { return KeyCode(int32_t(KeyCode::digit0) + digit); }
constexpr KeyCode lowerLetterKey(char letter) { return KeyCode(int32_t(KeyCode::lowerA) + (letter - 'a')); }
constexpr KeyCode upperLetterKey(char letter) { return KeyCode(int32_t(KeyCode::upperA) + (letter - 'A')); }

// The pointer cursor an element asks for. Back-ends may ignore it; input routing offers the
// current one through IWindowListener::currentCursor. Values other than these are element-defined.
enum class CursorKind : int32_t {
    arrow = 0,
    diagonalResize = 6,
};

// Byte order of the pixels in the window buffer; converted pixels always have alpha 255.
enum class WindowPixelFormat : int32_t {
    bgra = 0, // what the Win32 window copies to the screen
    argb = 1,
    rgba = 2,
};

// The editor's window buffer: 4-byte pixels in the window's byte order (see WindowPixelFormat),
// rows `pitch` bytes apart. Owned by the editor root, or by the window when the root took the
// memory the window offered; valid until the next sizeChanged.
using WindowBufferView = ImageView<uint32_t>;

// Implemented by the editor root. Pointer positions are window pixels; dx and dy are the pointer's
// movement since the previous pointer event. Every call: [UI thread].
class IWindowListener {
public:
    // A button went down; true when an element handled it.
    virtual bool pointerPressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                                const MouseState& state) = 0;
    // A button went up; true when handled (the editor always reports true).
    virtual bool pointerReleased(int32_t x, int32_t y, PointerButton button, const MouseState& state) = 0;
    // The wheel turned by (dx, dy) notches; true when handled.
    virtual bool wheelTurned(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) = 0;
    virtual void pointerMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) = 0;
    // Key events; false lets the back-end pass the key on to the host.
    virtual bool keyPressed(KeyCode key) = 0;
    virtual bool keyReleased(KeyCode key) = 0;
    // Render the frame into the window buffer; the back-end then copies its update region.
    virtual void paint(WindowPixelFormat format) = 0;
    // The client area changed size; returns the buffer to copy from from now on. offered is empty
    // or memory of width x height pixels that the window can show without copying (shared with the
    // display server); it stays valid until the next sizeChanged or the window's destruction, and
    // the listener renders into it when it returns it.
    virtual WindowBufferView sizeChanged(int32_t width, int32_t height, const WindowBufferView& offered) = 0;
    // Collect the areas invalidated since the last call (on the timer, and before a first paint).
    virtual void collectDirtyRegions() = 0;
    // The window rectangle that must be painted again; empty when nothing is pending.
    virtual IntRect pendingUpdateBounds() = 0;
    // The same as disjoint rectangles, so that a window copies only what changes; valid until the
    // next call to the listener.
    virtual std::span<const IntRect> pendingUpdateAreas() = 0;
    // The window lost the pointer capture while a button may still be down.
    virtual void captureLost() = 0;
    // The pointer left the window.
    virtual void pointerLeftWindow() = 0;
    // The window timer: dt seconds since the last tick, time seconds since the window was created.
    virtual void timerTick(double dt, double time) = 0;
    // The cursor the editor wants now.
    virtual CursorKind currentCursor() = 0;

protected:
    ~IWindowListener() = default; // owned by the editor root, never deleted through this interface
};

// A native editor window. Created and destroyed by the editor root, which owns it.
class IWindow {
public:
    virtual ~IWindow() = default;

    // [UI thread] Waits for the next event of this window and dispatches it (tests and stand-alone
    // use; inside a host the host's own loop dispatches).
    virtual void pumpOneMessage() = 0;
    // [UI thread] True once the window system closed the window by itself.
    virtual bool windowClosed() = 0;
    // [UI thread] A monotonic clock in milliseconds since an arbitrary start; 64 bits, so it never
    // wraps while a machine is up.
    virtual int64_t clockMilliseconds() = 0;
    // [UI thread] The native handle (HWND on Windows, the X11 window id on Linux).
    virtual void* nativeHandle() = 0;
    // [UI thread] Resizes the client area to width x height; with alsoParents the host's parent
    // windows grow by the same amounts. True when the window's own resize succeeded; the new size
    // arrives later through IWindowListener::sizeChanged.
    virtual bool resizeClientArea(int32_t width, int32_t height, bool alsoParents) = 0;

    // Where the host's own loop drives the window (Linux: the LV2 idle interface, a VST3 run-loop
    // timer and file-descriptor handler, VST2 edit-idle), the host calls this often: it handles
    // every pending event of the window system and runs the window timer when it is due. Never
    // blocks. Windows delivers messages and timers by itself, so there it does nothing.
    // [UI thread]
    virtual void processPendingEvents() {}
    // [UI thread] The file descriptor of the window system connection that a host's run loop
    // watches for readability (then it calls processPendingEvents); -1 when there is none.
    virtual int eventFileDescriptor() { return -1; }
};

} // namespace norix
