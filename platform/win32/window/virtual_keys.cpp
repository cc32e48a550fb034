/*
 * Maps a Windows virtual-key value to the editor's key code: named keys by switch, then the digit
 * and letter ranges, where Windows reports top-row digits and letters as their uppercase ASCII
 * characters.
 */
#include "platform/win32/window/virtual_keys.h"

namespace norix::win32 {

namespace {
// Virtual-key values (winuser.h), spelled out so the table can be read and tested on any system.
constexpr uint32_t vkBack = 0x08, vkReturn = 0x0D, vkEscape = 0x1B, vkSpace = 0x20;
constexpr uint32_t vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27, vkDown = 0x28, vkDelete = 0x2E;
constexpr uint32_t vkNumpad0 = 0x60;
constexpr uint32_t vkControl = 0x11, vkLeftControl = 0xA2, vkRightControl = 0xA3;
} // namespace

KeyCode virtualKeyToKeyCode(bool shift, uint32_t virtualKey)
{
    switch (virtualKey) {
    case vkSpace: return KeyCode::space;
    case vkUp: return KeyCode::up;
    case vkDown: return KeyCode::down;
    case vkLeft: return KeyCode::left;
    case vkRight: return KeyCode::right;
    case vkBack: return KeyCode::backspace;
    case vkReturn: return KeyCode::enter;
    case vkEscape: return KeyCode::escape;
    case vkDelete: return KeyCode::deleteKey;
    case vkControl:
    case vkLeftControl:
    case vkRightControl: return KeyCode::control;
    default: break;
    }
    if (virtualKey >= '0' && virtualKey <= '9')
        return digitKey(int(virtualKey - '0'));
    // Example: numpad 3 arrives as vkNumpad0 + 3 and gives digitKey(3), the same as the top-row 3.
    if (virtualKey >= vkNumpad0 && virtualKey <= vkNumpad0 + 9)
        return digitKey(int(virtualKey - vkNumpad0));
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return shift ? upperLetterKey(char(virtualKey)) : lowerLetterKey(char(virtualKey - 'A' + 'a'));
    return KeyCode::other;
}

} // namespace norix::win32
