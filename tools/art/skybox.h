#pragma once
// The skybox the panel's metal reflects: a dim studio with a large soft box overhead, a tall strip
// light to the right, a faint fill on the left and a darker floor. Its middle (what flat surfaces
// see) is a smooth, gentle gradient, so plates catch soft highlights rather than sharp images.
#include <cstdint>
#include <vector>

namespace zarn::art {

std::vector<uint8_t> renderSkybox(int32_t width, int32_t height); // r, g, b

} // namespace zarn::art
