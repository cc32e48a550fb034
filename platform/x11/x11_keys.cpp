/*
 * Letters and top-row digits come from the unshifted symbol, so only shift changes them. Keypad
 * digits and named keys come from the modifier-selected symbol first. For example, Shift with the
 * A key gives upperLetterKey('A'), which is 41. Keypad 8 with Num Lock off selects XK_KP_Up rather
 * than a digit, so it becomes up.
 */
#include "platform/x11/x11_keys.h"

#include <X11/keysym.h>

namespace norix::x11 {

namespace {

KeyCode namedKey(unsigned long symbol)
{
    switch (symbol) {
    case XK_space:
    case XK_KP_Space: return KeyCode::space;
    case XK_Up:
    case XK_KP_Up: return KeyCode::up;
    case XK_Down:
    case XK_KP_Down: return KeyCode::down;
    case XK_Left:
    case XK_KP_Left: return KeyCode::left;
    case XK_Right:
    case XK_KP_Right: return KeyCode::right;
    case XK_BackSpace: return KeyCode::backspace;
    case XK_Return:
    case XK_KP_Enter: return KeyCode::enter;
    case XK_Escape: return KeyCode::escape;
    case XK_Delete:
    case XK_KP_Delete: return KeyCode::deleteKey;
    case XK_Control_L:
    case XK_Control_R: return KeyCode::control;
    default: return KeyCode::other;
    }
}

} // namespace

KeyCode keySymbolToKeyCode(unsigned long unshifted, unsigned long withModifiers, bool shift)
{
    if (unshifted >= XK_a && unshifted <= XK_z)
        return shift ? upperLetterKey(char('A' + (unshifted - XK_a))) : lowerLetterKey(char('a' + (unshifted - XK_a)));
    if (unshifted >= XK_0 && unshifted <= XK_9)
        return digitKey(int(unshifted - XK_0));
    if (withModifiers >= XK_KP_0 && withModifiers <= XK_KP_9)
        return digitKey(int(withModifiers - XK_KP_0));
    const KeyCode named = namedKey(withModifiers);
    // When the modified symbol is not a named key, the unshifted symbol is tried instead.
    return named != KeyCode::other ? named : namedKey(unshifted);
}

} // namespace norix::x11
