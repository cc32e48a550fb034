#pragma once
// The editor's background as four material maps (diffuse colour, emission, material, height) at
// any size; the shipped assets are rendered at twice the design size, 1600 x 1100.
//
// The picture: a dark faceplate whose sections (editor/zarn_layout.h, panelSections) are raised
// anodised plates with rounded, bevelled edges and dark seams between them; the display windows are
// recessed behind a machined lip; four screws hold the unit. Plates are brushed (streaks in colour
// and roughness), the faceplate is matte, the windows are glossy glass with a faint backlight.
#include <cstdint>
#include <vector>

namespace zarn::art {

struct PanelMaps {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> diffuse;  // r, g, b
    std::vector<uint8_t> material; // r (roughness), g (reflection), b (specular)
    std::vector<uint8_t> emissive; // grey (emission), alpha (255)
    std::vector<uint16_t> depth;   // height, larger is nearer
};

PanelMaps renderPanelMaps(int32_t width, int32_t height);

} // namespace zarn::art
