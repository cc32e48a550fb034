/*
 * Turns raw pixel buffers into encoded files held in memory. JPEG and 8-bit PNG are handed to
 * stb_image_write, which writes through a callback into a Bytes vector. 16-bit grey PNG is built
 * by hand: each row is turned big-endian, given the adaptive filter that scores best, deflated
 * with stb's zlib compressor and wrapped in IHDR, IDAT and IEND chunks, each with its CRC. QOI is
 * written op by op. Each stb failure is raised as std::runtime_error.
 */
#include "tools/art/asset_encoders.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace zarn::art {
namespace {

// stb write callback. The context is the Bytes passed as the user pointer, and each call appends
// its block, so the vector fills in the order stb emits data.
void appendToBytes(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// Big-endian, the byte order of PNG and QOI fields; for example 1600 (0x640) is written as 00 00
// 06 40.
void putU32(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The CRC-32 that PNG chunks carry, computed one byte at a time. The 256-entry table is built
// once, when the function is first called, as a static local.
uint32_t crc32(const uint8_t* p, size_t n)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

// The length field counts only the data, but the CRC covers the type and the data, which is why
// start is recorded after the length is written.
void putChunk(Bytes& out, const char* type, const Bytes& data)
{
    putU32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putU32(out, crc32(out.data() + start, out.size() - start));
}

// Returns whichever of left (a), above (b) and upper-left (c) is nearest to a + b - c, with ties
// going to a, then b; e.g. a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c.
uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Filters one row of bytes (bpp bytes per pixel) with the given PNG filter type.
void filterRow(const uint8_t* row, const uint8_t* above, size_t n, int bpp, int type, uint8_t* out)
{
    for (size_t i = 0; i < n; ++i) {
        // Neighbours outside the image read as 0: the first bpp bytes have no left, and the first
        // row (above null) has no up. The uint8_t subtraction wraps mod 256, as PNG filters
        // require.
        const int a = i >= size_t(bpp) ? row[i - size_t(bpp)] : 0;
        const int b = above ? above[i] : 0;
        const int c = (above && i >= size_t(bpp)) ? above[i - size_t(bpp)] : 0;
        int predicted = 0;
        switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, c); break;
        default: break;
        }
        out[i] = uint8_t(row[i] - predicted);
    }
}

// The usual heuristic: the filter whose output has the smallest sum of magnitudes.
int chooseFilter(const uint8_t* row, const uint8_t* above, size_t n, int bpp, Bytes& scratch)
{
    int best = 0;
    // scratch must hold at least n bytes. Bytes are scored as signed, so 255 counts as 1, and on a
    // tie the lower filter type is kept.
    uint64_t bestCost = UINT64_MAX;
    for (int type = 0; type < 5; ++type) {
        filterRow(row, above, n, bpp, type, scratch.data());
        uint64_t cost = 0;
        for (size_t i = 0; i < n; ++i)
            cost += uint64_t(std::abs(int(int8_t(scratch[i]))));
        if (cost < bestCost) {
            bestCost = cost;
            best = type;
        }
    }
    return best;
}

} // namespace

Bytes encodeJpeg(const uint8_t* rgb, int32_t width, int32_t height, int32_t quality)
{
    Bytes out;
    if (!stbi_write_jpg_to_func(appendToBytes, &out, width, height, 3, rgb, quality))
        throw std::runtime_error("JPEG encoding failed");
    return out;
}

Bytes encodePng8(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels)
{
    Bytes out;
    if (!stbi_write_png_to_func(appendToBytes, &out, width, height, channels, pixels, width * channels))
        throw std::runtime_error("PNG encoding failed");
    return out;
}

