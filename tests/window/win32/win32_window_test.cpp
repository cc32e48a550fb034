// The Win32 window as a child of a test host's window: messages sent to it directly, timer and
// painting through the message loop (under wine with a display for the Windows build).
#include <gtest/gtest.h>

#include "platform/win32/window/virtual_keys.h"
#include "platform/window_factory.h"
#include "tests/window/hidden_window_check.h"
#include "tests/window/recording_listener.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace windowtest;
using Kind = PointerEvent::Kind;

// The listener's buffer must have exactly this size for screenMatchesBuffer to compare anything.
constexpr int32_t childWidth = 320, childHeight = 240;

// The host window has no behaviour of its own; everything goes to the default procedure.
LRESULT CALLBACK hostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The host's window: a child of one top-level window that lives as long as the program (wine,
// without a window manager, waits seconds for every top-level window it takes down).
HWND createHostWindow()
{
    // Static, so the top-level frame is made once per process; if registration fails the null
    // result is kept and every later call returns nullptr.
    static const HWND frame = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = hostProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"window_test_host";
        if (!RegisterClassW(&windowClass))
            return HWND(nullptr);
        return CreateWindowExW(0, L"window_test_host", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    }();
    if (!frame)
        return nullptr;
    // Each test gets a new 400 × 300 child of the frame as its host, larger than the 320 × 240
    // editor, and TearDown destroys it.
    return CreateWindowExW(0, L"window_test_host", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Dispatches this thread's messages until done() holds; polls with a generous cap.
template <typename Predicate>
bool pumpUntil(Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG message;
        bool any = false;
        // Drains everything queued; WM_TIMER and WM_PAINT are only produced when the queue has
        // nothing else, so draining lets ticks and paints through.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // When nothing was queued, waits up to 5 ms for new input rather than spinning.
        if (!any)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = createHostWindow();
        ASSERT_NE(host, nullptr);
        window = createNativeWindow({host, 1, childWidth, childHeight, &listener});
        ASSERT_NE(window, nullptr);
        hwnd = static_cast<HWND>(window->nativeHandle());
    }

    void TearDown() override
    {
        // The editor tears down first, while its window and its host still exist.
        window.reset();
        if (host)
            DestroyWindow(host);
    }

    // Runs n more timer ticks (the timer goes on whether the window can be seen or not).
    bool pumpTicks(size_t n)
    {
        // Counted from the ticks already recorded, so n more arrive before this returns.
        const size_t until = listener.ticks.size() + n;
        return pumpUntil([&] { return listener.ticks.size() >= until; });
    }

    // SendMessageW on this thread calls the window procedure directly, so the listener has the
    // event when send returns and input tests need no pumping.
    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageW(hwnd, message, wParam, lParam); }

    // The window's pixels as the screen shows them, compared with the listener's buffer.
    bool screenMatchesBuffer()
    {
        const std::span<const uint32_t> buffer = listener.buffer();
        // Before the first size report the buffer is empty, so this returns false and pumpUntil
        // keeps waiting.
        if (buffer.size() != size_t(childWidth) * childHeight)
            return false;
        BITMAPINFO info = {};
        // A negative height makes the DIB top-down: row 0 is the top, the same order as the
        // listener's buffer, so a flipped copy would fail.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), childWidth, -childHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        const HDC screen = GetDC(hwnd);
        void* bits = nullptr;
        const HBITMAP copy = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HDC memory = CreateCompatibleDC(screen);
        const HGDIOBJ previous = SelectObject(memory, copy);
        BitBlt(memory, 0, 0, childWidth, childHeight, screen, 0, 0, SRCCOPY);
        // The blit into the DIB must be complete before its bits are read.
        GdiFlush();
        bool same = bits != nullptr;
        const auto* pixels = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; same && i < buffer.size(); ++i)
            same = (pixels[i] & 0xFFFFFF) == (buffer[i] & 0xFFFFFF);
        // The DC's previous bitmap goes back before the DC and the copy are deleted.
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(copy);
        ReleaseDC(hwnd, screen);
        return same;
    }

    HWND host = nullptr;
    HWND hwnd = nullptr;
    RecordingListener listener;
    std::unique_ptr<IWindow> window;
};

