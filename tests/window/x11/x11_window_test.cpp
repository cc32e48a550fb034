// The X11 window embedded in a window of a test host, driven by XTest under Xvfb.
#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) clash with it

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_keys.h"
#include "platform/window_factory.h"
#include "tests/window/hidden_window_check.h"
#include "tests/window/recording_listener.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace windowtest;
using Kind = PointerEvent::Kind;
using norix::KeyCode;

// The listener's buffer must have exactly this size for screenMatchesBuffer to compare anything.
constexpr int32_t childWidth = 320, childHeight = 240;

// Xvfb resets itself when its last client leaves, and refuses connections while it does. One
// connection stays open for the whole program, and the first one waits out a reset in progress.
Display* keptOpenDisplay()
{
    // Static, so made once and never closed; poll with no descriptors is a 20 ms sleep between
    // attempts for up to 5 s.
    static Display* const keptOpen = [] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        Display* display = XOpenDisplay(nullptr);
        while (!display && std::chrono::steady_clock::now() < deadline) {
            poll(nullptr, 0, 20);
            display = XOpenDisplay(nullptr);
        }
        return display;
    }();
    return keptOpen;
}

Display* openDisplay()
{
    // Every test gets its own connection, closed in TearDown; the kept one only holds the server
    // up, and without it none is opened.
    return keptOpenDisplay() ? XOpenDisplay(nullptr) : nullptr;
}

class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = openDisplay();
        ASSERT_NE(host, nullptr) << "no X display (run under xvfb-run)";
        int eventBase, errorBase, major, minor;
        // The tests fake pointer and key input through XTest, so the extension must be present.
        ASSERT_TRUE(XTestQueryExtension(host, &eventBase, &errorBase, &major, &minor));
        // A 400 × 300 parent at the root's origin; XSync makes sure the server has it before the
        // window is created inside it.
        parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(host, parent);
        XSync(host, False);
        // The baseline is taken after the test's own requests, so TearDown counts only errors from
        // the window.
        errorsBefore = x11::totalErrorsSeen();
        window = createNativeWindow({reinterpret_cast<void*>(uintptr_t(parent)), 4, childWidth, childHeight, &listener});
        ASSERT_NE(window, nullptr);
        // The native handle carries the child's X window id.
        child = ::Window(reinterpret_cast<uintptr_t>(window->nativeHandle()));
        // The parent sits at the root's origin and the child at the parent's: window pixels are screen pixels.
        ASSERT_TRUE(pumpUntil([&] { return listener.paints > 0 && screenMatchesBuffer(); }))
            << "the first frame never showed";
    }

    void TearDown() override
    {
        window.reset();
        EXPECT_EQ(x11::totalErrorsSeen(), errorsBefore) << "the window caused X errors";
        if (host) {
            // The parent goes before the connection that created it is closed.
            XDestroyWindow(host, parent);
            XCloseDisplay(host);
        }
    }

    // Drives the window the way a host's run loop does: wait for its connection, then let it
    // handle what is pending (and its timer). Polls with a generous cap.
    template <typename Predicate>
    bool pumpUntil(Predicate done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Flushes the requests made on the host connection (faked input, resizes) and waits until
        // the server has processed them, so their events are already on their way to the window's
        // connection.
        XSync(host, False);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Waits up to 5 ms for the window's own connection to become readable, then lets it
            // process anyway, so timer ticks run even when no event came.
            pollfd connection{window->eventFileDescriptor(), POLLIN, 0};
            poll(&connection, 1, 5);
            window->processPendingEvents();
            // Whatever the window or the host asked for is done at the server before done() is
            // checked again.
            XSync(host, False);
        }
        return true;
    }

    // Runs n more timer ticks (the timer goes on whether the window can be seen or not).
    bool pumpTicks(size_t n)
    {
        const size_t until = listener.ticks.size() + n;
        return pumpUntil([&] { return listener.ticks.size() >= until; });
    }

    bool screenMatchesBuffer(IntRect area = {0, 0, childWidth, childHeight})
    {
        const std::span<const uint32_t> buffer = listener.buffer();
        if (buffer.size() != size_t(childWidth) * childHeight)
            return false;
        // The pixels come from the server, as they are on screen, not from the listener's memory.
        XImage* image = XGetImage(host, child, 0, 0, childWidth, childHeight, AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool same = true;
        for (int32_t y = area.minY; y < area.maxY && same; ++y)
            for (int32_t x = area.minX; x < area.maxX && same; ++x)
                same = (XGetPixel(image, x, y) & 0xFFFFFF) == (buffer[size_t(y) * childWidth + size_t(x)] & 0xFFFFFF);
        XDestroyImage(image);
        return same;
    }

    // Coordinates are absolute on the screen; with both windows at their parent's origin they are
    // also the child's coordinates.
    void moveTo(int32_t x, int32_t y) { XTestFakeMotionEvent(host, DefaultScreen(host), x, y, 0); }
    void button(unsigned number, bool down) { XTestFakeButtonEvent(host, number, down, 0); }
    void click(unsigned number)
    {
        button(number, true);
        button(number, false);
    }
    // The symbol becomes whatever key code the server's keyboard map has for it.
    void key(KeySym symbol, bool down) { XTestFakeKeyEvent(host, XKeysymToKeycode(host, symbol), down, 0); }
    ::Window focusWindow()
    {
        ::Window focus = 0;
        int revertTo;
        XGetInputFocus(host, &focus, &revertTo);
        return focus;
    }
    // Filters the whole record on each call; tests clear pointerEvents when they need to count
    // from zero.
    size_t eventCount(Kind kind) const { return listener.eventsOf(kind).size(); }

    Display* host = nullptr;
    ::Window parent = 0, child = 0;
    uint64_t errorsBefore = 0;
    RecordingListener listener;
    std::unique_ptr<IWindow> window;
};

