#pragma once
// Resampling core: scales a whole image with a separable filter, rows first (horizontal pass
// into float rows), then the filtered rows combined vertically through a small ring of rows.
//
// 1. Per axis, a table of contributors: for each output pixel (upsampling) or each input pixel
//    including margins (downsampling) a range of indices and their normalised weights.
// 2. Each input row is decoded once to linear float (sRGB table or power, premultiplied by alpha
//    unless told otherwise; a 2^-80 alpha bias keeps the colour of fully transparent pixels).
// 3. Horizontal pass into a ring of filtered rows (upsampling) or a row buffer added into the
//    ring (downsampling); the vertical pass sums ring rows into output rows, which are divided
//    by alpha and encoded back to the sample type.
//
// Nothing here allocates: tables and buffers live in one scratch block sized by
// computeResizeMemory. No state survives a call; resizes with their own context and scratch
// may run at the same time. [any thread]
#include <cstddef>
#include <cstdint>

namespace norix {

// Enumerations cross the interface as 32-bit integers; out-of-range values are rejected.
enum class ResizeSampleType : int32_t { uint8 = 0, uint16 = 1, uint32 = 2, float32 = 3 };
enum class ResizeColorSpace : int32_t { linear = 0, srgb = 1 };
enum class ResizeEdge : int32_t { clamp = 1, reflect = 2, wrap = 3, zero = 4 };

// Bit set.
enum ResizeFlags : uint32_t {
    resizeAlphaPremultiplied = 1u << 0, // colour already multiplied by alpha: no premultiply, no divide
    resizeAlphaUsesColorSpace = 1u << 1 // alpha goes through the colour-space transfer too
};

// 0 asks for the default rule: Catmull-Rom on an axis that grows, Mitchell on one that keeps its
// size or shrinks.
enum class ResizeFilter : int32_t {
    defaultRule = 0,
    box = 1,
    triangle = 2,
    cubicBSpline = 3,
    catmullRom = 4,
    mitchell = 5,
    lanczos2 = 6,
    lanczos2_5 = 7, // reserves the room of support 3
    lanczos3 = 8,
    lanczos4 = 9
};

// Inclusive index range; empty when last < first.
struct ContributorRange {
    int32_t first, last;
};

// Filter geometry of one axis, filled by computeResizeMemory.
struct ResizeAxis {
    bool upsample = false;         // scale > 1 strictly
    ResizeFilter filter = ResizeFilter::defaultRule; // as resolved (never defaultRule afterwards)
    int32_t filterPixelWidth = 0;  // W: input pixels one output pixel reaches
    int32_t margin = 0;            // W / 2: extra input pixels decoded on each side
    int32_t coefficientWidth = 0;  // weights reserved per contributor
    int32_t contributorCount = 0;  // output size (upsampling) or input size + 2 margins
    ContributorRange* contributors = nullptr;
    float* coefficients = nullptr;
};

// One resize. The caller sets the fields of the first block (makeResizeContext does it for the
// usual whole-image case); the rest is filled by computeResizeMemory and resizeWithMemory.
struct ResizeContext {
    int32_t inputWidth = 0, inputHeight = 0;
    int32_t outputWidth = 0, outputHeight = 0;
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;            // source rectangle: only the whole image is supported
    float horizontalShift = 0, verticalShift = 0;    // in output pixels
    float horizontalScale = 0, verticalScale = 0;    // output size / input size
    int32_t channels = 0;                            // 1..4 interleaved
    ResizeFilter horizontalFilter = ResizeFilter::defaultRule, verticalFilter = ResizeFilter::defaultRule;

    // Filled by computeResizeMemory.
    ResizeAxis horizontal, vertical;
    int32_t ringEntryCount = 0;
    size_t contributorBytes[2] = {}, coefficientBytes[2] = {}; // horizontal, vertical
    size_t decodeBytes = 0, horizontalBufferBytes = 0, ringBytes = 0, encodeBytes = 0;
};

// Caller fields for resizing a whole w x h image to ow x oh with one filter on both axes.
ResizeContext makeResizeContext(int32_t inputWidth, int32_t inputHeight, int32_t outputWidth, int32_t outputHeight,
                                int32_t channels, ResizeFilter filter);

// Scratch bytes the resize needs (and fills in the context's geometry); 0 when the request is
// invalid: a size of 0 or less, channels outside 1..4, a filter outside 0..9, or a need beyond
// 32 bits.
uint32_t computeResizeMemory(ResizeContext& context);

// Resizes; 1 on success, 0 (reading and writing nothing) when the request is invalid (as
// computeResizeMemory, or a sample type, edge or colour space out of range, or an alpha channel
// not below the channel count), when scratch is null, not 4-byte aligned or smaller than the
// need. Strides are in bytes, 0 meaning packed rows; alphaChannel -1 means none (every channel
// then alike, nothing premultiplied). The whole scratch block is cleared before use.
int32_t resizeWithMemory(ResizeContext& context, const void* input, int32_t inputStride, void* output,
                         int32_t outputStride, int32_t alphaChannel, uint32_t flags, ResizeSampleType sampleType,
                         ResizeEdge horizontalEdge, ResizeEdge verticalEdge, ResizeColorSpace colorSpace,
                         void* scratch, size_t scratchSize);

// The filter kernel k(x, q) and its support, for tests and tools; q is 1/scale when the axis
// upsamples and the scale otherwise. Filter must be 1..9.
float resizeKernel(ResizeFilter filter, float x, float q);
float resizeSupport(ResizeFilter filter, float q);

} // namespace norix
