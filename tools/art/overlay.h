#pragma once
// The overlay: every caption, section title and scale of the editor, drawn at the design size
// (800 x 550) with the editor's embedded font, placed from the editor's layout tables. It leaves
// every widget's rectangle fully transparent.
#include "tools/art/ink_layer.h"

namespace zarn::art {

InkLayer renderOverlay(norix::Font& font);

} // namespace zarn::art
