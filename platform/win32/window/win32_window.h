#pragma once
// The editor's window on Windows: a child of the host's window with a window class of its own, a
// 15 ms timer on the host's UI thread, input translated into IWindowListener calls, and painting
// by copying the editor's window buffer (top-down B, G, R, A rows) to the screen.
//
// While the window cannot be seen (hidden, the host's window minimised, wholly covered) the timer
// still animates and collects but asks for no paint; the first paint once it shows again renders
// what changed meanwhile in one frame and copies the whole window.
#include "platform/win32/window/wheel_notches.h"
#include "platform/window_factory.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace norix::win32 {

class Win32Window final : public IWindow {
public:
    static constexpr UINT_PTR timerId = 144;
    static constexpr UINT timerPeriodMs = 15;

    // [UI thread] Null when the window class cannot be registered or the window cannot be made.
    static std::unique_ptr<Win32Window> create(const WindowCreateRequest& request);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    void pumpOneMessage() override;
    bool windowClosed() override { return closed_; }
    int64_t clockMilliseconds() override;
    void* nativeHandle() override { return hwnd_; }
    bool resizeClientArea(int32_t width, int32_t height, bool alsoParents) override;

private:
    explicit Win32Window(IWindowListener* listener);
    bool open(HWND parent, int32_t width, int32_t height);
    void tearDown();

    static LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT defaultHandling(UINT message, WPARAM wParam, LPARAM lParam);
    void reportClientSize();
    void onTimer();
    bool canBeSeen() const;
    void onPaint();
    void copyRegionToScreen(HDC dc, HRGN region);
    void copyRectToScreen(HDC dc, const RECT& rect);
    LRESULT onKey(UINT message, WPARAM wParam, LPARAM lParam);
    void onPointerMoved(WPARAM wParam, LPARAM lParam);
    void onButtonDown(PointerButton button, bool isDoubleClick, WPARAM wParam, LPARAM lParam);
    void onButtonUp(PointerButton button, WPARAM wParam, LPARAM lParam);
    void onWheel(WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    HINSTANCE instance_ = nullptr;
    wchar_t className_[43] = {};
    bool classRegistered_ = false;
    HRGN updateRegion_ = nullptr;
    HRGN clipRegion_ = nullptr;
    bool useClipRegion_ = false;
    std::vector<std::byte> regionData_;
    int64_t counterFrequency_ = 1;
    int64_t startMs_ = 0;
    int64_t lastTickMs_ = 0;
    IWindowListener* listener_ = nullptr;
    WindowBufferView bufferView_;
    bool closed_ = false;
    bool sizeReported_ = false;
    int32_t clientWidth_ = 0;
    int32_t clientHeight_ = 0;
    int32_t lastMouseX_ = 0;
    int32_t lastMouseY_ = 0;
    bool trackingLeave_ = false;
    bool collectBeforePaint_ = true;
    bool frameOwed_ = false; // something changed while the window could not be seen
    WheelNotches wheel_;
};

} // namespace norix::win32
