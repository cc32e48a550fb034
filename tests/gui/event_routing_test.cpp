/*
 * Drives an InputRouter over a small tree of recording Probe elements and checks the exact
 * sequence of callbacks it produces. Each Probe appends "name.event(args)" to one shared log, so a
 * single string vector captures hit order, local coordinates, and drag, hover and focus changes.
 * Each row of a table builds a fresh RoutingTree, runs a set-up whose log is discarded, then runs
 * one action whose log must match exactly. Further tests cover the cursor during a drag, routing
 * that allocates nothing once warmed up, and random event streams with re-entrant handlers that
 * must keep drag begin and end paired.
 */
#include "gui/event_routing.h"

#include "tests/gui/fake_editor.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace norix;
using guitest::FakeRoot;
using Log = std::vector<std::string>;

// An element that records what routing tells it and handles what it is told to.
class Probe : public UIElement {
public:
    // Passes 0 as flags. The log is held by reference; RoutingTree declares its log before the
    // root, so the log outlives every Probe.
    Probe(UIContext& context, Log& log, std::string name) : UIElement(context, 0), log_(log), name_(std::move(name)) {}

    // Each handles flag is the value the matching callback returns, that is, whether the Probe
    // accepts the event. All start false, so by default every event is declined and passed on.
    bool handlesPress = false;
    bool handlesWheel = false;
    bool handlesKeys = false;
    std::function<void()> onDragEnded; // re-entry into the router, as a real window may do

    // Logs the coordinates as the router passes them, which are local to the element. A press at
    // (60, 60) reaches B, placed at (50, 50), as (10, 10).
    bool mouseDown(int32_t x, int32_t y, PointerButton, bool, const MouseState&) override
    {
        note("down", x, y);
        return handlesPress;
    }
    bool mouseWheel(int32_t x, int32_t y, int32_t, int32_t, const MouseState&) override
    {
        note("wheel", x, y);
        return handlesWheel;
    }
    void mouseMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState&) override { note("moved", x, y); }
    void dragMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState&) override { note("dragMoved", x, y); }
    void dragBegan() override { note("began"); }
    // Logs before calling the hook, so the "ended" entry always comes before anything the
    // re-entrant call adds to the log.
    void dragEnded() override
    {
        note("ended");
        if (onDragEnded)
            onDragEnded();
    }
    void pointerEntered() override { note("entered"); }
    void pointerLeft() override { note("left"); }
    void focusGained() override { note("focus"); }
    void focusLost() override { note("blur"); }
    // The key code is logged as an integer, so the table compares codes by number.
    bool keyPressed(KeyCode key) override
    {
        note("key", int(key));
        return handlesKeys;
    }
    bool keyReleased(KeyCode) override
    {
        note("keyUp");
        return handlesKeys;
    }

