// A minimal PNG writer for looking at test renders: stored (uncompressed) deflate blocks.
#include "tests/editor/display_fixture.h"

#include <cstdio>
#include <vector>

namespace displaytest {

namespace {

// Bitwise CRC-32 with the reflected polynomial. 0u - (crc & 1u) is all ones when the low bit is
// set, so the xor is applied without a branch. Inverting on entry and on exit lets a previous
// result be passed in to continue the sum.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores integers big-endian.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// The length counts only the data, while the CRC covers the type and the data, so both are
// gathered in body before the CRC is taken.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

} // namespace

bool writePng(const std::string& path, const ImageView<ColorRGBA8>& image)
{
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < image.height; ++y) {
        // Each row starts with filter type 0, meaning no filtering.
        raw.push_back(0);
        for (int32_t x = 0; x < image.width; ++x) {
            const ColorRGBA8 p = image.at(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b, 255}); // as the window shows it
        }
    }
    // A zlib header for deflate with a 32K window; read as a 16-bit number, 0x7801 is a multiple
    // of 31, as the header check requires.
    std::vector<uint8_t> z{0x78, 0x01};
    // Stored blocks carry at most 65535 bytes each, so 200000 bytes give blocks of 65535, 65535,
    // 65535 and 3395, and only the last is flagged final. The at == 0 clause and the break emit a
    // single empty final block when raw is empty.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (raw.empty())
            break;
    }
    // The Adler-32 of the uncompressed bytes, appended big-endian as the zlib trailer.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    std::vector<uint8_t> header;
    put32(header, uint32_t(image.width));
    put32(header, uint32_t(image.height));
    // Bit depth 8, color type 6 (RGBA), then compression, filter and interlace methods 0.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // A failed fclose also returns false, because buffered bytes may only be written at close.
    return std::fclose(f) == 0 && ok;
}

} // namespace displaytest
