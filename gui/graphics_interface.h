#pragma once
// IGraphics: the editor as a format adapter sees it.
//
// Ownership: the Client owns the editor (Client::ensureEditor creates it once; the Client
// destructor deletes it through this interface). Closing a view only closes the window: the editor,
// its widgets and its size stay alive, and a later openEditorWindow opens a new window on it.
//
// Threads: every method runs on the host's UI thread, except editorSize which is also safe from the
// host's other view calls (it takes no lock and allocates nothing).
#include <cstdint>

namespace norix {

class IClient;

// The kind of native parent window handed to openEditorWindow.
enum class WindowBackendKind : int32_t {
    platformDefault = 0,
    win32Window = 1,      // "HWND"
    cocoaView = 3,        // "NSView"
    x11EmbedWindowId = 4, // "X11EmbedWindowID"
};

class IGraphics {
public:
    virtual ~IGraphics() = default;

    // [UI thread] Creates the editor's window as a child of parent (may be null) at the editor's
    // current size and returns its native handle. controlInfo is opaque (adapters pass null);
    // hostCallbacks is borrowed until closeEditorWindow, for resize requests.
    virtual void* openEditorWindow(void* parent, void* controlInfo, IClient* hostCallbacks,
                                   WindowBackendKind backend) = 0;
    // [UI thread] Destroys the window if one is open and forgets the host callbacks.
    virtual void closeEditorWindow() = 0;
    // [UI thread] The editor's current size in pixels (the size its window has or will be created with).
    virtual void editorSize(int32_t& width, int32_t& height) = 0;
    // [UI thread] Whether the user may resize the editor.
    virtual bool isSizeAdjustable() = 0;
    // [UI thread] Replaces a requested size by the largest allowed size within it.
    virtual void largestValidSizeBelow(int32_t& width, int32_t& height) = 0;
    // [UI thread] Replaces a requested size by the allowed size nearest to it.
    virtual void nearestValidSize(int32_t& width, int32_t& height) = 0;
    // [UI thread] Resizes the open window; true at once when the size is already current, false
    // when no window is open.
    virtual bool resizeEditorWindow(int32_t width, int32_t height) = 0;
    // [UI thread] Where the host's own UI loop drives the editor instead of a window timer (on
    // Linux: the LV2 UI idle interface, VST2 edit-idle), called regularly while a window is open:
    // handles pending window-system events and does the timer's work. Nothing by default.
    virtual void idleFromHost() {}
};

} // namespace norix
