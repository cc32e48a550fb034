#pragma once
// The logo: a small spectrum mark (seven bars, the peak pressed flat, over a rule) above the
// name "Zarn", on a transparent ground. Drawn at 118 x 104; the editor shows it at about a third of
// that, so the shapes are bold and the name large.
#include "tools/art/ink_layer.h"

namespace zarn::art {

InkLayer renderLogo(norix::Font& font);

} // namespace zarn::art