private:
    // The three overloads give the forms "A.began", "A.key(n)" and "A.down(x,y)". Names hold no
    // dot, which the drag test relies on when it splits entries at the first dot.
    void note(const char* what) { log_.push_back(name_ + "." + what); }
    void note(const char* what, int32_t a) { log_.push_back(name_ + "." + what + "(" + std::to_string(a) + ")"); }
    void note(const char* what, int32_t x, int32_t y)
    {
        log_.push_back(name_ + "." + what + "(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }

    Log& log_;
    std::string name_;
};

// root (0,0,200,200) with children A (0,0,100,100) holding A1 (10,10,30,30), then B
// (50,50,150,150) on top of A, then C (0,0,200,200) below the root (zOrder -1). The root is a
// FakeRoot, so it never handles anything and logs nothing.
struct RoutingTree {
    // Declared first, so it exists before add() creates Probes that log into it.
    Log log;
    // Must come before the Probes, because add() uses root.context and members are built in
    // declaration order.
    FakeRoot root;
    // A1 lies inside A, so (15, 15) hits A1, A and C, while (60, 60) hits B, A and C but not A1.
    Probe& a = add(root, "A", {0, 0, 100, 100});
    Probe& a1 = add(a, "A1", {10, 10, 30, 30});
    Probe& b = add(root, "B", {50, 50, 150, 150});
    // zOrder -1 puts C below the root's other children, so it is asked last even though it covers
    // the whole root.
    Probe& c = add(root, "C", {0, 0, 200, 200}, -1);
    // Built only after every child exists.
    InputRouter router{root, *root.context};
    MouseState state;

    RoutingTree() { root.assignPosition({0, 0, 200, 200}); }

    Probe& add(UIElement& parent, const char* name, IntRect rect, int32_t z = 0)
    {
        Probe& p = parent.makeChild<Probe>(*root.context, log, name);
        p.assignPosition(rect);
        p.setZOrder(z);
        return p;
    }
    bool press(int32_t x, int32_t y) { return router.pointerPressed(x, y, PointerButton::left, false, state); }
    bool release() { return router.pointerReleased(0, 0, PointerButton::left, state); }
    // Every move passes a delta of (1, 1); only the position appears in the log.
    void move(int32_t x, int32_t y) { router.pointerMoved(x, y, 1, 1, state); }
    // Returns the log and leaves it empty. The clear() makes the moved-from vector definitely
    // empty, because a moved-from std::vector is only guaranteed to be valid.
    Log take()
    {
        Log taken = std::move(log);
        log.clear();
        return taken;
    }
};

// One row: a description printed on failure, a set-up whose log is dropped, the action under test
// and the exact log it must produce.
struct RoutingCase {
    const char* what;
    std::function<void(RoutingTree&)> setUp; // its log is dropped
    std::function<void(RoutingTree&)> act;
    Log expected;
};

TEST(InputRouting, Table)
{
    // Logged coordinates are local. A press at (15, 15) reaches A1 at (10, 10) as (5, 5), and A at
    // the origin as (15, 15). A move to (500, -7) still reaches the dragged B as (450, -57). A
    // handled press logs down, began, focus. A second handled press logs the new down, then the
    // old drag's end, the new begin, the old blur and the new focus.
    const RoutingCase cases[] = {
        {"of two overlapping siblings the later one gets the press",
         [](RoutingTree& t) { t.a.handlesPress = t.b.handlesPress = true; },
         [](RoutingTree& t) { EXPECT_TRUE(t.press(60, 60)); },
         {"B.down(10,10)", "B.began", "B.focus"}},
        {"declined presses go on in routing order, children before their parent",
         [](RoutingTree& t) { t.a.handlesPress = true; },
         [](RoutingTree& t) { EXPECT_TRUE(t.press(15, 15)); },
         {"A1.down(5,5)", "A.down(15,15)", "A.began", "A.focus"}},
        {"a child below its parent's zOrder is asked after it",
         [](RoutingTree& t) { t.a1.setZOrder(-1); t.a.handlesPress = true; },
         [](RoutingTree& t) { t.press(15, 15); },
         {"A.down(15,15)", "A.began", "A.focus"}},
        {"hidden elements are passed over",
         [](RoutingTree& t) { t.b.handlesPress = t.c.handlesPress = true; t.b.setVisible(false); },
         [](RoutingTree& t) { t.press(120, 120); },
         {"C.down(120,120)", "C.began", "C.focus"}},
        {"a press nobody handles takes the focus away",
         [](RoutingTree& t) { t.b.handlesPress = true; t.press(60, 60); t.release(); },
         [](RoutingTree& t) { EXPECT_FALSE(t.press(190, 5)); },
         {"C.down(190,5)", "B.blur"}},
        {"a release always reports handled",
         [](RoutingTree&) {},
         [](RoutingTree& t) { EXPECT_TRUE(t.release()); },
         {}},
        {"a second handled press ends the drag first",
         [](RoutingTree& t) { t.a.handlesPress = t.b.handlesPress = true; t.press(60, 60); },
         [](RoutingTree& t) { t.press(5, 5); },
         {"A.down(5,5)", "B.ended", "A.began", "B.blur", "A.focus"}},
        {"every element under the pointer hears the move, the first becomes hovered",
         [](RoutingTree&) {},
         [](RoutingTree& t) { t.move(60, 60); },
         {"B.entered", "B.moved(10,10)", "A.moved(60,60)", "C.moved(60,60)"}},
        {"the dragged element follows the pointer anywhere",
         [](RoutingTree& t) { t.b.handlesPress = true; t.press(60, 60); t.move(60, 60); },
         [](RoutingTree& t) { t.move(500, -7); },
         {"B.dragMoved(450,-57)", "B.left"}},
        {"leaving the window clears the hovered element",
         [](RoutingTree& t) { t.move(15, 15); },
         [](RoutingTree& t) { t.router.pointerLeftWindow(); t.router.pointerLeftWindow(); },
         {"A1.left"}},
        {"capture loss ends the drag once",
         [](RoutingTree& t) { t.b.handlesPress = true; t.press(60, 60); },
         [](RoutingTree& t) { t.router.captureLost(); t.router.captureLost(); t.release(); },
         {"B.ended"}},
        {"the dragged element gets the wheel first, without a hit test",
         [](RoutingTree& t) { t.b.handlesPress = t.b.handlesWheel = true; t.press(60, 60); },
         [](RoutingTree& t) { EXPECT_TRUE(t.router.wheelTurned(5, 5, 0, 1, t.state)); },
         {"B.wheel(-45,-45)"}},
        {"an unhandled wheel then goes through the tree",
         [](RoutingTree& t) { t.b.handlesPress = true; t.a.handlesWheel = true; t.press(60, 60); },
         [](RoutingTree& t) { EXPECT_TRUE(t.router.wheelTurned(60, 60, 0, -1, t.state)); },
         {"B.wheel(10,10)", "B.wheel(10,10)", "A.wheel(60,60)"}},
        {"keys go to the focused element, then the tree asks it again",
         [](RoutingTree& t) { t.b.handlesPress = true; t.press(60, 60); t.c.handlesKeys = true; },
         [](RoutingTree& t) { EXPECT_TRUE(t.router.keyPressed(KeyCode::enter)); },
         {"B.key(68)", "A.key(68)", "A1.key(68)", "B.key(68)", "C.key(68)"}},
        {"an unhandled key release is refused",
         [](RoutingTree&) {},
         [](RoutingTree& t) { EXPECT_FALSE(t.router.keyReleased(KeyCode::space)); },
         {"A.keyUp", "A1.keyUp", "B.keyUp", "C.keyUp"}},
    };
    // Order is part of what is checked. Presses and moves ask B, then A1 before A, then C. Keys go
    // to the focused element first, then to A, A1, B and C.
    for (const RoutingCase& c : cases) {
        // A fresh tree per row, so no hover, focus or drag carries over from one row into the
        // next.
        RoutingTree t;
        c.setUp(t);
        // Drops the set-up's log, which may hold its own presses, releases and moves.
        t.take();
        c.act(t);
        EXPECT_EQ(t.take(), c.expected) << c.what;
    }
}

TEST(InputRouting, CursorOfTheDraggedElementWins)
{
    RoutingTree t;
    t.a.setHoverCursor(CursorKind(2));
    t.b.setDragCursor(CursorKind(7));
    // Nothing is hovered yet, so the arrow shows.
    EXPECT_EQ(t.router.currentCursor(), CursorKind::arrow);
    // (5, 5) is inside A but above and left of A1, so A is hovered and its hover cursor shows.
    t.move(5, 5);
    EXPECT_EQ(t.router.currentCursor(), CursorKind(2));
    t.b.handlesPress = true;
    t.press(60, 60);
    t.move(5, 5); // over A, B still dragged
    EXPECT_EQ(t.root.context->hovered, &t.a);
    // B's drag cursor takes precedence over the hover cursor of the hovered A.
    EXPECT_EQ(t.router.currentCursor(), CursorKind(7));
}

TEST(InputRouting, SteadyRoutingAllocatesNothing)
{
    // Accepts every press, so each press in the loop starts a drag.
    struct Grabber : UIElement {
        using UIElement::UIElement;
        bool mouseDown(int32_t, int32_t, PointerButton, bool, const MouseState&) override { return true; }
    };
    FakeRoot root;
    root.assignPosition({0, 0, 100, 100});
    // Five plain children 30 wide and 10 apart, so up to three overlap at any x, which gives the
    // hit test several candidates.
    for (int i = 0; i < 5; ++i)
        root.makeChild<UIElement>(*root.context, 0).assignPosition({i * 10, 0, i * 10 + 30, 30});
    // Added last, so at (5, 5) it is asked before child 0 and takes the press.
    root.makeChild<Grabber>(*root.context, 0).assignPosition({0, 0, 50, 50});
    InputRouter router(root, *root.context);
    const MouseState state;
    router.pointerMoved(5, 5, 0, 0, state); // sizes the routing lists
    // Lives to the end of the test, so every routing call in the loop runs under it.
    testkit::AllocationTrap trap;
    for (int i = 0; i < 3; ++i) {
        // x shifts by one each round, so positions differ but stay inside child 0 and the Grabber.
        router.pointerMoved(5 + i, 5, 1, 0, state);
        EXPECT_TRUE(router.pointerPressed(5 + i, 5, PointerButton::left, false, state));
        router.pointerReleased(5 + i, 5, PointerButton::left, state);
    }
}

// For random presses, releases, capture losses and moves, with handlers that re-enter the router
// while a drag ends, drag begin and end alternate, name the same element, and balance.
TEST(InputRouting, DragBeginAndEndAlternateAndBalance)
{
    // Fixed seed, so each round's handlers and event stream repeat exactly on every run.
    std::mt19937 rng(4242);
    for (int round = 0; round < 200; ++round) {
        RoutingTree t;
        // Each Probe accepts presses two times in three. Half get a drag-end hook that calls
        // captureLost, a quarter one that calls release, and the rest none, so ending a drag can
        // re-enter the router both ways.
        for (Probe* p : {&t.a, &t.a1, &t.b, &t.c}) {
            p->handlesPress = rng() % 3 != 0;
            if (rng() % 2)
                p->onDragEnded = [&t] { t.router.captureLost(); };
            else if (rng() % 2)
                p->onDragEnded = [&t] { t.release(); };
        }
        // The range reaches 20 past each side of the 200 by 200 root, so some presses and moves
        // hit nothing.
        std::uniform_int_distribution<int32_t> coord(-20, 220);
        for (int step = 0; step < 60; ++step) {
            switch (rng() % 4) {
            case 0: t.press(coord(rng), coord(rng)); break;
            case 1: t.release(); break;
            case 2: t.router.captureLost(); break;
            default: t.move(coord(rng), coord(rng));
            }
        }
        // Ends any drag still open, so a balanced log must have closed every begin.
        t.release();
        std::string open; // the element whose drag began and has not ended yet
        // Entries such as "down(5,5)" never equal "began" or "ended", so they are skipped.
        for (const std::string& entry : t.take()) {
            const auto dot = entry.find('.');
            const std::string who = entry.substr(0, dot), what = entry.substr(dot + 1);
            // A begin while another element is still open means two drags overlapped.
            if (what == "began") {
                ASSERT_TRUE(open.empty()) << "round " << round << ": " << who << " began while " << open << " was dragged";
                open = who;
            } else if (what == "ended") {
                // An end must name the open element, which also rejects an end with no begin,
                // because open is then empty.
                ASSERT_EQ(open, who) << "round " << round;
                open.clear();
            }
        }
        ASSERT_TRUE(open.empty()) << "round " << round;
        // Apart from the log, the context itself must hold no dragged element after the final
        // release.
        ASSERT_EQ(t.root.context->dragged, nullptr);
    }
}

} // namespace
