#pragma once
// The editor's artwork, embedded at build time from assets/editor/ (see editor/CMakeLists.txt):
// the five background maps, the logo (PNG, 118 x 104) and the overlay (QOI, 800 x 550).
//
// Threads: constant data [any thread].
#include "gui/pbr_background.h"

#include <cstdint>
#include <span>

namespace zarn {

norix::BackgroundAssets editorBackgroundAssets();
std::span<const uint8_t> editorLogoImage();
std::span<const uint8_t> editorOverlayImage();

} // namespace zarn
