/*
 * Recognises an image in memory by its first bytes and passes it to the QOI, PNG or JPEG decoder.
 * Each decoder's result comes back as a RawPixels holding one malloc'd block, its size and its
 * byte count. decodeImageToRGBA8 asks for four channels and lets an OwnedImage adopt the block.
 * decodeImage passes the requested channel count through and puts the block in a unique_ptr that
 * frees it. A null block is the only failure signal.
 */
#include "graphics/image_decoding.h"

#include "graphics/jpeg_decoder.h"
#include "graphics/png_decoder.h"
#include "graphics/qoi_decoder.h"

#include <climits>
#include <cstring>

namespace norix {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Result of one decoder; a null block marks failure, and the callers then read no other field.
struct RawPixels {
    uint8_t* block = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t byteCount = 0;
};

// The QOI and PNG decoders take their length as a signed 32-bit count.
bool fitsInt32(int64_t size)
{
    // Rejects negative sizes and anything above INT32_MAX, so the int32_t casts below never wrap.
    return size >= 0 && size <= INT32_MAX;
}

RawPixels decodeQoiPixels(const void* data, int64_t size, int32_t channels)
{
    RawPixels r;
    QoiDescriptor header;
    if (!fitsInt32(size))
        return r;
    r.block = decodeQoi(data, int32_t(size), &header, channels);
    if (r.block) {
        r.width = int32_t(header.width);
        r.height = int32_t(header.height);
        // Channels 0 takes the file's own count; a 10 x 20 image asked for 4 channels gives 800
        // bytes.
        r.byteCount = int64_t(channels ? channels : header.channels) * r.width * r.height;
    }
    return r;
}

RawPixels decodePngPixels(const void* data, int64_t size, int32_t channels)
{
    RawPixels r;
    int32_t stored = 0;
    if (!fitsInt32(size))
        return r;
    r.block = decodePng8(data, int32_t(size), r.width, r.height, stored, channels);
    if (r.block)
        r.byteCount = int64_t(channels ? channels : stored) * r.width * r.height;
    return r;
}

RawPixels decodeJpegPixels(const void* data, int64_t size, int32_t channels)
{
    RawPixels r;
    // The reader delivers the whole block from position 0; the stored count and error code are
    // dropped here, and the decoder's byte count is used as it comes.
    JpegMemoryReader memory{uint64_t(size), static_cast<const uint8_t*>(data), 0};
    const JpegReadCallback reader{&memory, readJpegFromMemory};
    int32_t stored = 0;
    const JpegPixels pixels = decodeJpeg(reader, r.width, r.height, stored, channels);
    r.block = pixels.pixels;
    r.byteCount = pixels.byteCount;
    return r;
}

// An unknown format falls through to an empty RawPixels, so callers see the same null block as a
// failed decode.
RawPixels decodeAny(const void* data, int64_t size, int32_t channels)
{
    switch (sniffImageFormat(data, size)) {
    case ImageFormat::Qoi:
        return decodeQoiPixels(data, size, channels);
    case ImageFormat::Png:
        return decodePngPixels(data, size, channels);
    case ImageFormat::Jpeg:
        return decodeJpegPixels(data, size, channels);
    case ImageFormat::Unknown:
        break;
    }
    return {};
}

} // namespace

ImageFormat sniffImageFormat(const void* data, int64_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 2)
        return ImageFormat::Unknown;
    // Checked in order QOI, PNG, JPEG; QOI needs 14 bytes or more, PNG 8, JPEG only the 2 checked
    // first.
    if (size >= 14 && std::memcmp(bytes, "qoif", 4) == 0)
        return ImageFormat::Qoi;
    if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0)
        return ImageFormat::Png;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

OwnedImage<ColorRGBA8> decodeImageToRGBA8(const void* data, int64_t size)
{
    const RawPixels raw = decodeAny(data, size, 4);
    OwnedImage<ColorRGBA8> image;
    if (raw.block)
        image.adopt(raw.block, raw.width, raw.height);
    return image;
}

DecodedImage decodeImage(const void* data, int64_t size, int32_t channels)
{
    RawPixels raw = decodeAny(data, size, channels);
    DecodedImage image;
    image.pixels.reset(raw.block);
    if (raw.block) {
        image.width = raw.width;
        image.height = raw.height;
        image.byteCount = raw.byteCount;
        image.channels = channels;
    }
    return image;
}

} // namespace norix
