#pragma once
// ByteReader: reads integers and floats from a byte range without ever leaving it. Every read first
// checks that enough bytes remain and raises ParseError(endOfInputMessage) when they don't.
#include "core/errors.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace norix {

inline constexpr const char* endOfInputMessage = "Expected a byte, but found end of input";

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t remaining() const { return bytes_.size() - position_; }
    size_t position() const { return position_; }

    // The next count bytes; the reader moves past them.
    std::span<const uint8_t> take(size_t count)
    {
        if (count > remaining())
            raiseParseError(endOfInputMessage);
        std::span<const uint8_t> taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }
    void skip(size_t count) { take(count); }

    uint32_t readUint32LE()
    {
        auto b = take(4);
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    uint32_t readUint32BE()
    {
        auto b = take(4);
        return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
    }
    int32_t readInt32LE() { return static_cast<int32_t>(readUint32LE()); }
    int32_t readInt32BE() { return static_cast<int32_t>(readUint32BE()); }
    float readFloat32LE() { return std::bit_cast<float>(readUint32LE()); }
    float readFloat32BE() { return std::bit_cast<float>(readUint32BE()); }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

} // namespace norix
