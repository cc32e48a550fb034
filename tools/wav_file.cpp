/*
 * Converts between planar float buffers and WAV file images. encodeWav always writes 32-bit IEEE
 * float with a fmt, fact and data chunk. decodeWav walks the RIFF chunks, keeps the latest fmt
 * chunk it sees and decodes the first data chunk that follows it, turning every supported sample
 * format into floats through sampleAt. The file helpers only move whole byte images between disk
 * and these two functions.
 */
#include "tools/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zarn {

namespace {

constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xFFFE;

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

void putTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

// Little-endian read of 1 to 4 bytes, assembled from the highest byte down; throws rather than
// read past the end.
uint32_t get(const std::vector<uint8_t>& in, size_t at, int bytes)
{
    if (at + bytes > in.size())
        throw std::runtime_error("WAV: truncated file");
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | in[at + i];
    return v;
}

bool tagAt(const std::vector<uint8_t>& in, size_t at, const char* tag)
{
    return at + 4 <= in.size() && std::memcmp(in.data() + at, tag, 4) == 0;
}

struct Format {
    uint16_t code = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
};

Format parseFormat(const std::vector<uint8_t>& in, size_t at, uint32_t size)
{
    if (size < 16)
        throw std::runtime_error("WAV: fmt chunk too short");
    // Offsets inside the fmt body: format code at 0, channel count at 2, sample rate at 4, bits
    // per sample at 14.
    Format f{static_cast<uint16_t>(get(in, at, 2)), static_cast<uint16_t>(get(in, at + 2, 2)), get(in, at + 4, 4),
             static_cast<uint16_t>(get(in, at + 14, 2))};
    if (f.code == formatExtensible && size >= 26)
        f.code = static_cast<uint16_t>(get(in, at + 24, 2)); // first two bytes of the sub-format GUID
    return f;
}

float sampleAt(const std::vector<uint8_t>& in, size_t at, const Format& f)
{
    if (f.code == formatFloat && f.bits == 32) {
        uint32_t bits = get(in, at, 4);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    if (f.code == formatFloat && f.bits == 64) {
        uint64_t bits = get(in, at, 4) | (uint64_t(get(in, at + 4, 4)) << 32);
        double v;
        std::memcpy(&v, &bits, 8);
        return static_cast<float>(v);
    }
    if (f.code == formatPcm && (f.bits == 16 || f.bits == 24 || f.bits == 32)) {
        const int bytes = f.bits / 8;
        // Shifting left puts the sample's sign bit at bit 31, so every width scales by the same
        // 2^31: 16-bit 0x8000 becomes 0x80000000, which gives -1.0.
        const uint32_t raw = get(in, at, bytes) << (32 - f.bits);
        return static_cast<float>(static_cast<int32_t>(raw) / 2147483648.0);
    }
    throw std::runtime_error("WAV: unsupported sample format");
}

} // namespace

std::vector<uint8_t> encodeWav(const AudioBuffer& audio)
{
    const uint32_t channels = static_cast<uint32_t>(audio.channels.size());
    const uint32_t dataBytes = static_cast<uint32_t>(audio.frames() * channels * 4);
    std::vector<uint8_t> out;
    out.reserve(dataBytes + 64);
    putTag(out, "RIFF");
    // RIFF size counts "WAVE" (4), the fmt chunk with its header (8 + 18), the fact chunk (12) and
    // the data chunk header (8), plus the samples.
    put32(out, 4 + 26 + 12 + 8 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 18);
    put16(out, formatFloat);
    put16(out, static_cast<uint16_t>(channels));
    put32(out, audio.sampleRate);
    put32(out, audio.sampleRate * channels * 4);
    put16(out, static_cast<uint16_t>(channels * 4));
    put16(out, 32);
    // Size of the fmt extension, which is empty; it is why the fmt chunk is 18 bytes and not 16.
    put16(out, 0);
    putTag(out, "fact");
    put32(out, 4);
    put32(out, static_cast<uint32_t>(audio.frames()));
    putTag(out, "data");
    put32(out, dataBytes);
    // Interleaved frame by frame, each channel's float bits written unchanged.
    for (size_t i = 0; i < audio.frames(); ++i) {
        for (const auto& channel : audio.channels) {
            uint32_t bits;
            std::memcpy(&bits, &channel[i], 4);
            put32(out, bits);
        }
    }
    return out;
}

AudioBuffer decodeWav(const std::vector<uint8_t>& in)
{
    if (!tagAt(in, 0, "RIFF") || !tagAt(in, 8, "WAVE"))
        throw std::runtime_error("WAV: not a RIFF/WAVE file");
    Format format;
    for (size_t at = 12; at + 8 <= in.size();) {
        const uint32_t size = get(in, at + 4, 4);
        const size_t body = at + 8;
        if (tagAt(in, at, "fmt ")) {
            format = parseFormat(in, body, size);
        } else if (tagAt(in, at, "data")) {
            // A data chunk ahead of any fmt chunk, or a width under 8 bits, would make frameBytes
            // zero.
            if (format.channels == 0 || format.bits < 8)
                throw std::runtime_error("WAV: data before a valid fmt chunk");
            const size_t frameBytes = size_t(format.channels) * (format.bits / 8);
            // A data chunk cut short by the file end still decodes what is there, and a trailing
            // partial frame is dropped: 10 bytes of stereo 16-bit give 2 frames.
            const size_t available = std::min<size_t>(size, in.size() - body);
            AudioBuffer audio;
            audio.sampleRate = format.sampleRate;
            audio.channels.assign(format.channels, std::vector<float>(available / frameBytes));
            for (size_t i = 0; i < audio.frames(); ++i) {
                for (size_t c = 0; c < format.channels; ++c)
                    audio.channels[c][i] = sampleAt(in, body + i * frameBytes + c * (format.bits / 8), format);
            }
            return audio;
        }
        // Chunks with an odd size are followed by one pad byte.
        at = body + size + (size & 1);
    }
    throw std::runtime_error("WAV: no data chunk");
}

void writeWavFile(const std::string& path, const AudioBuffer& audio)
{
    const std::vector<uint8_t> bytes = encodeWav(audio);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches both a file that failed to open and a failed write.
    if (!file)
        throw std::runtime_error(std::string("cannot write ") + path);
}

AudioBuffer readWavFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(std::string("cannot open ") + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return decodeWav(bytes);
}

} // namespace zarn
