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

#include <cstring>

namespace norix {

namespace {

bool usable(const void* data, int32_t size, int32_t channels)
{
    return data && size > 0 && channels >= 0 && channels <= 4;
}

// stb_image sizes its image-data buffer from the chunk lengths before it reads the chunks, so a
// forged length would have it allocate up to 2 GiB for a few bytes of input. Every chunk up to
// IEND must lie within the data: a file whose chunks do not is broken anyway.
bool chunksFitInData(const void* data, int32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t pos = 8; // signature
    while (pos + 12 <= size) {
        const uint32_t length = uint32_t(bytes[pos]) << 24 | uint32_t(bytes[pos + 1]) << 16
                                | uint32_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        if (int64_t(length) > size - pos - 12)
            return false;
        if (std::memcmp(bytes + pos + 4, "IEND", 4) == 0)
            return true;
        pos += 12 + int64_t(length);
    }
    return false;
}

} // namespace

uint8_t* decodePng8(const void* data, int32_t size, int32_t& width, int32_t& height, int32_t& storedChannels,
                    int32_t channels)
{
    if (!usable(data, size, channels) || !chunksFitInData(data, size))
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
    if (!usable(data, size, channels) || !chunksFitInData(data, size))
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
