// Entry of the JPEG decoder: runs one decode and turns its lines into the requested channels.
#include "graphics/jpeg_decoder.h"

#include "graphics/jpeg_internal.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace norix {

namespace {

// One output row from one decoded line (grey samples, or R, G, B, 255 per pixel).
void writeRow(const uint8_t* line, int32_t width, int32_t stored, int32_t requested, uint8_t* out)
{
    // Decoded lines hold one byte per pixel for grey and four (R, G, B, 255) for colour, so grey
    // to grey and colour to RGBA copy straight: a 100-pixel colour line gives 400 bytes.
    if ((stored == 1 && requested == 1) || (stored == 3 && requested == 4)) { // the line as it is
        std::memcpy(out, line, size_t(width) * size_t(requested));
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        if (stored == 1) {
            const uint8_t g = line[x];
            out[0] = out[1] = out[2] = g;
            if (requested == 4)
                out[3] = 255;
        } else if (requested == 1) {
            const uint8_t* p = line + x * 4;
            // The weights sum to 65536, so the shift by 16 scales back to 0..255 and adding 32768
            // rounds to nearest; 255, 255, 255 gives 255.
            out[0] = uint8_t((19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
        } else { // colour to 3 channels
            std::memcpy(out, line + x * 4, 3);
        }
        out += requested;
    }
}

} // namespace

JpegPixels decodeJpeg(const JpegReadCallback& reader, int32_t& width, int32_t& height, int32_t& storedChannels,
                      int32_t requestedChannels, int32_t* errorCode)
{
    // Zeroed first so that every early return leaves these outputs at 0.
    width = height = storedChannels = 0;
    if (errorCode)
        *errorCode = 0;
    if (!reader.read || (requestedChannels != -1 && requestedChannels != 1 && requestedChannels != 3
                         && requestedChannels != 4))
        return {};

    // The unique_ptr deletes the decoder on every return, thrown failures included.
    std::unique_ptr<jpeg::Decoder> decoder(new (std::nothrow) jpeg::Decoder(reader));
    if (!decoder)
        return {};
    // Declared outside the try so the catch can free a block already allocated; freeing null does
    // nothing.
    uint8_t* out = nullptr;
    try {
        decoder->readHeaders();
        const int32_t w = decoder->width(), h = decoder->height(), stored = decoder->components();
        const int32_t channels = requestedChannels == -1 ? stored : requestedChannels;
        decoder->beginDecode();

        const size_t rowBytes = size_t(w) * size_t(channels);
        out = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(h)));
        if (!out)
            return {};
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* line = nullptr;
            int32_t bytes = 0;
            // A failing row frees the partial block and returns empty; errorCode keeps the 0 set
            // at entry.
            if (decoder->decodeRow(line, bytes) != 0) {
                std::free(out);
                return {};
            }
            writeRow(line, w, stored, channels, out + size_t(y) * rowBytes);
        }
        // Written only after every row succeeded, so a failed decode never reports a size.
        width = w;
        height = h;
        storedChannels = stored;
        return {int64_t(rowBytes) * h, out};
    } catch (const jpeg::Failure& failure) {
        std::free(out);
        if (errorCode)
            *errorCode = failure.code;
        return {};
    }
}

} // namespace norix
