#pragma once
// Reading and writing WAV files for the project's tools: planar float samples in memory,
// 32-bit float WAV on disk. Reads PCM 16/24/32-bit and float 32/64-bit, plain or extensible.
#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

struct AudioBuffer {
    uint32_t sampleRate = 48000;
    std::vector<std::vector<float>> channels; // channels[c][frame]

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// The WAV file image of a buffer (IEEE float, 32 bits). All channels must have the same length.
std::vector<uint8_t> encodeWav(const AudioBuffer& audio);
// Parses a WAV image; throws std::runtime_error with a readable message when it can't.
AudioBuffer decodeWav(const std::vector<uint8_t>& bytes);

// File helpers over the two; throw std::runtime_error on I/O failure.
void writeWavFile(const std::string& path, const AudioBuffer& audio);
AudioBuffer readWavFile(const std::string& path);

} // namespace zarn
