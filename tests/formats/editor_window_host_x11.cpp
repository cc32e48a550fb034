/*
 * The X11 side of the editor host: a mapped 800 x 550 window on the default display is the parent,
 * childCount queries the window tree, and resource use counts /proc/self/fd entries and malloc's
 * in-use heap bytes.
 */
#include "tests/formats/editor_window_host.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <malloc.h>

namespace editorhost {

namespace {
Display* displayOf(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

ParentWindow::ParentWindow() : display_(XOpenDisplay(nullptr))
{
    // Without a display, window_ stays 0, the object tests false, and the destructor does nothing.
    if (!display_)
        return;
    Display* d = displayOf(display_);
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 800, 550, 0, 0, 0);
    XMapWindow(d, window_);
    XSync(d, False);
}

ParentWindow::~ParentWindow()
{
    if (!display_)
        return;
    XDestroyWindow(displayOf(display_), window_);
    XCloseDisplay(displayOf(display_));
}

unsigned ParentWindow::childCount() const
{
    Display* d = displayOf(display_);
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    // The sync flushes requests such as the editor's new windows before the tree is queried.
    XSync(d, False);
    if (XQueryTree(d, window_, &root, &parent, &children, &count) && children)
        XFree(children);
    return count;
}

ResourceUse ResourceUse::now()
{
    ResourceUse use;
    if (DIR* fds = opendir("/proc/self/fd")) {
        // This also counts "." and "..", a constant offset that cancels out when two snapshots are
        // compared.
        while (readdir(fds))
            ++use.handles;
        closedir(fds);
    }
    // uordblks is the glibc count of bytes in allocated chunks.
    use.memoryBytes = int64_t(mallinfo2().uordblks);
    return use;
}

} // namespace editorhost