TEST_F(X11WindowTest, EmbedsInTheHostWindowAndReportsSizes)
{
    ::Window root, reportedParent, *children = nullptr;
    unsigned count = 0;
    // XQueryTree allocates the child list, which must be freed even though only the parent is
    // used.
    ASSERT_TRUE(XQueryTree(host, child, &root, &reportedParent, &children, &count));
    XFree(children);
    EXPECT_EQ(reportedParent, parent);
    ASSERT_FALSE(listener.sizes.empty());
    EXPECT_EQ(listener.sizes.front(), std::make_pair(childWidth, childHeight));
    EXPECT_GE(window->eventFileDescriptor(), 0);

    // With a local server the window offers memory shared with it, and the listener takes it.
    EXPECT_TRUE(listener.usesOfferedMemory()) << "a local server shares the window buffer's memory";

    EXPECT_TRUE(window->resizeClientArea(200, 150, false));
    EXPECT_TRUE(pumpUntil([&] { return listener.sizes.back() == std::make_pair(200, 150); }));
    // The old block no longer fits 200 × 150, so the new size must come with new offered memory.
    EXPECT_TRUE(listener.usesOfferedMemory()) << "new memory for the new size";

    // The window learns of this only through events from its connection, hence the pump.
    XResizeWindow(host, child, 250, 180); // the host resizes its child itself
    EXPECT_TRUE(pumpUntil([&] { return listener.sizes.back() == std::make_pair(250, 180); }));

    // The child grows by 50 and 20 from 250 × 180, so the 400 × 300 parent must become 450 × 320.
    EXPECT_TRUE(window->resizeClientArea(300, 200, true)); // the parent grows by the same amounts
    EXPECT_TRUE(pumpUntil([&] { return listener.sizes.back() == std::make_pair(300, 200); }));
    XWindowAttributes parentAttributes;
    XGetWindowAttributes(host, parent, &parentAttributes);
    EXPECT_EQ(parentAttributes.width, 450);
    EXPECT_EQ(parentAttributes.height, 320);
}

TEST_F(X11WindowTest, PartialUpdateAndExposeShowTheWindowBuffer)
{
    const int paintsBefore = listener.paints;
    const IntRect changed{40, 30, 130, 95};
    listener.invalidate(changed);
    ASSERT_TRUE(pumpUntil([&] { return listener.paints > paintsBefore && screenMatchesBuffer(); }));
    const std::span<const uint32_t> buffer = listener.buffer();
    EXPECT_EQ(buffer[30 * childWidth + 40], RecordingListener::patternPixel(40, 30, listener.generation));
    // Generation 0 is the first full frame, and (0, 0) lies outside the changed rectangle.
    EXPECT_EQ(buffer[0], RecordingListener::patternPixel(0, 0, 0)) << "outside the change the old frame stays";

    // Something else draws over the window; the expose that follows is copied from the buffer
    // without rendering a frame.
    const int paintsAfterUpdate = listener.paints;
    // Paints over the child directly through the host's connection, leaving the listener's buffer
    // untouched.
    GC gc = XCreateGC(host, child, 0, nullptr);
    XSetForeground(host, gc, 0x123456);
    XFillRectangle(host, child, gc, 0, 0, childWidth, childHeight);
    XFreeGC(host, gc);
    // Zero width and height clear to the window's edges, and True asks for exposure events for the
    // whole child.
    XClearArea(host, child, 0, 0, 0, 0, True);
    EXPECT_TRUE(pumpUntil([&] { return screenMatchesBuffer(); }));
    // The exposed pixels are copied back from the buffer; no paint is asked of the listener.
    EXPECT_EQ(listener.paints, paintsAfterUpdate);
}

