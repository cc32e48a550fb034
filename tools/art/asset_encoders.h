#pragma once
// Encoders for the editor's artwork: baseline JPEG and 8-bit PNG through stb_image_write, 16-bit
// grey PNG over stb's deflate, and QOI written here. Every encoder is deterministic: the same
// pixels give the same bytes.
#include <cstdint>
#include <vector>

namespace zarn::art {

using Bytes = std::vector<uint8_t>;

// Baseline (SOF0) JPEG of 3-channel pixels, rows top to bottom, tightly packed. Qualities above 90
// keep full-resolution chroma (4:4:4).
Bytes encodeJpeg(const uint8_t* rgb, int32_t width, int32_t height, int32_t quality);

// PNG with 8 bits per sample; channels 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA).
Bytes encodePng8(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels);

// PNG of 16-bit grey samples (colour type 0, bit depth 16).
Bytes encodePng16Grey(const uint16_t* samples, int32_t width, int32_t height);

// QOI of RGBA pixels (4 channels, sRGB with linear alpha).
Bytes encodeQoiRgba(const uint8_t* rgba, int32_t width, int32_t height);

} // namespace zarn::art
