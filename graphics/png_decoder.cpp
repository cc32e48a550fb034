// The one translation unit that compiles stb_image, restricted to its PNG decoder reading from
// memory. Images are capped at the same side length as the JPEG decoder's.
#include "graphics/png_decoder.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS (1 << 14)
#include <stb_image.h>

namespace norix {

namespace {

bool usable(const void* data, int32_t size, int32_t channels)
{
    return data && size > 0 && channels >= 0 && channels <= 4;
}

} // namespace

uint8_t* decodePng8(const void* data, int32_t size, int32_t& width, int32_t& height, int32_t& storedChannels,
                    int32_t channels)
{
    if (!usable(data, size, channels))
        return nullptr;
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), size, &w, &h, &n, channels);
    if (pixels) {
        width = w;
        height = h;
        storedChannels = n;
    }
    return pixels;
}

uint16_t* decodePng16(const void* data, int32_t size, int32_t& width, int32_t& height, int32_t& storedChannels,
                      int32_t channels)
{
    if (!usable(data, size, channels))
        return nullptr;
    int w = 0, h = 0, n = 0;
    stbi_us* pixels = stbi_load_16_from_memory(static_cast<const stbi_uc*>(data), size, &w, &h, &n, channels);
    if (pixels) {
        width = w;
        height = h;
        storedChannels = n;
    }
    return pixels;
}

bool readPngHeader(const void* data, int32_t size, PngHeader& header)
{
    if (!usable(data, size, 0))
        return false;
    const auto* bytes = static_cast<const stbi_uc*>(data);
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes, size, &w, &h, &n))
        return false;
    header.width = w;
    header.height = h;
    header.channels = n;
    header.sixteenBit = stbi_is_16_bit_from_memory(bytes, size) != 0;
    return true;
}

} // namespace norix
