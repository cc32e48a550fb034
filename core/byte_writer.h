#pragma once
// Little-endian writers into a byte GrowArray.
#include "core/grow_array.h"

#include <cstdint>

namespace norix {

inline void appendUint32LE(GrowArray<uint8_t>& bytes, uint32_t value)
{
    bytes.push(static_cast<uint8_t>(value & 0xFF));
    bytes.push(static_cast<uint8_t>((value >> 8) & 0xFF));
    bytes.push(static_cast<uint8_t>((value >> 16) & 0xFF));
    bytes.push(static_cast<uint8_t>((value >> 24) & 0xFF));
}

} // namespace norix
