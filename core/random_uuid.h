#pragma once
// Version-4 UUIDs from a process-wide 32-bit xorshift generator, seeded once from the processor's
// time-stamp counter. Used for names that must be unique within the process (window classes);
// not for anything secret.
#include <array>
#include <cstdint>
#include <string>

namespace norix {

using Uuid = std::array<uint8_t, 16>;

// The low 32 bits of the processor's time-stamp counter.
uint32_t readTimeStampCounter();

// [any thread, lock-free] Four consecutive generator words, little-endian, in bytes 0-3, 4-7, 8-11
// and 12-15; then byte 6 carries version 4 and byte 8 the RFC 4122 variant (bits 10). Threads that
// draw at the same time get distinct runs of the generator.
Uuid makeRandomUuid();

// 36 characters: lower-case hexadecimal digits in groups of 8-4-4-4-12 joined by hyphens.
std::string formatUuid(const Uuid& uuid);

// One step of the generator (shifts 13, 17, 15).
constexpr uint32_t xorshiftStep(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 15;
    return x;
}

} // namespace norix
