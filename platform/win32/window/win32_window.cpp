/*
 * Implements the editor window on Win32: a window of its own uniquely named class whose procedure
 * forwards each message, guarded, to the IWindowListener. A timer drives the listener's clock and
 * dirty-region collection, then invalidates only the changed areas, or the whole window when a
 * frame was owed while it could not be seen. WM_PAINT has the listener draw into its pixel buffer
 * and copies the rectangles of the update (or clip) region to the screen. tearDown releases
 * window, class and regions and nulls each, so it may run from WM_CLOSE and again from the
 * destructor.
 */
#include "platform/win32/window/win32_window.h"

#include "core/entry_guard.h"
#include "core/random_uuid.h"
#include "platform/win32/window/virtual_keys.h"

#include <windowsx.h>

#include <cwchar>
#include <string>

namespace norix::win32 {

namespace {

// Rounded to the nearest millisecond, in 64-bit integers, so the clock neither wraps nor loses
// precision however long the machine has been up.
int64_t counterToMilliseconds(int64_t counter, int64_t frequency)
{
    // Example: frequency 10 000 000 and counter 25 000 004 give 2 * 1000 + (5 000 004 * 1000 + 5
    // 000 000) / 10 000 000 = 2000 + 500 = 2500 ms.
    return counter / frequency * 1000 + ((counter % frequency) * 1000 + frequency / 2) / frequency;
}

// One host's bridge process paints through a clip region of its own rather than the update region.
bool hostPaintsThroughClipRegion()
{
    wchar_t path[257] = {};
    // Path of this process's executable, at most 256 characters; the zeroed 257th keeps it
    // terminated.
    const DWORD length = GetModuleFileNameW(nullptr, path, 256);
    const wchar_t suffix[] = L"ilbridge.exe";
    const DWORD suffixLength = DWORD(std::size(suffix) - 1);
    // Compares only the tail, case-sensitively; a path shorter than the suffix never matches.
    return length >= suffixLength && std::wcscmp(path + length - suffixLength, suffix) == 0;
}

MouseState mouseStateFrom(WPARAM wParam)
{
    const WORD keys = LOWORD(wParam);
    MouseState state;
    state.leftDown = keys & MK_LBUTTON;
    state.rightDown = keys & MK_RBUTTON;
    state.middleDown = keys & MK_MBUTTON;
    state.x1Down = keys & MK_XBUTTON1;
    state.x2Down = keys & MK_XBUTTON2;
    state.ctrlDown = keys & MK_CONTROL;
    state.shiftDown = keys & MK_SHIFT;
    // wParam carries no Alt flag, so Alt is read from the keyboard state, where the high bit means
    // down.
    state.altDown = GetKeyState(VK_MENU) & 0x8000;
    return state;
}

PointerButton extraButton(WPARAM wParam)
{
    // Anything but XBUTTON1 counts as the second extra button.
    return HIWORD(wParam) == XBUTTON1 ? PointerButton::extra1 : PointerButton::extra2;
}

bool isUnmanagedChild(HWND hwnd)
{
    // True for WS_CHILD windows that are not MDI children; only such parents are grown along with
    // this window.
    return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) && !(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD);
}

bool growClientArea(HWND hwnd, const RECT& client, int32_t dx, int32_t dy)
{
    // Resizes to the client size recorded before the change plus dx and dy, keeping position and
    // z-order.
    return SetWindowPos(hwnd, nullptr, 0, 0, client.right - client.left + dx, client.bottom - client.top + dy,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

std::unique_ptr<Win32Window> Win32Window::create(const WindowCreateRequest& request)
{
    // When open fails, returning null destroys the half-made window, whose destructor runs
    // tearDown.
    std::unique_ptr<Win32Window> window(new Win32Window(request.listener));
    if (!window->open(static_cast<HWND>(request.parent), request.width, request.height))
        return nullptr;
    return window;
}

Win32Window::Win32Window(IWindowListener* listener) : listener_(listener)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // A zero frequency is replaced by 1 so counterToMilliseconds never divides by zero.
    counterFrequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

Win32Window::~Win32Window()
{
    tearDown();
}

bool Win32Window::open(HWND parent, int32_t width, int32_t height)
{
    instance_ = GetModuleHandleW(nullptr);
    // A random class name per window, so registering never clashes with another window's class in
    // the same process.
    const std::string name = "norix_" + formatUuid(makeRandomUuid());
    // Each ASCII character widens exactly; the i + 1 bound leaves room for the terminator.
    for (size_t i = 0; i < name.size() && i + 1 < std::size(className_); ++i)
        className_[i] = wchar_t(name[i]);

    WNDCLASSW windowClass = {};
    // CS_DBLCLKS makes Windows send the double-click messages handled below.
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance_;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = className_;
    classRegistered_ = RegisterClassW(&windowClass) != 0;
    if (!classRegistered_)
        return false;

    const DWORD style = parent ? WS_CHILD : 0;
    // The pointer reaches GWLP_USERDATA only after creation, so messages sent during
    // CreateWindowExW go to DefWindowProcW and the size must be reported below.
    hwnd_ = CreateWindowExW(0, className_, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                            parent ? parent : GetDesktopWindow(), nullptr, instance_, this);
    if (!hwnd_)
        return false;

    updateRegion_ = CreateRectRgn(0, 0, 0, 0);
    clipRegion_ = CreateRectRgn(0, 0, 0, 0);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // With no listener there is no timer, and windowProcedure hands every message to
    // DefWindowProcW.
    if (listener_)
        SetTimer(hwnd_, timerId, timerPeriodMs, nullptr);
    // Both clocks start together so the first tick measures dt and time from opening.
    startMs_ = lastTickMs_ = clockMilliseconds();
    ShowWindow(hwnd_, SW_SHOW);
    if (listener_ && !sizeReported_)
        guardedHostCall([&] { reportClientSize(); }); // showing a window of a hidden parent sends no size
    SetFocus(hwnd_);
    useClipRegion_ = hostPaintsThroughClipRegion();
    return true;
}

void Win32Window::tearDown()
{
    if (hwnd_) {
        // Messages sent while the window is destroyed must no longer reach this object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        KillTimer(hwnd_, timerId);
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
    if (classRegistered_) {
        UnregisterClassW(className_, instance_);
        classRegistered_ = false;
    }
    if (updateRegion_)
        DeleteObject(updateRegion_);
    if (clipRegion_)
        DeleteObject(clipRegion_);
    // Nulled so a second tearDown frees nothing twice.
    updateRegion_ = clipRegion_ = nullptr;
    regionData_ = {};
    bufferView_ = {};
}

void Win32Window::pumpOneMessage()
{
    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on error; either ends this step.
    if (!hwnd_ || GetMessageW(&message, hwnd_, 0, 0) <= 0)
        return; // a window that is gone has nothing more to wait for
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int64_t Win32Window::clockMilliseconds()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counterToMilliseconds(counter.QuadPart, counterFrequency_);
}

bool Win32Window::resizeClientArea(int32_t width, int32_t height, bool alsoParents)
{
    if (!hwnd_)
        return false;
    RECT client;
    GetClientRect(hwnd_, &client);
    constexpr UINT ownFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER;
    if (!alsoParents || !isUnmanagedChild(hwnd_))
        return SetWindowPos(hwnd_, nullptr, 0, 0, width, height, ownFlags);

    // Parent and grandparent sizes are read before this window changes, as dx and dy are added to
    // them; example: a 400×300 client asked for 500×300 gives dx 100, dy 0, so a parent 420 wide
    // becomes 520.
    const HWND parent = GetParent(hwnd_);
    RECT parentClient = {}, grandparentClient = {};
    HWND grandparent = nullptr;
    if (parent) {
        GetClientRect(parent, &parentClient);
        if (isUnmanagedChild(parent) && (grandparent = GetParent(parent)))
            GetClientRect(grandparent, &grandparentClient);
    }
    const bool resized = SetWindowPos(hwnd_, nullptr, 0, 0, width, height, ownFlags);
    const int32_t dx = width - (client.right - client.left), dy = height - (client.bottom - client.top);
    if (parent)
        growClientArea(parent, parentClient, dx, dy);
    if (grandparent)
        growClientArea(grandparent, grandparentClient, dx, dy);
    return resized;
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages before the pointer is stored, after tearDown clears it, or with no listener go to
    // the default procedure.
    if (!window || !window->listener_)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // Nothing may unwind into the window manager; the plug-in's floating-point mode for the editor.
    return guardedHostCall(LRESULT(0), [&] { return window->handleMessage(message, wParam, lParam); });
}

LRESULT Win32Window::defaultHandling(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT Win32Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
    case WM_SHOWWINDOW:
        // reportClientSize drops repeats of a size already reported, so both messages may arrive
        // freely.
        reportClientSize();
        return defaultHandling(message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return 0;
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_CLOSE:
        // The window goes now; the editor learns of it through windowClosed and its later
        // destruction of this object finds nothing left to tear down.
        tearDown();
        closed_ = true;
        return 0;
    case WM_NCDESTROY: {
        // Destroyed from outside (the host destroyed its own window first).
        const HWND gone = hwnd_;
        // Nulled before DefWindowProcW, so a later tearDown neither destroys nor touches the gone
        // window but still frees the class and regions.
        hwnd_ = nullptr;
        closed_ = true;
        return DefWindowProcW(gone, message, wParam, lParam);
    }
    case WM_ERASEBKGND:
        // Nonzero tells Windows the background is erased, so the system does not fill it before
        // the buffer is copied.
        return 1;
    case WM_TIMER:
        if (wParam == timerId)
            onTimer();
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        return onKey(message, wParam, lParam);
    case WM_MOUSEMOVE:
        onPointerMoved(wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN: onButtonDown(PointerButton::left, false, wParam, lParam); return 0;
    case WM_LBUTTONDBLCLK: onButtonDown(PointerButton::left, true, wParam, lParam); return 0;
    case WM_RBUTTONDOWN: onButtonDown(PointerButton::right, false, wParam, lParam); return 0;
    case WM_RBUTTONDBLCLK: onButtonDown(PointerButton::right, true, wParam, lParam); return 0;
    case WM_MBUTTONDOWN: onButtonDown(PointerButton::middle, false, wParam, lParam); return 0;
    case WM_MBUTTONDBLCLK: onButtonDown(PointerButton::middle, true, wParam, lParam); return 0;
    case WM_XBUTTONDOWN: onButtonDown(extraButton(wParam), false, wParam, lParam); return 0;
    case WM_XBUTTONDBLCLK: onButtonDown(extraButton(wParam), true, wParam, lParam); return 0;
    case WM_LBUTTONUP: onButtonUp(PointerButton::left, wParam, lParam); return 0;
    case WM_RBUTTONUP: onButtonUp(PointerButton::right, wParam, lParam); return 0;
    case WM_MBUTTONUP: onButtonUp(PointerButton::middle, wParam, lParam); return 0;
    case WM_XBUTTONUP: onButtonUp(extraButton(wParam), wParam, lParam); return 0;
    case WM_MOUSEWHEEL:
        onWheel(wParam, lParam);
        return 0;
    case WM_MOUSELEAVE:
        // A leave request lasts for one leave only; clearing the flag makes the next move ask
        // again.
        listener_->pointerLeftWindow();
        trackingLeave_ = false;
        return 0;
    case WM_CAPTURECHANGED:
        // Fires whenever another window takes capture and also on the ReleaseCapture in
        // onButtonUp.
        listener_->captureLost();
        return defaultHandling(message, wParam, lParam);
    default:
        return defaultHandling(message, wParam, lParam);
    }
}

void Win32Window::reportClientSize()
{
    RECT client;
    if (!GetClientRect(hwnd_, &client))
        return; // no size to report; the next size message tries again
    const int32_t width = client.right - client.left, height = client.bottom - client.top;
    // Example: two WM_SIZE messages for the same 640×480 client report it once.
    if (sizeReported_ && width == clientWidth_ && height == clientHeight_)
        return;
    sizeReported_ = true;
    clientWidth_ = width;
    clientHeight_ = height;
    // The returned view is the pixel buffer that copyRectToScreen reads, replaced at each new
    // size.
    bufferView_ = listener_->sizeChanged(width, height, {});
}

void Win32Window::onTimer()
{
    const int64_t now = clockMilliseconds();
    // dt is seconds since the previous tick, time seconds since opening; example: ticks at 1000 ms
    // and 1033 ms give dt 0.033.
    const double dt = double(now - lastTickMs_) * 0.001;
    const double time = double(now - startMs_) * 0.001;
    lastTickMs_ = now;
    listener_->timerTick(dt, time);
    listener_->collectDirtyRegions();
    // Regions are now collected, so the next paint need not collect them again.
    collectBeforePaint_ = false;
    const bool changed = !listener_->pendingUpdateBounds().empty();
    if (!canBeSeen()) {
        // Example: a change while minimised sets frameOwed_, and the first tick that finds the
        // window visible invalidates all of it.
        frameOwed_ |= changed; // drawn once it shows again
        return;
    }
    if (frameOwed_)
        return (void)InvalidateRect(hwnd_, nullptr, FALSE);
    if (!changed)
        return;
    // Piece by piece: the update region then holds only what changes.
    for (const IntRect& area : listener_->pendingUpdateAreas()) {
        const RECT rect{area.minX, area.minY, area.maxX, area.maxY};
        InvalidateRect(hwnd_, &rect, FALSE);
    }
}

// Hidden (itself or a window above it), minimised with the host's window, or wholly covered.
bool Win32Window::canBeSeen() const
{
    // The root ancestor is checked, so a minimised host window counts this window as unseen too.
    if (!IsWindowVisible(hwnd_) || IsIconic(GetAncestor(hwnd_, GA_ROOT)))
        return false;
    RECT visible;
    const HDC dc = GetDC(hwnd_);
    // NULLREGION means no part of the window is uncovered; a failed GetDC gives ERROR and still
    // counts as seen.
    const int kind = dc ? GetClipBox(dc, &visible) : ERROR;
    if (dc)
        ReleaseDC(hwnd_, dc);
    return kind != NULLREGION;
}

void Win32Window::onPaint()
{
    if (collectBeforePaint_) {
        collectBeforePaint_ = false;
        listener_->collectDirtyRegions();
    }
    if (frameOwed_) {
        // Changes made while it could not be seen: this frame shows them, and all of the window
        // goes to the screen, whatever the system thought needed painting.
        frameOwed_ = false;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    listener_->paint(WindowPixelFormat::bgra);
    // Read before BeginPaint, which validates the window and so empties the update region.
    GetUpdateRgn(hwnd_, updateRegion_, FALSE);
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(hwnd_, &paint);
    if (dc) {
        // GetClipRgn returns 1 only when the DC has an application clip region; otherwise the
        // update region is copied.
        const bool clipped = useClipRegion_ && GetClipRgn(dc, clipRegion_) == 1;
        copyRegionToScreen(dc, clipped ? clipRegion_ : updateRegion_);
    }
    EndPaint(hwnd_, &paint);
}

void Win32Window::copyRegionToScreen(HDC dc, HRGN region)
{
    const DWORD size = GetRegionData(region, 0, nullptr);
    // A size below the header means the query failed.
    if (size < sizeof(RGNDATAHEADER))
        return;
    // The buffer only grows and is reused across paints; tearDown empties it.
    if (regionData_.size() < size)
        regionData_.resize(size);
    auto* data = reinterpret_cast<RGNDATA*>(regionData_.data());
    if (GetRegionData(region, size, data) != size)
        return; // the region changed under us; the next paint shows it
    const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        if (rects[i].right - rects[i].left >= 1 && rects[i].bottom - rects[i].top >= 1)
            copyRectToScreen(dc, rects[i]);
}

void Win32Window::copyRectToScreen(HDC dc, const RECT& rect)
{
    // Before the first size report or after tearDown there is no buffer to copy from.
    if (bufferView_.empty() || !bufferView_.pixels || bufferView_.pitch <= 0)
        return;
    BITMAPINFO info = {};
    BITMAPINFOHEADER& header = info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    // The DIB width is the row pitch in 4-byte BGRA pixels, so padded rows line up; the rectangle
    // gives the visible width.
    header.biWidth = LONG(bufferView_.pitch / 4);
    header.biHeight = -bufferView_.height; // top-down rows
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(bufferView_.height * bufferView_.pitch);
    // In the call below, example: buffer height 300 and rect bottom 120 give source y 180, the
    // distance of the rect's lower edge from the image's bottom.
    header.biXPelsPerMeter = header.biYPelsPerMeter = 72;
    // The source origin of SetDIBitsToDevice is the image's lower-left corner, even for top-down rows.
    SetDIBitsToDevice(dc, rect.left, rect.top, DWORD(rect.right - rect.left), DWORD(rect.bottom - rect.top),
                      rect.left, bufferView_.height - rect.bottom, 0, UINT(bufferView_.height),
                      bufferView_.pixels, &info, DIB_RGB_COLORS);
}

LRESULT Win32Window::onKey(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Key messages carry no shift flag, so the live keyboard state is read.
    const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    const KeyCode key = virtualKeyToKeyCode(shift, uint32_t(wParam));
    const bool handled = message == WM_KEYDOWN ? listener_->keyPressed(key) : listener_->keyReleased(key);
    if (handled)
        return 0;
    // Keys the editor does not use belong to the host (transport, shortcuts).
    const HWND root = GetAncestor(hwnd_, GA_ROOT);
    // Unused keys go on to the top-level window, unless this window is itself top-level.
    if (root && root != hwnd_)
        SendMessageW(root, message, wParam, lParam);
    // hwnd_ is null once the window was closed or destroyed, and then there is no window to hand
    // the message to.
    return hwnd_ ? defaultHandling(message, wParam, lParam) : 0;
}

void Win32Window::onPointerMoved(WPARAM wParam, LPARAM lParam)
{
    const int32_t x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // dx and dy are measured from the last position of any pointer message, presses and releases
    // included.
    listener_->pointerMoved(x, y, x - lastMouseX_, y - lastMouseY_, mouseStateFrom(wParam));
    lastMouseX_ = x;
    lastMouseY_ = y;
    if (!trackingLeave_ && hwnd_) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd_, HOVER_DEFAULT};
        // Stays false when the request fails, so the next move tries again.
        trackingLeave_ = TrackMouseEvent(&track);
    }
}

// Button messages carry their own position, which is where the press happened even when no
// move message came before it (a click right after the window appeared, a pen tap).
void Win32Window::onButtonDown(PointerButton button, bool isDoubleClick, WPARAM wParam, LPARAM lParam)
{
    SetFocus(hwnd_);
    // Capture keeps moves and the release coming here while a button is held outside the window.
    SetCapture(hwnd_);
    lastMouseX_ = GET_X_LPARAM(lParam);
    lastMouseY_ = GET_Y_LPARAM(lParam);
    listener_->pointerPressed(lastMouseX_, lastMouseY_, button, isDoubleClick, mouseStateFrom(wParam));
}

void Win32Window::onButtonUp(PointerButton button, WPARAM wParam, LPARAM lParam)
{
    ReleaseCapture();
    lastMouseX_ = GET_X_LPARAM(lParam);
    lastMouseY_ = GET_Y_LPARAM(lParam);
    listener_->pointerReleased(lastMouseX_, lastMouseY_, button, mouseStateFrom(wParam));
}

void Win32Window::onWheel(WPARAM wParam, LPARAM lParam)
{
    RECT windowRect = {};
    GetWindowRect(hwnd_, &windowRect);
    // Wheel positions arrive in screen coordinates; subtracting the window rectangle's corner
    // makes them window-relative.
    const int32_t x = GET_X_LPARAM(lParam) - windowRect.left, y = GET_Y_LPARAM(lParam) - windowRect.top;
    // Example: deltas of 40, 40, 40 give 0, 0, then 1 notch; 60 pending plus -120 leaves -60 and
    // gives 0.
    const int32_t notches = wheel_.add(GET_WHEEL_DELTA_WPARAM(wParam));
    listener_->wheelTurned(x, y, 0, notches, mouseStateFrom(wParam));
}

} // namespace norix::win32

namespace norix {

std::unique_ptr<IWindow> createNativeWindow(const WindowCreateRequest& request)
{
    if (request.backend != 0 && request.backend != 1)
        return nullptr; // no other kind of parent window exists on Windows
    // Creation runs under the same guard as the window procedure.
    return guardedHostCall(std::unique_ptr<IWindow>(), [&]() -> std::unique_ptr<IWindow> {
        return win32::Win32Window::create(request);
    });
}

} // namespace norix
