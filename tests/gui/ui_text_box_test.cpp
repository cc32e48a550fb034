/*
 * Tests UITextBox: mapKeyToChar turns key codes into characters, the erase marker or 0. keyPressed
 * edits the text only while the box is editing, which a click starts and the pointer leaving ends.
 */
#include "gui/ui_text_box.h"

#include "graphics/embedded_font.h"
#include "tests/gui/widget_fixture.h"

namespace {

using namespace norix;
using namespace guitest;

TEST(TextBoxKeys, MapTable)
{
    const std::vector<std::pair<KeyCode, char>> cases = {
        {KeyCode::space, ' '},          {digitKey(0), '0'},         {digitKey(9), '9'},
        {lowerLetterKey('a'), 'a'},     {lowerLetterKey('z'), 'z'}, {upperLetterKey('A'), 'A'},
        {upperLetterKey('Z'), 'Z'},     {KeyCode::backspace, UITextBox::eraseMarker},
        {KeyCode::deleteKey, UITextBox::eraseMarker},               {KeyCode::up, 0},
        {KeyCode::enter, 0},            {KeyCode::escape, 0},       {KeyCode::other, 0},
    };
    // Non-printing keys map to 0, and both erase keys map to the same marker.
    for (auto [key, c] : cases)
        EXPECT_EQ(UITextBox::mapKeyToChar(key), c) << int(key);
}

struct TextBoxFixture : ::testing::Test {
    Font font{embeddedFontData()};
    WidgetTree tree;
    UITextBox& box = add();

    UITextBox& add()
    {
        UITextBox& b = tree.root.makeChild<UITextBox>(tree.context(), font, 12);
        b.setPosition({10, 10, 70, 30});
        return b;
    }
};

TEST_F(TextBoxFixture, TypingEditingAndErasing)
{
    EXPECT_FALSE(box.keyPressed(lowerLetterKey('a'))) << "not editing before a click";
    tree.router.pointerMoved(20, 20, 0, 0, {});
    EXPECT_TRUE(tree.click(20, 20));
    for (KeyCode k : {upperLetterKey('H'), lowerLetterKey('i'), KeyCode::space, digitKey(4), KeyCode::up})
        EXPECT_TRUE(box.keyPressed(k));
    EXPECT_EQ(box.enteredText(), "Hi 4");
    // Each erase key removes one character: "Hi 4" becomes "Hi " and then "Hi".
    EXPECT_TRUE(box.keyPressed(KeyCode::deleteKey));
    EXPECT_TRUE(box.keyPressed(KeyCode::backspace));
    EXPECT_EQ(box.enteredText(), "Hi") << "delete erases, never appends byte 127";
    box.keyPressed(KeyCode::backspace), box.keyPressed(KeyCode::backspace);
    // Discards earlier repaints so the count below covers the next backspace only.
    tree.pbrInvalidations();
    EXPECT_TRUE(box.keyPressed(KeyCode::backspace));
    EXPECT_EQ(box.enteredText(), "");
    EXPECT_EQ(tree.pbrInvalidations(), 1u) << "backspace on an empty text still repaints";
    tree.router.pointerMoved(200, 200, 0, 0, {});
    EXPECT_FALSE(box.editing());
    EXPECT_FALSE(box.keyPressed(lowerLetterKey('x'))) << "the pointer left: typing changes nothing";
    EXPECT_EQ(box.enteredText(), "");
}

TEST_F(TextBoxFixture, WideTextIsCentredClippedAndCropInvariant)
{
    tree.click(20, 20);
    // Twenty wide letters overflow the 60-pixel-wide box.
    for (int i = 0; i < 20; ++i)
        box.keyPressed(upperLetterKey('W'));
    PbrMaps maps(60, 20), background(60, 20);
    maps.drawAll(box);
    EXPECT_EQ(maps.depth.at(5, 5), background.depth.at(5, 5)) << "depth is left alone";
    // Ink reaching both column 0 and column 59 shows the centred text is clipped at both edges.
    EXPECT_FALSE(maps.diffuse.at(0, 10) == box.backgroundColor) << "ink reaches both edges";
    EXPECT_FALSE(maps.diffuse.at(59, 10) == box.backgroundColor);
    expectPbrCropInvariant(box);
}

} // namespace
