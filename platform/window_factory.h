#pragma once
// How the editor root gets its native window: each back-end (Win32 child window, X11 embedded
// window, the offscreen window of the tests) offers a factory of this shape, and the editor root is
// given the one to use when it is made, so no window code is reached through a virtual call during
// construction and tests run without a display.
#include "platform/window.h"

#include <cstdint>
#include <memory>

namespace norix {

struct WindowCreateRequest {
    void* parent = nullptr;       // the host's native window (HWND, or an X11 window id); may be null
    int32_t backend = 0;          // WindowBackendKind: 0 platform default, 1 HWND, 4 X11EmbedWindowID
    int32_t width = 0;            // client area, window pixels
    int32_t height = 0;
    IWindowListener* listener = nullptr; // the editor root; outlives the window
};

// [UI thread] Creates a window for the request; null when the window system refused (the editor
// then stays closed and the host gets no handle). Never throws into a host.
using WindowFactory = std::unique_ptr<IWindow> (*)(const WindowCreateRequest& request);

// The platform's own native window (Win32 on Windows, X11 on Linux), defined by the window library.
std::unique_ptr<IWindow> createNativeWindow(const WindowCreateRequest& request);

} // namespace norix
