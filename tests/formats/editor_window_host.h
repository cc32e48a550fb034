#pragma once
// What the format tests need to open the real editor in a host's window on Linux: a parent window
// on the X display (Xvfb in the test run), and the process's resource use to show that opening
// and closing the editor leaks nothing.
//
// These tests run from the CTest entry formats_editor_windows (under xvfb-run), which sets
// ZARN_EDITOR_WINDOW_TESTS; the plain formats_tests run, which has no display, skips them.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <malloc.h>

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

private:
    void* display_ = nullptr;
    uintptr_t window_ = 0;
};

struct ResourceUse {
    int openFiles = 0;     // the editor's display connection is one
    size_t heapBytes = 0;  // bytes in use on the heap

    static ResourceUse now()
    {
        ResourceUse use;
        if (DIR* fds = opendir("/proc/self/fd")) {
            while (readdir(fds))
                ++use.openFiles;
            closedir(fds);
        }
        use.heapBytes = mallinfo2().uordblks;
        return use;
    }
};

// After a warm-up cycle, twenty more cycles leave the files as they were and the heap within a
// small allowance (allocator caches), far below one editor window's buffers (1.7 MB at 800 x 550).
inline void expectNoLeak(const ResourceUse& before, const ResourceUse& after)
{
    EXPECT_EQ(after.openFiles, before.openFiles);
    EXPECT_LT(static_cast<double>(after.heapBytes), static_cast<double>(before.heapBytes) + 256 * 1024);
}

} // namespace editorhost
#endif
