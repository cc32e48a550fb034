#include "graphics/qoi_decoder.h"

#include <cstdlib>
#include <cstring>

namespace norix {
namespace {

constexpr int32_t kHeaderBytes = 14;
constexpr int32_t kEndMarkerBytes = 8;
constexpr uint32_t kMaxPixels = 400'000'000;

uint32_t readBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct QoiPixel {
    uint8_t r = 0, g = 0, b = 0, a = 255;

    int indexPosition() const { return (r * 3 + g * 5 + b * 7 + a * 11) % 64; }
};

// Applies one chunk at p to the current pixel; returns the position after it. The payload of the
// last chunk may lie in the end marker, never beyond it, since no chunk is longer than five bytes.
const uint8_t* applyChunk(const uint8_t* p, QoiPixel& px, const QoiPixel* index, int& run)
{
    const uint8_t tag = *p++;
    if (tag == 0xFE) {
        px.r = p[0], px.g = p[1], px.b = p[2];
        return p + 3;
    }
    if (tag == 0xFF) {
        px.r = p[0], px.g = p[1], px.b = p[2], px.a = p[3];
        return p + 4;
    }
    switch (tag >> 6) {
    case 0: // index
        px = index[tag & 63];
        break;
    case 1: // small difference, biased by 2
        px.r = uint8_t(px.r + ((tag >> 4) & 3) - 2);
        px.g = uint8_t(px.g + ((tag >> 2) & 3) - 2);
        px.b = uint8_t(px.b + (tag & 3) - 2);
        break;
    case 2: { // luma difference, green biased by 32, red and blue relative to green by 8
        const int dg = (tag & 63) - 32;
        const uint8_t d = *p++;
        px.g = uint8_t(px.g + dg);
        px.r = uint8_t(px.r + dg - 8 + (d >> 4));
        px.b = uint8_t(px.b + dg - 8 + (d & 15));
        break;
    }
    default: // run: this pixel and tag & 63 more
        run = tag & 63;
        break;
    }
    return p;
}

} // namespace

uint8_t* decodeQoi(const void* data, int32_t size, QoiDescriptor* descriptor, int32_t requestedChannels)
{
    if (!data || !descriptor || (requestedChannels != 0 && requestedChannels != 3 && requestedChannels != 4)
        || size < kHeaderBytes + kEndMarkerBytes)
        return nullptr;

    const auto* bytes = static_cast<const uint8_t*>(data);
    QoiDescriptor& d = *descriptor;
    d.width = readBigEndian32(bytes + 4);
    d.height = readBigEndian32(bytes + 8);
    d.channels = bytes[12];
    d.colorspace = bytes[13];
    if (d.width == 0 || d.height == 0 || (d.channels != 3 && d.channels != 4) || std::memcmp(bytes, "qoif", 4) != 0
        || d.colorspace > 1 || d.height >= kMaxPixels / d.width)
        return nullptr;

    const int channels = requestedChannels ? requestedChannels : d.channels;
    const size_t pixelCount = size_t(d.width) * d.height;
    auto* out = static_cast<uint8_t*>(std::malloc(pixelCount * size_t(channels)));
    if (!out)
        return nullptr;

    QoiPixel index[64] = {};
    for (auto& entry : index)
        entry.a = 0;
    QoiPixel px;
    int run = 0;
    const uint8_t* p = bytes + kHeaderBytes;
    const uint8_t* const chunksEnd = bytes + size - kEndMarkerBytes;
    uint8_t* o = out;
    for (size_t i = 0; i < pixelCount; ++i, o += channels) {
        if (run > 0) {
            --run;
        } else if (p < chunksEnd) {
            p = applyChunk(p, px, index, run);
            index[px.indexPosition()] = px;
        }
        o[0] = px.r;
        o[1] = px.g;
        o[2] = px.b;
        if (channels == 4)
            o[3] = px.a;
    }
    return out;
}

} // namespace norix
