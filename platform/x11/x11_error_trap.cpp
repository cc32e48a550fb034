/*
 * A single process-wide Trap, guarded by one mutex, lists the watched displays with their error
 * counts and keeps the handler Xlib had before. watchDisplay installs handleError with the first
 * display. handleError counts and swallows errors on listed displays and forwards the rest.
 * unwatchDisplay puts the earlier handler back once the list is empty.
 */
#include "platform/x11/x11_error_trap.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace norix::x11 {

namespace {

struct Trap {
    std::mutex mutex;
    std::vector<std::pair<Display*, uint64_t>> displays; // watched display, errors seen on it
    XErrorHandler previous = nullptr;
    bool installed = false;
    uint64_t total = 0;
};

Trap& trap()
{
    // A function-local static, so it is built on first use whatever the order of static
    // initialisation.
    static Trap instance;
    return instance;
}

int handleError(Display* display, XErrorEvent* event)
{
    Trap& t = trap();
    XErrorHandler previous;
    {
        std::lock_guard lock(t.mutex);
        auto it = std::find_if(t.displays.begin(), t.displays.end(), [&](auto& d) { return d.first == display; });
        if (it != t.displays.end()) {
            ++it->second;
            ++t.total;
            return 0;
        }
        // The previous handler is copied under the lock but called after the lock is released, so
        // a handler that reaches back into these functions does not block on the non-recursive
        // mutex.
        previous = t.previous;
    }
    return previous ? previous(display, event) : 0;
}

} // namespace

void watchDisplay(Display* display)
{
    Trap& t = trap();
    std::lock_guard lock(t.mutex);
    if (!t.installed) {
        t.previous = XSetErrorHandler(handleError);
        t.installed = true;
    }
    t.displays.emplace_back(display, 0);
}

void unwatchDisplay(Display* display)
{
    Trap& t = trap();
    std::lock_guard lock(t.mutex);
    std::erase_if(t.displays, [&](auto& d) { return d.first == display; });
    if (!t.displays.empty() || !t.installed)
        return;
    // Give the previous handler back, unless somebody installed another one after ours.
    const XErrorHandler current = XSetErrorHandler(t.previous);
    if (current != handleError)
        XSetErrorHandler(current);
    t.installed = false;
}

uint64_t errorsOn(Display* display)
{
    Trap& t = trap();
    std::lock_guard lock(t.mutex);
    auto it = std::find_if(t.displays.begin(), t.displays.end(), [&](auto& d) { return d.first == display; });
    return it != t.displays.end() ? it->second : 0;
}

uint64_t totalErrorsSeen()
{
    Trap& t = trap();
    std::lock_guard lock(t.mutex);
    return t.total;
}

} // namespace norix::x11
