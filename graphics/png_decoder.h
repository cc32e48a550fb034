#pragma once
// PNG decoding from memory, through the stb_image library (its PNG decoder only).
//
// Threads: any; calls keep no shared state.
#include <cstdint>

namespace norix {

// Decodes a whole PNG of size bytes to 8 bits per channel: 16-bit samples keep their high byte.
// channels (1-4, or 0 for the file's own count) is the count per output pixel; grey, grey-alpha,
// RGB and RGBA convert among each other (colour to grey by weighted sum, alpha dropped or made
// 255). Returns a malloc'd block of width x height pixels, rows top to bottom (the caller frees
// it), or null; width, height and storedChannels are written only on success.
uint8_t* decodePng8(const void* data, int32_t size, int32_t& width, int32_t& height, int32_t& storedChannels,
                    int32_t channels);

// The same at 16 bits per channel (8-bit samples widened by x 257, so 255 becomes 65535).
uint16_t* decodePng16(const void* data, int32_t size, int32_t& width, int32_t& height, int32_t& storedChannels,
                      int32_t channels);

// What the signature and header chunk say, read without decoding the image.
struct PngHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;   // 1 grey, 2 grey-alpha, 3 RGB, 4 RGBA (palettes count as 3 or 4)
    bool sixteenBit = false; // samples of 16 bits
};

// True when data starts with a valid PNG signature and header chunk; then fills header.
bool readPngHeader(const void* data, int32_t size, PngHeader& header);

} // namespace norix
