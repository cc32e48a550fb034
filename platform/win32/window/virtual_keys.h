#pragma once
// The editor's key codes for Windows virtual keys.
#include "platform/window.h"

#include <cstdint>

namespace norix::win32 {

// Letters follow the shift key only (not caps lock); the top-row and keypad digits are the same
// keys to the editor. Keys the editor has no code for come out as KeyCode::other.
KeyCode virtualKeyToKeyCode(bool shift, uint32_t virtualKey);

} // namespace norix::win32