TEST_F(X11WindowTest, DrawsNothingWhileItCannotBeSeenThenCatchesUpInOneFrame)
{
    ::Window cover = 0;
    // The cover is a 500 × 400 window at the root's origin, larger than the 400 × 300 parent,
    // raised on top; destroying it uncovers the editor.
    const HidingCase cases[] = {
        {"the host unmaps its own window", [&] { XUnmapWindow(host, parent); }, [&] { XMapWindow(host, parent); }},
        {"the host unmaps the editor", [&] { XUnmapWindow(host, child); }, [&] { XMapWindow(host, child); }},
        {"another window covers it",
         [&] {
             cover = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 500, 400, 0, 0, 0x202020);
             XMapRaised(host, cover);
         },
         [&] { XDestroyWindow(host, cover); }},
    };
    expectNothingDrawnWhileHidden(
        listener, cases, childWidth, [&](size_t n) { return pumpTicks(n); },
        [&](auto done) { return pumpUntil(done); }, [&] { return screenMatchesBuffer(); });
}

TEST_F(X11WindowTest, ClicksAndDragsArriveWithButtonsAndModifiers)
{
    moveTo(50, 60);
    key(XK_Shift_L, true);
    button(1, true);
    moveTo(80, 95);
    button(1, false);
    key(XK_Shift_L, false);
    // All of this is pumped only afterwards, and the release ends the grab, so the lost capture
    // marks the last event of the drag.
    ASSERT_TRUE(pumpUntil([&] { return eventCount(Kind::captureLost) == 1; }));
    const auto pressed = listener.eventsOf(Kind::pressed);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].x, 50);
    EXPECT_EQ(pressed[0].y, 60);
    EXPECT_EQ(pressed[0].button, PointerButton::left);
    EXPECT_TRUE(pressed[0].state.leftDown);
    EXPECT_TRUE(pressed[0].state.shiftDown);
    const auto moved = listener.eventsOf(Kind::moved);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back().x, 80);
    // Both steps are measured from the press: 80 - 50 = 30 and 95 - 60 = 35.
    EXPECT_EQ(moved.back().dx, 30);
    EXPECT_EQ(moved.back().dy, 35);
    EXPECT_TRUE(moved.back().state.leftDown);
    const auto released = listener.eventsOf(Kind::released);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].x, 80);
    // The state at release already has the button up.
    EXPECT_FALSE(released[0].state.leftDown);

    struct ButtonCase {
        unsigned xButton;
        KeySym modifier;
        PointerButton button;
        bool MouseState::*held;
        bool MouseState::*modifierDown;
    };
    // X numbers the right button 3, the middle 2 and the extra buttons 8 and 9; each case also
    // holds a different modifier.
    const ButtonCase cases[] = {
        {3, XK_Control_L, PointerButton::right, &MouseState::rightDown, &MouseState::ctrlDown},
        {2, XK_Alt_L, PointerButton::middle, &MouseState::middleDown, &MouseState::altDown},
        {8, XK_Shift_L, PointerButton::extra1, &MouseState::x1Down, &MouseState::shiftDown},
        {9, XK_Control_L, PointerButton::extra2, &MouseState::x2Down, &MouseState::ctrlDown},
    };
    for (const ButtonCase& c : cases) {
        // Cleared so that each case's press is the first event and its release the only one.
        listener.pointerEvents.clear();
        key(c.modifier, true);
        click(c.xButton);
        key(c.modifier, false);
        ASSERT_TRUE(pumpUntil([&] { return eventCount(Kind::released) == 1; })) << "X button " << c.xButton;
        const PointerEvent press = listener.eventsOf(Kind::pressed).at(0);
        EXPECT_EQ(press.button, c.button) << "X button " << c.xButton;
        EXPECT_TRUE(press.state.*c.held) << "X button " << c.xButton;
        EXPECT_TRUE(press.state.*c.modifierDown) << "X button " << c.xButton;
    }

    listener.pointerEvents.clear();
    // X reports wheel notches as buttons 4 (up) and 5 (down).
    click(4);
    click(5);
    ASSERT_TRUE(pumpUntil([&] { return eventCount(Kind::wheel) == 2; }));
    EXPECT_EQ(listener.eventsOf(Kind::wheel)[0].dy, 1);
    EXPECT_EQ(listener.eventsOf(Kind::wheel)[1].dy, -1);
    EXPECT_EQ(eventCount(Kind::pressed), 0u) << "wheel notches are no presses";
}

