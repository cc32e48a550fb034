// Any bytes given to the image decoding front end (QOI, PNG, JPEG by their first bytes): no read
// or write outside a buffer, no undefined behaviour, and every result as large as it claims.
#include "graphics/image_decoding.h"
#include "graphics/png_decoder.h"

#include <cstdlib>
#include <cstring>

using namespace norix;

namespace {

// Images the decoders accept can be up to 16384 x 16384 (QOI: 400 million pixels); filling one
// takes seconds and gigabytes without reaching new code, so inputs announcing one are skipped.
constexpr uint64_t kMaxPixels = 1u << 22;

uint32_t bigEndian(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

bool announcesHugeImage(const uint8_t* data, size_t size)
{
    if (size >= 12 && std::memcmp(data, "qoif", 4) == 0)
        return uint64_t(bigEndian(data + 4, 4)) * bigEndian(data + 8, 4) > kMaxPixels;
    if (size >= 24 && data[0] == 0x89 && data[1] == 'P')
        return uint64_t(bigEndian(data + 16, 4)) * bigEndian(data + 20, 4) > kMaxPixels;
    // Any frame header anywhere in a JPEG stream: FF Cn, length, precision, height, width.
    for (size_t i = 0; i + 9 <= size; ++i) {
        const uint8_t m = data[i + 1];
        if (data[i] == 0xFF && (m & 0xF0) == 0xC0 && m != 0xC4 && m != 0xC8 && m != 0xCC
            && uint64_t(bigEndian(data + i + 5, 2)) * bigEndian(data + i + 7, 2) > kMaxPixels)
            return true;
    }
    return false;
}

// Reads every byte of a result, so that a block smaller than its size shows up under ASan.
unsigned touch(const uint8_t* p, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (announcesHugeImage(data, size))
        return 0;
    volatile unsigned sink = 0;

    const OwnedImage<ColorRGBA8> rgba = decodeImageToRGBA8(data, int64_t(size));
    if (rgba.pixels()) {
        if (rgba.width() <= 0 || rgba.height() <= 0 || rgba.pitch() != rgba.width() * 4)
            std::abort();
        sink = sink + touch(reinterpret_cast<const uint8_t*>(rgba.pixels()), size_t(rgba.pitch()) * size_t(rgba.height()));
    } else if (rgba.width() != 0 || rgba.height() != 0) {
        std::abort();
    }

    for (int32_t channels : {1, 3}) {
        const DecodedImage image = decodeImage(data, int64_t(size), channels);
        if (!image.pixels)
            continue;
        if (image.byteCount != int64_t(image.width) * image.height * channels)
            std::abort();
        sink = sink + touch(image.pixels.get(), size_t(image.byteCount));
    }

    if (size <= INT32_MAX) {
        int32_t w = 0, h = 0, n = 0;
        if (uint16_t* wide = decodePng16(data, int32_t(size), w, h, n, 0)) {
            sink = sink + touch(reinterpret_cast<const uint8_t*>(wide), size_t(w) * size_t(h) * size_t(n) * 2);
            std::free(wide);
        }
        PngHeader header;
        readPngHeader(data, int32_t(size), header);
    }
    return 0;
}
