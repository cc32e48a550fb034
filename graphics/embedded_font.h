#pragma once
// The editor's font, embedded at build time from assets/fonts/DejaVuSans-subset.ttf (a subset of
// DejaVu Sans from Debian's fonts-dejavu-core; licence beside it). Regenerate it with
// tools/subset_font.sh.
#include <cstdint>
#include <span>

namespace norix {

// [any thread] The TrueType bytes; static for the life of the library.
std::span<const uint8_t> embeddedFontData();

} // namespace norix