TEST_F(X11WindowTest, DoubleClicksAreMadeFromQuickPresses)
{
    moveTo(100, 100);
    // Three clicks in a row: only the second completes a pair, as in the detector's own test.
    click(1);
    click(1);
    click(1);
    ASSERT_TRUE(pumpUntil([&] { return eventCount(Kind::released) == 3; }));
    const auto pressed = listener.eventsOf(Kind::pressed);
    ASSERT_EQ(pressed.size(), 3u);
    EXPECT_FALSE(pressed[0].isDoubleClick);
    EXPECT_TRUE(pressed[1].isDoubleClick);
    EXPECT_FALSE(pressed[2].isDoubleClick);
}

TEST_F(X11WindowTest, ADragKeepsThePointerUntilReleasedOutside)
{
    moveTo(100, 100);
    button(1, true);
    // Inside the 400 × 300 parent but beyond the child's 320 × 240.
    moveTo(390, 280); // over the host's window, outside ours
    ASSERT_TRUE(pumpUntil([&] { return !listener.eventsOf(Kind::moved).empty() &&
                                       listener.eventsOf(Kind::moved).back().x == 390; }));
    EXPECT_EQ(eventCount(Kind::leftWindow), 0u) << "the grab keeps the pointer in the window";
    button(1, false);
    ASSERT_TRUE(pumpUntil([&] { return eventCount(Kind::leftWindow) == 1; }));
    const auto& events = listener.pointerEvents;
    ASSERT_GE(events.size(), 3u);
    // The release, then the lost capture, then the leave: the pointer leaves only once the grab
    // has ended.
    EXPECT_EQ(events[events.size() - 3].kind, Kind::released);
    EXPECT_EQ(events[events.size() - 2].kind, Kind::captureLost);
    EXPECT_EQ(events.back().kind, Kind::leftWindow);

    listener.pointerEvents.clear();
    // Without a button held there is no grab, so moving out is reported as a leave straight away.
    moveTo(100, 100);
    moveTo(390, 280);
    EXPECT_TRUE(pumpUntil([&] { return eventCount(Kind::leftWindow) == 1; })) << "a plain leave";
}

TEST_F(X11WindowTest, KeysArriveAfterAPressTookTheFocus)
{
    moveTo(20, 20);
    click(1);
    // The press itself must give the child the input focus, or the keys below would go elsewhere.
    ASSERT_TRUE(pumpUntil([&] { return eventCount(Kind::released) == 1 && focusWindow() == child; }))
        << "the press did not take the focus";
    key(XK_a, true);
    key(XK_a, false);
    key(XK_Shift_L, true);
    key(XK_a, true);
    key(XK_a, false);
    key(XK_5, true); // shifted, still the digit
    key(XK_5, false);
    key(XK_Shift_L, false);
    key(XK_KP_Enter, true);
    key(XK_KP_Enter, false);
    key(XK_Escape, true);
    key(XK_Escape, false);
    // 12 entries: six keys each pressed and released, shift itself among them as other.
    ASSERT_TRUE(pumpUntil([&] { return listener.keys.size() >= 12; }));
    using P = std::pair<KeyCode, bool>;
    const std::vector<P> expected{
        {lowerLetterKey('a'), true}, {lowerLetterKey('a'), false}, {KeyCode::other, true},
        {upperLetterKey('A'), true}, {upperLetterKey('A'), false}, {digitKey(5), true},
        {digitKey(5), false},        {KeyCode::other, false},      {KeyCode::enter, true},
        {KeyCode::enter, false},     {KeyCode::escape, true},      {KeyCode::escape, false}};
    EXPECT_EQ(listener.keys, expected);
}

TEST_F(X11WindowTest, TicksRunOnTheCallingThreadFromCreation)
{
    // From here on every tick is run by pumpOneMessage on this thread.
    listener.ticks.clear(); // the first tick may already have happened during set-up
    while (listener.ticks.size() < 3)
        window->pumpOneMessage();
    for (const Tick& tick : listener.ticks)
        EXPECT_GE(tick.dt, 0.015 - 1e-9);
    // The time only grows by each step, at least.
    EXPECT_GE(listener.ticks[2].time, listener.ticks[0].time + listener.ticks[1].dt + listener.ticks[2].dt - 1e-9);
}

