#pragma once
// Whether an embedded X11 window can be seen. A window is unviewable when it or any ancestor is
// unmapped (the host hid its editor, the user minimised the host's window); no event reaches the
// window itself then, so the tracker also listens to the structure of every ancestor below the
// root and asks the server again whenever one of them is mapped, unmapped or reparented. A window
// that is viewable but covered by other windows reports it through VisibilityNotify.
//
// Threads: [UI thread], on the window's own connection.
#include <X11/Xlib.h>

#include <vector>

namespace norix::x11 {

class VisibilityTracker {
public:
    // What the window itself must select for the tracker to see its own changes.
    static constexpr long ownEventMask = StructureNotifyMask | VisibilityChangeMask;

    // Starts listening to window's ancestors and reads its state; window must exist. The
    // selections end with the connection.
    void watch(Display* display, ::Window window);

    // Takes the events that concern visibility (of the window or of an ancestor); true when the
    // event was one of an ancestor, which the window has nothing else to do with.
    bool handle(const XEvent& event);

    // Mapped up to the root and not entirely covered.
    bool canBeSeen() const { return viewable_ && !fullyObscured_; }

private:
    void watchAncestors();
    void readViewable();
    bool isAncestor(::Window window) const;

    Display* display_ = nullptr;
    ::Window window_ = 0;
    std::vector<::Window> ancestors_; // parent first, the root left out
    bool viewable_ = true;
    bool fullyObscured_ = false;
};

} // namespace norix::x11