TEST(Win32Keys, VirtualKeysToKeyCodes)
{
    struct Case {
        bool shift;
        uint32_t virtualKey;
        KeyCode expected;
    };
    // Letter codes depend on shift and digit codes do not; numpad digits match the main row, and
    // left and right control match control.
    const Case cases[] = {
        {true, 'A', KeyCode(41)},        {false, 'A', KeyCode(15)},       {false, 'Z', KeyCode(40)},
        {true, 'Z', KeyCode(66)},        {false, '5', KeyCode(10)},       {true, '5', KeyCode(10)},
        {false, VK_NUMPAD5, KeyCode(10)}, {false, VK_NUMPAD0, KeyCode(5)}, {false, VK_F1, KeyCode(71)},
        {false, VK_SPACE, KeyCode(0)},   {false, VK_UP, KeyCode(1)},      {false, VK_DOWN, KeyCode(2)},
        {false, VK_LEFT, KeyCode(3)},    {false, VK_RIGHT, KeyCode(4)},   {false, VK_BACK, KeyCode(67)},
        {false, VK_RETURN, KeyCode(68)}, {false, VK_ESCAPE, KeyCode(69)}, {false, VK_DELETE, KeyCode(70)},
        {false, VK_SHIFT, KeyCode(71)},  {false, VK_CONTROL, KeyCode(72)}, {true, VK_LCONTROL, KeyCode(72)},
        {false, VK_RCONTROL, KeyCode(72)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win32::virtualKeyToKeyCode(c.shift, c.virtualKey), c.expected)
            << "virtual key " << c.virtualKey << (c.shift ? " with shift" : "");
}

TEST_F(Win32WindowTest, IsAChildOfTheHostAndReportsItsSize)
{
    EXPECT_EQ(GetParent(hwnd), host);
    EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD);
    ASSERT_FALSE(listener.sizes.empty());
    EXPECT_EQ(listener.sizes.front(), std::make_pair(childWidth, childHeight));
    // The size is reported during the call itself: sizes.back() is read without pumping.
    EXPECT_TRUE(window->resizeClientArea(200, 150, false));
    EXPECT_EQ(listener.sizes.back(), std::make_pair(200, 150));
}

TEST_F(Win32WindowTest, KeysFollowTheShiftKey)
{
    // Sent messages carry no modifier state, so shift is set in the thread's keyboard state, where
    // the window reads it while handling WM_KEYDOWN.
    BYTE keyboard[256] = {};
    keyboard[VK_SHIFT] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keyboard));
    send(WM_KEYDOWN, 'A', 0);
    keyboard[VK_SHIFT] = 0;
    ASSERT_TRUE(SetKeyboardState(keyboard));
    send(WM_KEYDOWN, 'A', 0);
    send(WM_KEYUP, VK_NUMPAD5, 0);
    using P = std::pair<KeyCode, bool>;
    EXPECT_EQ(listener.keys, (std::vector<P>{{upperLetterKey('A'), true}, {lowerLetterKey('a'), true}, {digitKey(5), false}}));
}

TEST_F(Win32WindowTest, WheelNotchesKeepTheirRemainder)
{
    RECT frame;
    GetWindowRect(hwnd, &frame);
    // WM_MOUSEWHEEL carries screen coordinates: the window's own top-left plus (10, 20) must
    // arrive as client point (10, 20).
    const LPARAM point = MAKELPARAM(frame.left + 10, frame.top + 20);
    // The low word of wParam holds the held keys (control here), the high word the wheel delta.
    auto turn = [&](int16_t delta) { send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(delta)), point); };
    turn(-240);
    turn(60);
    turn(60);
    // Every message yields one wheel event, even one of zero notches.
    const auto wheel = listener.eventsOf(Kind::wheel);
    ASSERT_EQ(wheel.size(), 3u);
    EXPECT_EQ(wheel[0].dy, -2);
    EXPECT_EQ(wheel[1].dy, 0) << "less than a notch";
    EXPECT_EQ(wheel[2].dy, 1) << "the kept half notch completes one";
    EXPECT_EQ(wheel[0].x, 10);
    EXPECT_EQ(wheel[0].y, 20);
    EXPECT_TRUE(wheel[0].state.ctrlDown);
}

TEST_F(Win32WindowTest, PressesAndReleasesReportTheirOwnPoint)
{
    // The move at (10, 10) is one of the two moves counted below.
    send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(30, 40));
    // From the press at (30, 40) to (35, 42): dx 5 and dy 2, not measured from (10, 10).
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(35, 42));
    send(WM_LBUTTONUP, 0, MAKELPARAM(50, 60));
    // A double-click message yields a press marked as double without an earlier press of that
    // button.
    send(WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(31, 41));
    // The high word of wParam names which extra button was pressed.
    send(WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), MAKELPARAM(1, 2));
    send(WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MAKELPARAM(3, 4));

    const auto pressed = listener.eventsOf(Kind::pressed);
    ASSERT_EQ(pressed.size(), 4u);
    EXPECT_EQ(pressed[0].x, 30);
    EXPECT_EQ(pressed[0].y, 40);
    EXPECT_EQ(pressed[0].button, PointerButton::left);
    EXPECT_FALSE(pressed[0].isDoubleClick);
    EXPECT_TRUE(pressed[0].state.leftDown);
    EXPECT_TRUE(pressed[0].state.shiftDown);
    EXPECT_EQ(pressed[1].button, PointerButton::right);
    EXPECT_TRUE(pressed[1].isDoubleClick);
    EXPECT_EQ(pressed[1].x, 31);
    EXPECT_EQ(pressed[2].button, PointerButton::extra1);
    EXPECT_TRUE(pressed[2].state.x1Down);
    EXPECT_EQ(pressed[3].button, PointerButton::extra2);
    EXPECT_EQ(pressed[3].y, 4);

    const auto moved = listener.eventsOf(Kind::moved);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[1].dx, 5) << "movement is counted from the press";
    EXPECT_EQ(moved[1].dy, 2);
    const auto released = listener.eventsOf(Kind::released);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].x, 50);
    EXPECT_EQ(released[0].y, 60);
}