TEST_F(X11WindowTest, TheHostDestroyingItsWindowFirstLeavesNothingToTearDown)
{
    // The server destroys the child together with its parent; a new window gives TearDown a valid
    // id to destroy.
    XDestroyWindow(host, parent);
    parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 10, 10, 0, 0, 0); // for TearDown
    EXPECT_TRUE(pumpUntil([&] { return window->windowClosed(); }));
    // Until the window learnt of it, it may have drawn into a window that was gone: such errors
    // are the host's doing and harmless. Destroying it a second time would be one of ours.
    errorsBefore = x11::totalErrorsSeen();
    // The baseline was reset just before, so TearDown sees an error if the reset touches the
    // destroyed window again.
    window.reset();
}

TEST(X11Window, CreationFailuresAreReported)
{
    // These tests open no connection of their own, but still need the server.
    ASSERT_NE(keptOpenDisplay(), nullptr);
    RecordingListener listener;
    // A null parent with 1 as the second field is refused on Linux.
    EXPECT_EQ(createNativeWindow({nullptr, 1, 100, 100, &listener}), nullptr) << "not a kind of window on Linux";
    const uint64_t errorsBefore = x11::totalErrorsSeen();
    // An id that is no window: the server answers with an error, which must not end the process.
    EXPECT_EQ(createNativeWindow({reinterpret_cast<void*>(uintptr_t(0x7FFFFFF)), 4, 100, 100, &listener}), nullptr);
    // The error reached the trap, which counted it instead of ending the process.
    EXPECT_GT(x11::totalErrorsSeen(), errorsBefore);
    // A failed creation never reports a size to the listener.
    EXPECT_TRUE(listener.sizes.empty());
}

TEST(X11Window, FirstTickStepIsTheTimeSinceCreation)
{
    ASSERT_NE(keptOpenDisplay(), nullptr);
    RecordingListener listener;
    // With no parent and 0 as the second field a top-level window is made on X11 as well.
    std::unique_ptr<IWindow> window = createNativeWindow({nullptr, 0, 64, 48, &listener});
    ASSERT_NE(window, nullptr);
    while (listener.ticks.empty())
        window->pumpOneMessage();
    EXPECT_EQ(listener.ticks[0].dt, listener.ticks[0].time);
    // The first tick comes no earlier than 15 ms after creation.
    EXPECT_GE(listener.ticks[0].dt, 0.015 - 1e-9);
}

TEST(X11Keys, KeySymbolsToKeyCodes)
{
    struct Case {
        KeySym unshifted, withModifiers;
        bool shift;
        KeyCode expected;
    };
    // Letters follow the shift flag, not the shifted symbol (the q/Q case has Q without shift),
    // while keypad keys follow the symbol the modifiers give.
    const Case cases[] = {
        {XK_a, XK_a, false, lowerLetterKey('a')},
        {XK_z, XK_Z, true, upperLetterKey('Z')},
        {XK_q, XK_Q, false, lowerLetterKey('q')}, // caps lock: letters follow shift only
        {XK_5, XK_percent, true, digitKey(5)},
        {XK_KP_End, XK_KP_1, false, digitKey(1)}, // keypad with Num Lock
        {XK_KP_Up, XK_KP_Up, false, KeyCode::up}, // keypad without it
        {XK_KP_Delete, XK_KP_Delete, false, KeyCode::deleteKey},
        {XK_KP_Begin, XK_KP_Begin, false, KeyCode::other},
        {XK_space, XK_space, false, KeyCode::space},
        {XK_Left, XK_Left, true, KeyCode::left},
        {XK_BackSpace, XK_BackSpace, false, KeyCode::backspace},
        {XK_Return, XK_Return, false, KeyCode::enter},
        {XK_KP_Enter, XK_KP_Enter, false, KeyCode::enter},
        {XK_Escape, XK_Escape, false, KeyCode::escape},
        {XK_F1, XK_F1, false, KeyCode::other},
        {XK_Control_L, XK_Control_L, false, KeyCode::control},
        {XK_Control_R, XK_Control_R, true, KeyCode::control},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x11::keySymbolToKeyCode(c.unshifted, c.withModifiers, c.shift), c.expected)
            << XKeysymToString(c.unshifted);
}

} // namespace
