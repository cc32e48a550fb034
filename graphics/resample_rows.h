#pragma once
// Row machinery of the resampling core (internal to graphics/resample.cpp): decoding input rows
// to linear floats, the horizontal pass, the ring of filtered rows, the two vertical loops and
// encoding output rows. All buffers are sections of the caller's scratch block.
#include "graphics/resample.h"

#include <cstddef>
#include <cstdint>

namespace norix {

struct ResampleRows {
    const ResizeContext* context = nullptr;
    const std::byte* input = nullptr;
    std::byte* output = nullptr;
    int64_t inputStride = 0, outputStride = 0;
    int32_t alphaChannel = -1;
    uint32_t flags = 0;
    ResizeSampleType sampleType = ResizeSampleType::uint8;
    ResizeEdge horizontalEdge = ResizeEdge::clamp, verticalEdge = ResizeEdge::clamp;
    ResizeColorSpace colorSpace = ResizeColorSpace::linear;

    float* decode = nullptr;     // input width + 2 margins pixels
    float* horizontal = nullptr; // one output row (vertical downsampling)
    float* ring = nullptr;       // ringEntryCount output rows
    float* encode = nullptr;     // one output row (vertical upsampling)

    // Ring of horizontally filtered rows: scanline k sits in entry (begin + k - first) mod count.
    int32_t ringBegin = -1, ringFirst = 0, ringLast = 0;

    void run();

private:
    void runUpsampling();
    void runDownsampling();
    void decodeRow(int32_t y);
    void horizontalPass(float* out);
    void encodeRow(float* row, int32_t y);
    float* ringEntry(int32_t k);
    float* takeRingEntry(int32_t k);
    void dropRingFirst();
    void flushRingTo(int32_t row);
    size_t rowFloats() const;
};

} // namespace norix