TEST_F(Win32WindowTest, FirstTickStepIsTheTimeSinceCreation)
{
    // Two ticks are needed for the step between them.
    ASSERT_TRUE(pumpUntil([&] { return listener.ticks.size() >= 2; }));
    // The first step and the first time are both measured from creation, so they are the same
    // number.
    EXPECT_EQ(listener.ticks[0].dt, listener.ticks[0].time);
    EXPECT_GT(listener.ticks[0].dt, 0.0);
    EXPECT_DOUBLE_EQ(listener.ticks[1].time, listener.ticks[0].time + listener.ticks[1].dt);
}

TEST_F(Win32WindowTest, PartialUpdateShowsTheBufferTopRowFirst)
{
    // The first frame is a full one: the size report marks the whole buffer dirty.
    ASSERT_TRUE(pumpUntil([&] { return listener.paints > 0 && screenMatchesBuffer(); })) << "the first frame";
    const int paintsBefore = listener.paints;
    // From (40, 30) to (130, 95).
    listener.invalidate({40, 30, 130, 95});
    ASSERT_TRUE(pumpUntil([&] { return listener.paints > paintsBefore && screenMatchesBuffer(); }))
        << "the partial update is shown as it is in the buffer (a flipped copy would differ in every row)";
    // The rectangle's top-left pixel, in the generation just painted.
    EXPECT_EQ(listener.buffer()[30 * childWidth + 40], RecordingListener::patternPixel(40, 30, listener.generation));
}

TEST_F(Win32WindowTest, DrawsNothingWhileItCannotBeSeenThenCatchesUpInOneFrame)
{
    // Moving the child to y = 400 puts all 240 of its rows below the 300-high host, so none can be
    // seen.
    const HidingCase cases[] = {
        {"the host hides its window", [&] { ShowWindow(host, SW_HIDE); }, [&] { ShowWindow(host, SW_SHOW); }},
        {"the host hides the editor", [&] { ShowWindow(hwnd, SW_HIDE); }, [&] { ShowWindow(hwnd, SW_SHOW); }},
        {"the host scrolls the editor out of its window",
         [&] { SetWindowPos(hwnd, nullptr, 0, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
         [&] { SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
    };
    // The first frame must be on screen first, so the hidden checks start from a drawn window.
    ASSERT_TRUE(pumpUntil([&] { return listener.paints > 0 && screenMatchesBuffer(); })) << "the first frame";
    expectNothingDrawnWhileHidden(
        listener, cases, childWidth, [&](size_t n) { return pumpTicks(n); },
        [&](auto done) { return pumpUntil(done); }, [&] { return screenMatchesBuffer(); });
}

TEST_F(Win32WindowTest, ClosingTheWindowThenTheEditorTearsDownOnce)
{
    // WM_CLOSE is handled during the send: the window reports it is closed and its HWND is gone
    // before the reset below.
    send(WM_CLOSE, 0, 0);
    EXPECT_TRUE(window->windowClosed());
    EXPECT_FALSE(IsWindow(hwnd));
    window.reset();
}

TEST_F(Win32WindowTest, TheHostDestroyingItsWindowFirstLeavesNothingToTearDown)
{
    // Destroying the host destroys its child window with it; host is cleared so that TearDown does
    // not destroy it again.
    DestroyWindow(host);
    host = nullptr;
    EXPECT_TRUE(window->windowClosed());
    window.reset();
}

TEST(Win32Window, WithoutAParentItIsATopLevelWindow)
{
    RecordingListener listener;
    // With no parent and a zero second field a top-level window is made, whose parent is the
    // desktop.
    std::unique_ptr<IWindow> window = createNativeWindow({nullptr, 0, 100, 80, &listener});
    ASSERT_NE(window, nullptr);
    const auto hwnd = static_cast<HWND>(window->nativeHandle());
    EXPECT_FALSE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetAncestor(hwnd, GA_PARENT), GetDesktopWindow());
    // The same call with 4 as the second field makes no window.
    EXPECT_EQ(createNativeWindow({nullptr, 4, 100, 80, &listener}), nullptr) << "no X11 parent on Windows";
}

} // namespace
