/*
 * The Windows side of the editor host: a visible STATIC top-level window serves as the editor's
 * parent, a message pump returns once a timer message is dispatched, and a snapshot sums the
 * process's kernel, USER and GDI handles with its private bytes for leak checks.
 */
#include "tests/formats/editor_window_host.h"

#include <windows.h>
#include <psapi.h>

namespace editorhost {

namespace {
HWND windowOf(uintptr_t window)
{
    return reinterpret_cast<HWND>(window);
}
} // namespace

ParentWindow::ParentWindow()
{
    HWND window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  800, 550, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return;
    window_ = reinterpret_cast<uintptr_t>(window);
    display_ = window; // any non-null value: the parent exists
}

ParentWindow::~ParentWindow()
{
    if (window_)
        DestroyWindow(windowOf(window_));
}

unsigned ParentWindow::childCount() const
{
    unsigned count = 0;
    // Walks the sibling chain from the first child, so only direct children are counted, not their
    // descendants.
    for (HWND child = GetWindow(windowOf(window_), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ++count;
    return count;
}

bool pumpUntilTimerMessage(int limitMs)
{
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(limitMs);
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            // Returning right after a WM_TIMER lets the caller's done() run just after the
            // notifier's timer fires.
            if (message.message == WM_TIMER)
                return true;
        }
        // The body runs at least once, so a limit of 0 still drains the queue.
        Sleep(1);
    } while (GetTickCount64() < deadline);
    return false;
}

ResourceUse ResourceUse::now()
{
    ResourceUse use;
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    // All three counts go into one total, so a leak of any kind changes it.
    use.handles = int64_t(handles) + GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) +
                  GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    // On failure memoryBytes stays 0.
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory)))
        use.memoryBytes = int64_t(memory.PrivateUsage);
    return use;
}

} // namespace editorhost
