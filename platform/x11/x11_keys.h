#pragma once
// The editor's key codes for X11 key symbols.
#include "platform/window.h"

namespace norix::x11 {

// unshifted: the key's symbol without modifiers (letters lower-case, the top-row digits);
// withModifiers: the symbol the modifiers select, which for the keypad follows Num Lock. Letters
// follow the shift key only, as on Windows; keypad digits are digits and the keypad's arrows,
// Enter and Delete are those keys.
KeyCode keySymbolToKeyCode(unsigned long unshifted, unsigned long withModifiers, bool shift);

} // namespace norix::x11
