/*
 * Tests UIDropdown and UIClickableValue inside a WidgetTree. Clicks go through tree.click, and
 * each step checks whether the click was handled, the open state, the bound parameter's value and
 * that its edit gestures stay balanced. Drawing is compared pixel by pixel against an untouched
 * background map and checked to be the same whether drawn whole or cropped.
 */
#include "gui/ui_clickable_value.h"
#include "gui/ui_dropdown.h"

#include "graphics/embedded_font.h"
#include "tests/gui/widget_fixture.h"

namespace {

using namespace norix;
using namespace guitest;

struct DropdownFixture : ::testing::Test {
    Font font{embeddedFontData()};
    IntegerParameter choice{"Choice", "", 0, 2, 0, 4};
    LinearFloatParameter gain{"Gain", "", 1, 0.5, 0.0, 1.0};
    WidgetTree tree;

    // Five items in a 60-pixel-wide box. The height is chosen by each test because the item height
    // is derived from it.
    UIDropdown& addDropdown(int32_t height)
    {
        UIDropdown& d = tree.root.makeChild<UIDropdown>(tree.context(), choice, font,
                                                        std::vector<std::string>{"One", "Two", "Three", "Four", "Five"});
        d.setPosition({0, 0, 60, height});
        return d;
    }
};

TEST_F(DropdownFixture, ClickTable)
{
    UIDropdown& d = addDropdown(100);
    // 100 pixels shared by five items gives rows of 20.
    EXPECT_EQ(d.itemHeight(), 20);
    struct Case {
        const char* what;
        int32_t y;
        MouseState state;
        bool handled, open;
        int32_t value;
    };
    // The rows run in order on one dropdown, so each starts from the state the previous row left.
    // When closed, only the first 20 pixels respond. When open, y 30 falls in the second row
    // (index 1) and y 90 in the fifth. Alt sets the value back to 2 whether the list is open or
    // not.
    const std::vector<Case> cases = {
        {"closed: below the box falls through", 30, {}, false, false, 2},
        {"closed: the box opens", 5, {}, true, true, 2},
        {"open: the second item selects and closes", 30, {}, true, false, 1},
        {"closed: alt resets without opening", 5, {.altDown = true}, true, false, 2},
        {"closed: open again", 5, {}, true, true, 2},
        {"open: alt on an item resets and closes", 90, {.altDown = true}, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh recorder per row, so balance is judged on that row's gestures alone.
        GestureRecorder recorder{&choice};
        EXPECT_EQ(tree.click(10, c.y, c.state), c.handled);
        EXPECT_EQ(d.isOpen(), c.open);
        EXPECT_EQ(choice.value(), c.value);
        EXPECT_TRUE(recorder.balanced(choice));
    }
}

TEST_F(DropdownFixture, FocusLossClosesAndRowsLeaveTheRemainderUndrawn)
{
    UIDropdown& d = addDropdown(99);
    // 99 / 5 truncates to 19, so the five rows cover y 0 to 94 and rows 95 to 98 stay undrawn.
    EXPECT_EQ(d.itemHeight(), 19);
    tree.click(10, 5);
    ASSERT_TRUE(d.isOpen());
    RawMap open(60, 99), background(60, 99);
    open.drawAll(d);
    EXPECT_EQ(open.raw.at(5, 95), background.raw.at(5, 95)) << "the bottom 4 rows are never drawn";
    EXPECT_FALSE(open.raw.at(5, 94) == background.raw.at(5, 94));
    expectRawCropInvariant(d);
    d.focusLost();
    EXPECT_FALSE(d.isOpen());
    RawMap closed(60, 99);
    closed.drawAll(d);
    EXPECT_EQ(closed.raw.at(5, 30), background.raw.at(5, 30)) << "closed: only the box shows";
    EXPECT_FALSE(closed.raw.at(5, 10) == background.raw.at(5, 10));
    expectRawCropInvariant(d);
}

TEST_F(DropdownFixture, ItemPicturesAndTooLowAList)
{
    UIDropdown& d = addDropdown(50);
    ImageRGBA8 pictures;
    pictures.resize(6, 50);
    fillView(pictures.view(), ColorRGBA8{250, 250, 0, 255});
    d.setItemImage(std::move(pictures));
    d.relayout();
    // The expectation is that giving the items a picture turns the drawn labels off after
    // relayout.
    EXPECT_FALSE(d.drawLabels);
    RawMap raw(60, 50), background(60, 50);
    raw.drawAll(d);
    // An opaque picture replaces the row's colour; the row keeps its opacity (itemColor's 240).
    EXPECT_EQ(raw.raw.at(30, 5).g, blendOpacity8(250, background.raw.at(30, 5).g, 240));
    EXPECT_EQ(raw.raw.at(30, 5).b, blendOpacity8(0, background.raw.at(30, 5).b, 240));
    d.setPosition({0, 0, 60, 4}); // five items in 4 rows: rows of 0
    EXPECT_FALSE(tree.click(10, 1));
    RawMap low(60, 4);
    // Zero-height rows are only drawn here, with nothing checked.
    low.drawAll(d);
}

TEST_F(DropdownFixture, ClickableValueSetsItsValueAndShowsWhenHovered)
{
    // The 2.0 it sets lies above the parameter's range, so the test expects the setter's clamp to
    // give 1.0.
    UIClickableValue& dot = tree.root.makeChild<UIClickableValue>(tree.context(), gain, 2.0f);
    dot.setPosition({100, 100, 109, 109});
    dot.onlyWhenHovered = true;
    PbrMaps maps(9, 9), background(9, 9);
    maps.drawAll(dot);
    EXPECT_TRUE(sameInside(maps.diffuse, background.diffuse, background.diffuse, {})) << "invisible until hovered";
    GestureRecorder recorder{&gain};
    EXPECT_TRUE(tree.click(100, 100)) << "clickable in its whole rectangle";
    EXPECT_DOUBLE_EQ(gain.value(), 1.0) << "clamped by the setter";
    EXPECT_EQ(recorder.kinds(), "bce");
    // Puts the pointer inside the dot so it is hovered; onlyWhenHovered made it draw nothing
    // before this.
    tree.router.pointerMoved(104, 104, 0, 0, {});
    // Both shapes must paint the hover colour at the centre pixel and stay crop invariant.
    for (int32_t shape : {0, 1}) {
        dot.shape = shape;
        maps.drawAll(dot);
        EXPECT_EQ(maps.diffuse.at(4, 4), dot.hoverColor) << shape;
        expectPbrCropInvariant(dot);
    }
}

} // namespace
