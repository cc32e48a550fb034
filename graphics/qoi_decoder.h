#pragma once
// Decoder of QOI pictures ("qoif" header, chunks, end marker), as embedded in the library.
//
// Threads: any; every call keeps its state on its own stack and only reads the input.
#include <cstdint>

namespace norix {

// Filled from the 14-byte stream header.
struct QoiDescriptor {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t channels = 0;   // 3 = RGB, 4 = RGBA, as stored in the stream
    uint8_t colorspace = 0; // 0 = sRGB with linear alpha, 1 = all linear; checked, never applied
};

// Decodes size bytes at data into width x height pixels of requestedChannels bytes each (0 = as
// stored, 3 or 4), rows top to bottom without padding. Returns a block from malloc that the caller
// frees, or null when the stream is rejected or memory is short. The descriptor holds the header
// as soon as the input is long enough to have one, even when the header is then rejected, so judge
// success by the returned pointer alone. Streams of fewer than 400,000,000 pixels are accepted; a
// stream whose chunks end early repeats its last pixel to the end of the image.
uint8_t* decodeQoi(const void* data, int32_t size, QoiDescriptor* descriptor, int32_t requestedChannels);

} // namespace norix
