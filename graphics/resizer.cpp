/*
 * Checks a resize request, builds the ResizeContext for it, and runs the resampling core with a
 * scratch block the resizer keeps between calls. Every public entry fills in a Request and goes
 * through run(), which rejects bad sizes, fills in the per-axis default filter, sizes the scratch
 * block and calls resizeWithMemory with clamped edges. The view overloads first check that the
 * view pitches fit the 32-bit stride arguments.
 */
#include "graphics/resizer.h"

#include <cstdlib>
#include <limits>

namespace norix {

namespace {

// The filter is compared as an unsigned value, so any enum value above 9 is refused.
bool validRequest(int32_t inW, int32_t inH, int32_t outW, int32_t outH, int32_t channels, int32_t alphaChannel,
                  ResizeFilter filter)
{
    return inW > 0 && inH > 0 && outW > 0 && outH > 0 && channels >= 1 && channels <= 4 && alphaChannel >= -1 &&
           alphaChannel < channels && uint32_t(filter) <= 9;
}

// A scale above 1 means that axis grows.
ResizeFilter defaultFilterFor(float scale)
{
    return scale > 1.0f ? ResizeFilter::catmullRom : ResizeFilter::mitchell;
}

bool fitsStride(int64_t pitch)
{
    // Pitches are int64 in the views but int32 in the entries; this check before the narrowing
    // cast keeps a large pitch from being truncated.
    return pitch >= std::numeric_limits<int32_t>::min() && pitch <= std::numeric_limits<int32_t>::max();
}

} // namespace

void ImageResizer::release()
{
    // free of a null pointer does nothing, so release can be called any number of times.
    std::free(scratch_);
    scratch_ = nullptr;
    capacity_ = 0;
}

// Grows to exactly the need; a failed growth keeps the old block.
bool ImageResizer::reserve(size_t bytes)
{
    // With enough capacity, this still fails when no block has ever been obtained, for example a
    // request of 0 bytes before any allocation.
    if (capacity_ >= bytes)
        return scratch_ != nullptr;
    // realloc leaves the old block valid when it fails, so scratch_ and capacity_ stay as they
    // were.
    void* grown = std::realloc(scratch_, bytes);
    if (!grown)
        return false;
    scratch_ = grown;
    capacity_ = bytes;
    return true;
}

int32_t ImageResizer::run(const Request& r)
{
    if (!validRequest(r.inputWidth, r.inputHeight, r.outputWidth, r.outputHeight, r.channels, r.alphaChannel, r.filter))
        return 0;
    ResizeContext context = makeResizeContext(r.inputWidth, r.inputHeight, r.outputWidth, r.outputHeight, r.channels,
                                              r.filter);
    // Only the default rule is replaced, and the replacement is chosen separately for each axis
    // from that axis's scale.
    if (r.filter == ResizeFilter::defaultRule) {
        context.horizontalFilter = defaultFilterFor(context.horizontalScale);
        context.verticalFilter = defaultFilterFor(context.verticalScale);
    }
    const uint32_t need = computeResizeMemory(context);
    // A zero size from computeResizeMemory is treated as failure before any memory is requested.
    if (need == 0 || !reserve(need))
        return 0;
    return resizeWithMemory(context, r.input, r.inputStride, r.output, r.outputStride, r.alphaChannel, r.flags,
                            r.sampleType, ResizeEdge::clamp, ResizeEdge::clamp, r.colorSpace, scratch_, need);
}

int32_t ImageResizer::resizeImage8(const uint8_t* input, int32_t inputWidth, int32_t inputHeight, int32_t inputStride,
                                   uint8_t* output, int32_t outputWidth, int32_t outputHeight, int32_t outputStride,
                                   int32_t channels, ResizeFilter filter)
{
    // Alpha channel -1 and flags 0 make every channel be filtered alike, without premultiplying.
    return run({input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight, outputStride, channels,
                -1, 0, filter, ResizeSampleType::uint8, ResizeColorSpace::linear});
}

int32_t ImageResizer::resizeImage16(const uint16_t* input, int32_t inputWidth, int32_t inputHeight,
                                    int32_t inputStride, uint16_t* output, int32_t outputWidth, int32_t outputHeight,
                                    int32_t outputStride, int32_t channels, ResizeFilter filter)
{
    return run({input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight, outputStride, channels,
                -1, 0, filter, ResizeSampleType::uint16, ResizeColorSpace::linear});
}

int32_t ImageResizer::resizeImageSrgbAlpha(const uint8_t* input, int32_t inputWidth, int32_t inputHeight,
                                           int32_t inputStride, uint8_t* output, int32_t outputWidth,
                                           int32_t outputHeight, int32_t outputStride, int32_t channels,
                                           int32_t alphaChannel, uint32_t flags, ResizeFilter filter)
{
    // The caller's alpha channel and flags are passed through; the sRGB colour space decodes the
    // colour channels through sRGB.
    return run({input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight, outputStride, channels,
                alphaChannel, flags, filter, ResizeSampleType::uint8, ResizeColorSpace::srgb});
}

int32_t ImageResizer::resize(const ImageView<const ColorRGBA8>& from, const ImageView<ColorRGBA8>& to,
                             ResizeFilter filter)
{
    if (!fitsStride(from.pitch) || !fitsStride(to.pitch))
        return 0;
    // An RGBA pixel goes through as 4 interleaved 8-bit channels.
    return resizeImage8(reinterpret_cast<const uint8_t*>(from.pixels), from.width, from.height, int32_t(from.pitch),
                        reinterpret_cast<uint8_t*>(to.pixels), to.width, to.height, int32_t(to.pitch), 4, filter);
}

int32_t ImageResizer::resize(const ImageView<const ColorL16>& from, const ImageView<ColorL16>& to, ResizeFilter filter)
{
    if (!fitsStride(from.pitch) || !fitsStride(to.pitch))
        return 0;
    // A depth pixel goes through as one 16-bit channel.
    return resizeImage16(reinterpret_cast<const uint16_t*>(from.pixels), from.width, from.height, int32_t(from.pitch),
                         reinterpret_cast<uint16_t*>(to.pixels), to.width, to.height, int32_t(to.pitch), 1, filter);
}

} // namespace norix
