#pragma once
// What the format tests need to open the real editor in a host's window: a parent window (on the
// X display natively, a Win32 window under wine; Xvfb in the test run), and the process's resource
// use to show that opening and closing the editor leaks nothing.
//
// These tests run from the CTest entry formats_editor_windows (on an X server of its own), which
// sets ZARN_EDITOR_WINDOW_TESTS; the plain formats_tests run skips them.
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace editorhost {

inline bool windowTestsEnabled()
{
    return std::getenv("ZARN_EDITOR_WINDOW_TESTS") != nullptr;
}

#define ZARN_REQUIRE_EDITOR_WINDOWS()                                                             \
    do {                                                                                          \
        if (!editorhost::windowTestsEnabled())                                                    \
            GTEST_SKIP() << "needs a display: run by the formats_editor_windows test under Xvfb"; \
    } while (0)

// A mapped 800 x 550 top-level window standing in for the host's editor frame.
class ParentWindow {
public:
    ParentWindow();
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    explicit operator bool() const { return display_ != nullptr; }
    // The window id, as hosts hand it to a plug-in.
    void* handle() const { return reinterpret_cast<void*>(window_); }
    // The number of windows the editor made inside the parent.
    unsigned childCount() const;
#ifndef _WIN32
    // The window sits at the display's origin, so its coordinates are the pointer's. A left-button
    // drag through XTest, in 20 steps; turn() (the host's loop: idle and runs) after each event.
    void drag(int x0, int y0, int x1, int y1, const std::function<void()>& turn) const;
    // Moves the pointer, no button held.
    void movePointer(int x, int y) const;
    // The pixels shown in a rectangle of the window (the editor's included), 0xRRGGBB, row by row.
    std::vector<uint32_t> pixels(int x, int y, int width, int height) const;
#endif

private:
    void* display_ = nullptr;
    uintptr_t window_ = 0;
};

#ifdef _WIN32
// A turn of the host's message loop on the calling (UI) thread: dispatches messages until a timer
// message has been handled (true) or limitMs have passed (false).
bool pumpUntilTimerMessage(int limitMs);
#endif

// Waits until done(), at most until `deadline` (a failure's bound, not a measure: a test of many
// waits gives them all its one deadline). On Windows the calling thread's message loop turns
// meanwhile: a VST 3 controller's notifier is a thread timer there.
template <typename Done>
bool waitUntil(const testkit::Deadline& deadline, Done done)
{
    while (!done()) {
        if (deadline.passed())
            return false;
#ifdef _WIN32
        pumpUntilTimerMessage(20);
#else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
    }
    return true;
}

// Waits until done(), at most 10 s.
template <typename Done>
bool waitUntil(Done done)
{
    return waitUntil(testkit::Deadline(std::chrono::seconds(10)), done);
}

// What the process holds: files (Linux: open descriptors; Windows: kernel, window and GDI handles)
// and memory (Linux: heap bytes in use; Windows: private bytes).
struct ResourceUse {
    int64_t handles = 0;
    int64_t memoryBytes = 0;

    static ResourceUse now();
};

// After a warm-up cycle, twenty more cycles leave the handles as they were and the memory within
// an allowance (allocator caches) far below twenty window buffers (1.7 MB each at 800 x 550).
inline void expectNoLeak(const ResourceUse& before, const ResourceUse& after)
{
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_LT(after.memoryBytes, before.memoryBytes + int64_t(2) * 1024 * 1024);
}

} // namespace editorhost
