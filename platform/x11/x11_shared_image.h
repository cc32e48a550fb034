#pragma once
// A window-size image in memory shared with the X server (MIT-SHM). The editor renders its frames
// straight into it and the server reads the changed rectangles from it, so no pixel passes
// through the connection: no copy into Xlib's buffer, none into the socket, none out of it.
//
// The server reads a rectangle some time after the request; the image must not be written until
// it has (waitUntilRead).
//
// Threads: [UI thread], on the window's connection.
#include "platform/window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>

namespace norix::x11 {

class SharedImage {
public:
    // Null when the server offers no shared memory (a remote display, no extension) or it fails.
    static std::unique_ptr<SharedImage> create(Display* display, Visual* visual, int depth, int32_t width,
                                               int32_t height);
    // Waits until the server is done with it, then detaches and frees the memory.
    ~SharedImage();
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // B, G, R, A pixels, rows of 4 x width bytes.
    WindowBufferView view() const { return view_; }
    // Asks the server to copy rect of the image to the same place in window.
    void put(::Window window, GC gc, const IntRect& rect);
    // Returns once the server has read everything put so far (at once when it has already said so).
    void waitUntilRead();
    // True for the server's word that a put of this image is done (the window passes every event).
    bool takeCompletion(const XEvent& event);

private:
    explicit SharedImage(Display* display);
    bool attach(Visual* visual, int depth, int32_t width, int32_t height);
    bool isCompletion(const XEvent& event) const;

    Display* display_;
    int completionType_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_ = {};
    bool attached_ = false;
    int32_t unread_ = 0; // puts the server has not reported done
    WindowBufferView view_;
};

} // namespace norix::x11
