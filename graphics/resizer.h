#pragma once
// ImageResizer: the GUI's front to the resampling core (graphics/resample.h), with a scratch
// block kept from one resize to the next. The block only grows, to exactly the largest need
// seen so far, and is freed with the resizer (or by release()).
//
// Images are pixel pointer, width, height and stride in bytes (0 = packed rows); the sizes are
// trusted to match the buffers. Every entry returns 1 when the output was written and 0, having
// read and written nothing, for a size of 0 or less, channels outside 1..4, a filter outside
// 0..9, an alpha channel outside -1..channels - 1, or when the scratch block can't be had.
// Filter 0 picks per axis Catmull-Rom when the axis grows and Mitchell otherwise.
//
// Threads: one thread at a time per resizer (its block is the resize's scratch); different
// resizers may work at the same time. [UI thread]
#include "graphics/image.h"
#include "graphics/resample.h"

#include <cstddef>
#include <cstdint>

namespace norix {

class ImageResizer {
public:
    ImageResizer() = default;
    ~ImageResizer() { release(); }
    ImageResizer(const ImageResizer&) = delete;
    ImageResizer& operator=(const ImageResizer&) = delete;

    // 8-bit samples, `channels` interleaved, linear arithmetic, every channel alike (a 4-channel
    // image's alpha is filtered like its colour, nothing premultiplied), clamped edges.
    int32_t resizeImage8(const uint8_t* input, int32_t inputWidth, int32_t inputHeight, int32_t inputStride,
                         uint8_t* output, int32_t outputWidth, int32_t outputHeight, int32_t outputStride,
                         int32_t channels, ResizeFilter filter);
    // The same for 16-bit samples.
    int32_t resizeImage16(const uint16_t* input, int32_t inputWidth, int32_t inputHeight, int32_t inputStride,
                          uint16_t* output, int32_t outputWidth, int32_t outputHeight, int32_t outputStride,
                          int32_t channels, ResizeFilter filter);
    // 8-bit sRGB samples; with an alpha channel the colour is filtered in linear light
    // premultiplied by alpha (see ResizeFlags), with -1 every channel goes through sRGB.
    int32_t resizeImageSrgbAlpha(const uint8_t* input, int32_t inputWidth, int32_t inputHeight, int32_t inputStride,
                                 uint8_t* output, int32_t outputWidth, int32_t outputHeight, int32_t outputStride,
                                 int32_t channels, int32_t alphaChannel, uint32_t flags, ResizeFilter filter);

    // Whole views: RGBA through resizeImage8, depth through resizeImage16.
    int32_t resize(const ImageView<const ColorRGBA8>& from, const ImageView<ColorRGBA8>& to, ResizeFilter filter);
    int32_t resize(const ImageView<const ColorL16>& from, const ImageView<ColorL16>& to, ResizeFilter filter);

    void release();
    size_t scratchCapacity() const { return capacity_; }
    const void* scratch() const { return scratch_; }

private:
    struct Request {
        const void* input;
        int32_t inputWidth, inputHeight, inputStride;
        void* output;
        int32_t outputWidth, outputHeight, outputStride;
        int32_t channels, alphaChannel;
        uint32_t flags;
        ResizeFilter filter;
        ResizeSampleType sampleType;
        ResizeColorSpace colorSpace;
    };
    int32_t run(const Request& r);
    bool reserve(size_t bytes);

    void* scratch_ = nullptr;
    size_t capacity_ = 0;
};

} // namespace norix
