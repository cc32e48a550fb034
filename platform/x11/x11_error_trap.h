#pragma once
// Xlib's default error handler ends the process, which inside a plug-in means ending the host. The
// window's connections are registered here: an error on one of them is counted and ignored (the
// request that caused it simply had no effect); errors on any other connection (the host's own) go
// to whichever handler was installed before, so the host's behaviour does not change.
#include <X11/Xlib.h>

#include <cstdint>

namespace norix::x11 {

// [UI thread] Starts counting errors on display; installs the handler with the first display.
void watchDisplay(Display* display);
// [UI thread] After the display was closed: forgets it; puts the previous handler back with the last.
void unwatchDisplay(Display* display);
// [UI thread] Errors seen on display so far (0 for a display that is not watched).
uint64_t errorsOn(Display* display);
// [UI thread] Errors seen on every watched display since the process started.
uint64_t totalErrorsSeen();

} // namespace norix::x11
