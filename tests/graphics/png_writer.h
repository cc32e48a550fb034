/*
 * Builds small valid PNG byte streams in memory. makePng prefixes each row with a filter byte and
 * wraps the rows in a zlib stream made of stored deflate blocks with an Adler-32 trailer. It then
 * emits the signature followed by IHDR, IDAT and IEND, each written by pngChunk, which adds the
 * big-endian length and the CRC.
 */
#pragma once
// Writes small PNG files for the decoder tests: uncompressed deflate blocks, filter type 0.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "test_bytes.h"

namespace norix::test {

// Bitwise CRC-32 as used for PNG chunks: start from all ones, shift out one bit at a time, and
// invert the result at the end.
inline uint32_t pngCrc(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

inline void putBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    append(out, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// The CRC covers the four type bytes and the data but not the length, so start records where the
// type begins.
inline void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    putBigEndian(out, uint32_t(data.size()));
    const size_t start = out.size();
    append(out, type, type + 4);
    append(out, data);
    putBigEndian(out, pngCrc(out.data() + start, out.size() - start));
}

// samples: rows of w pixels, channels per colour type, 1 or 2 bytes (big-endian) per sample.
// colourType: 0 grey, 2 RGB, 4 grey-alpha, 6 RGBA.
inline std::vector<uint8_t> makePng(uint32_t w, uint32_t h, uint8_t bitDepth, uint8_t colourType,
                                    const std::vector<uint8_t>& samples)
{
    // Requires h > 0 and samples.size() to be a multiple of h. For example, a 2x2 grey 8-bit image
    // with 4 sample bytes gives 2 bytes per row.
    const size_t rowBytes = samples.size() / h;
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0); // filter: none
        append(raw, samples.begin() + std::ptrdiff_t(y * rowBytes),
                   samples.begin() + std::ptrdiff_t((y + 1) * rowBytes));
    }
    // Two-byte zlib header, followed by stored (uncompressed) blocks.
    std::vector<uint8_t> z{0x78, 0x01};
    // Splits raw into blocks of at most 65535 bytes. Each block has a final-block flag byte, a
    // little-endian length and its ones' complement. The pos == 0 condition still emits one empty
    // final block when raw is empty.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t n = std::min<size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        append(z, {uint8_t(last), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        append(z, raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        if (last)
            break;
    }
    // Adler-32 over the uncompressed bytes, with sums taken modulo 65521 and stored big-endian
    // after the blocks, as zlib requires.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(z, b << 16 | a);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    putBigEndian(ihdr, w);
    putBigEndian(ihdr, h);
    // Compression, filter and interlace methods are all 0.
    append(ihdr, {bitDepth, colourType, 0, 0, 0});
    pngChunk(png, "IHDR", ihdr);
    pngChunk(png, "IDAT", z);
    pngChunk(png, "IEND", {});
    return png;
}

} // namespace norix::test
