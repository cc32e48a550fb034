#pragma once
// All of the editor's artwork, encoded as it ships: the four background maps and the skybox
// (read by the PBR background), the overlay and the logo.
#include "tools/art/asset_encoders.h"

#include <string>
#include <vector>

namespace zarn::art {

inline constexpr int32_t kMapWidth = 1600, kMapHeight = 1100;
inline constexpr int32_t kSkyboxWidth = 1066, kSkyboxHeight = 600;
inline constexpr int32_t kLogoWidth = 118, kLogoHeight = 104;
inline constexpr int32_t kJpegQuality = 95; // above 90: stb keeps 4:4:4 chroma

struct ArtAsset {
    std::string fileName;
    Bytes bytes;
};

// Renders and encodes the seven assets, in a fixed order. Raises std::runtime_error when a caption
// of the overlay would cover a widget.
std::vector<ArtAsset> generateEditorArt();

} // namespace zarn::art