Bytes encodePng16Grey(const uint16_t* samples, int32_t width, int32_t height)
{
    // Two bytes per sample. raw gets one extra byte per row for the filter-type tag.
    const size_t rowBytes = size_t(width) * 2;
    Bytes raw, bigEndian(rowBytes), previous(rowBytes), scratch(rowBytes);
    raw.reserve((rowBytes + 1) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t v = samples[size_t(y) * size_t(width) + size_t(x)];
            bigEndian[size_t(x) * 2] = uint8_t(v >> 8);
            bigEndian[size_t(x) * 2 + 1] = uint8_t(v);
        }
        const uint8_t* above = y > 0 ? previous.data() : nullptr;
        const int type = chooseFilter(bigEndian.data(), above, rowBytes, 2, scratch);
        filterRow(bigEndian.data(), above, rowBytes, 2, type, scratch.data());
        raw.push_back(uint8_t(type));
        raw.insert(raw.end(), scratch.begin(), scratch.end());
        // previous now holds this row unfiltered, which the next row predicts from. The old buffer
        // becomes bigEndian and is fully overwritten on the next pass.
        previous.swap(bigEndian);
    }
    int zlibSize = 0;
    // The buffer stb returns is released with std::free after it has been copied into the IDAT
    // chunk.
    uint8_t* zlib = stbi_zlib_compress(raw.data(), int(raw.size()), &zlibSize, 8);
    if (!zlib)
        throw std::runtime_error("deflate failed");
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putU32(header, uint32_t(width));
    putU32(header, uint32_t(height));
    header.insert(header.end(), {16, 0, 0, 0, 0}); // 16-bit grey, deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", Bytes(zlib, zlib + zlibSize));
    std::free(zlib);
    putChunk(out, "IEND", {});
    return out;
}

// Header: the magic, width, height, channels = 4 and colour space 0, 14 bytes in all.
Bytes encodeQoiRgba(const uint8_t* rgba, int32_t width, int32_t height)
{
    Bytes out = {'q', 'o', 'i', 'f'};
    putU32(out, uint32_t(width));
    putU32(out, uint32_t(height));
    out.push_back(4);
    out.push_back(0);

    std::array<std::array<uint8_t, 4>, 64> seen{};
    // The 64-entry index starts zeroed and the previous pixel starts as opaque black, the state
    // QOI decoding begins from.
    std::array<uint8_t, 4> previous = {0, 0, 0, 255};
    int run = 0;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const std::array<uint8_t, 4> px = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
        if (px == previous) {
            // A run is flushed at 62, since QOI_OP_RUN stores run - 1 in 6 bits and the values 62
            // and 63 would clash with the RGB and RGBA tags. A run still open at the last pixel is
            // flushed there too.
            if (++run == 62 || i + 1 == count) {
                out.push_back(uint8_t(0xC0 | (run - 1)));
                run = 0;
            }
            continue;
        }
        if (run > 0) {
            out.push_back(uint8_t(0xC0 | (run - 1)));
            run = 0;
        }
        // The QOI index hash. A pixel found in its slot is written as one byte, the slot number.
        const int slot = (px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64;
        if (seen[size_t(slot)] == px) {
            out.push_back(uint8_t(slot));
        } else {
            seen[size_t(slot)] = px;
            if (px[3] == previous[3]) {
                // Differences wrap through int8_t, so 2 - 255 counts as +3, matching the decoder's
                // mod-256 arithmetic.
                const int dr = int8_t(uint8_t(px[0] - previous[0]));
                const int dg = int8_t(uint8_t(px[1] - previous[1]));
                const int db = int8_t(uint8_t(px[2] - previous[2]));
                const int drg = dr - dg, dbg = db - dg;
                // QOI_OP_DIFF stores each difference biased by 2; e.g. dr=1, dg=0, db=-1 gives
                // 0x40 | 3<<4 | 2<<2 | 1 = 0x79.
                if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
                    out.push_back(uint8_t(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2)));
                } else if (dg >= -32 && dg <= 31 && drg >= -8 && drg <= 7 && dbg >= -8 && dbg <= 7) {
                    out.push_back(uint8_t(0x80 | (dg + 32)));
                    out.push_back(uint8_t((drg + 8) << 4 | (dbg + 8)));
                } else {
                    out.insert(out.end(), {0xFE, px[0], px[1], px[2]});
                }
            } else {
                // Alpha changed, so only the full RGBA op can carry it.
                out.insert(out.end(), {0xFF, px[0], px[1], px[2], px[3]});
            }
        }
        previous = px;
    }
    // End marker: seven zero bytes followed by a 1.
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return out;
}

} // namespace zarn::art
