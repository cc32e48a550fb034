#pragma once
// Test files checked in under tests/graphics/fixtures (see make_jpeg_fixtures.sh there). The build
// passes their folder as an absolute path (ZARN_GRAPHICS_FIXTURE_DIR), so the tests run from any
// directory (also under wine, whose Z: drive maps the same absolute paths) and whatever the compiler
// cache does to source paths.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace norix::test {

inline std::string fixturePath(const std::string& name)
{
    return std::string(ZARN_GRAPHICS_FIXTURE_DIR) + "/" + name;
}

inline std::vector<uint8_t> readFixture(const std::string& name)
{
    std::ifstream file(fixturePath(name), std::ios::binary);
    if (!file)
        throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A binary PGM (P5) or PPM (P6) with maxval 255, as djpeg writes them.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

inline Pnm readPnmFixture(const std::string& name)
{
    const std::vector<uint8_t> bytes = readFixture(name);
    Pnm pnm;
    size_t pos = 2;
    auto number = [&] {
        while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\n' || bytes[pos] == '\r' || bytes[pos] == '\t'))
            ++pos;
        int v = 0;
        while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9')
            v = v * 10 + (bytes[pos++] - '0');
        return v;
    };
    pnm.channels = bytes.at(1) == '5' ? 1 : 3;
    pnm.width = number();
    pnm.height = number();
    if (number() != 255)
        throw std::runtime_error("unexpected maxval in " + name);
    ++pos; // the single whitespace byte before the samples
    pnm.pixels.assign(bytes.begin() + std::ptrdiff_t(pos), bytes.end());
    if (pnm.pixels.size() != size_t(pnm.width) * size_t(pnm.height) * size_t(pnm.channels))
        throw std::runtime_error("truncated " + name);
    return pnm;
}

} // namespace norix::test
