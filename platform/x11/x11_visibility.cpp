#include "platform/x11/x11_visibility.h"

#include <algorithm>

namespace norix::x11 {

void VisibilityTracker::watch(Display* display, ::Window window)
{
    display_ = display;
    window_ = window;
    watchAncestors();
    readViewable();
}

void VisibilityTracker::watchAncestors()
{
    // Windows that are no longer ancestors keep the selection; their events are not looked at.
    ancestors_.clear();
    ::Window current = window_;
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, current, &root, &parent, &children, &count))
            break; // gone meanwhile: its destruction reaches the window too
        if (children)
            XFree(children);
        if (parent == 0 || parent == root)
            break;
        XSelectInput(display_, parent, StructureNotifyMask);
        ancestors_.push_back(parent);
        current = parent;
    }
}

void VisibilityTracker::readViewable()
{
    XWindowAttributes attributes = {};
    if (XGetWindowAttributes(display_, window_, &attributes))
        viewable_ = attributes.map_state == IsViewable;
}

bool VisibilityTracker::isAncestor(::Window window) const
{
    return std::find(ancestors_.begin(), ancestors_.end(), window) != ancestors_.end();
}

bool VisibilityTracker::handle(const XEvent& event)
{
    // For structure events the first window field is the one the selection was made on.
    const ::Window about = event.xany.window;
    const bool ancestor = about != window_ && isAncestor(about);
    if (about != window_ && !ancestor)
        return false;
    switch (event.type) {
    case UnmapNotify:
        viewable_ = false; // one unmapped window in the chain is enough
        break;
    case MapNotify:
        readViewable(); // others in the chain may still be unmapped
        break;
    case ReparentNotify: // a new chain of ancestors (a window manager framed the host's window)
        watchAncestors();
        readViewable();
        break;
    case VisibilityNotify:
        fullyObscured_ = event.xvisibility.state == VisibilityFullyObscured;
        break;
    default: break;
    }
    return ancestor;
}

} // namespace norix::x11
