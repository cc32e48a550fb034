#pragma once
// Decoding of the library's embedded images (QOI, PNG, JPEG), told apart by their first bytes:
// "qoif" (inputs of 14 bytes or more), the 8-byte PNG signature, or FF D8 for JPEG.
//
// Threads: any; calls keep no shared state and only read the input.
#include "graphics/image.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace norix {

enum class ImageFormat { Unknown, Qoi, Png, Jpeg };

// The format the first bytes announce; nothing beyond them is checked.
ImageFormat sniffImageFormat(const void* data, int64_t size);

// Decodes to RGBA pixels, straight alpha (3-channel and grey images get alpha 255). The image
// adopts the decoder's block: pitch 4 x width, no border. A failed decode, or data that is none
// of the three formats, gives an empty 0 x 0 image.
OwnedImage<ColorRGBA8> decodeImageToRGBA8(const void* data, int64_t size);

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// Pixels of one decoded image: channels bytes per pixel, interleaved, rows top to bottom.
struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    int64_t byteCount = 0;
    std::unique_ptr<uint8_t, FreeDeleter> pixels; // malloc'd; release() hands it on as it is
    int32_t channels = 0;                          // as asked for
};

// Decodes to channels 8-bit channels per pixel (1 grey, 3 RGB, 4 RGBA; QOI takes only 3 or 4).
// A failed decode gives null pixels (and, for QOI and JPEG, every field 0).
DecodedImage decodeImage(const void* data, int64_t size, int32_t channels);

} // namespace norix
