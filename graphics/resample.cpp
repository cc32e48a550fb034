/*
 * Resizes a whole image in two passes of a separable filter, with every table and row buffer
 * carved from one caller-supplied scratch block. computeResizeMemory must run first, as
 * resizeWithMemory does: it validates the request, resolves each axis's filter and geometry
 * through setUpAxis, and records the byte size of every section in the context. resizeWithMemory
 * then carves those sections in the same order, fills both contributor tables with buildTable and
 * hands the row work to ResampleRows::run. The kernel and support functions serve both table
 * builders and are also exported.
 */
#include "graphics/resample.h"

#include "graphics/resample_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace norix {

namespace {

constexpr float kPi = 3.1415927f;
// Smallest positive normal float; kernel arguments at or below it are treated as zero.
constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr int32_t kMaxSide = 1 << 24;

// Windowed sinc of order a, computed as a·sin(πt)·sin(πt/a)/(πt)², which is sinc(t)·sinc(t/a). At
// t = 0 the quotient would be 0/0, so the first branch returns the limit 1.
float lanczos(float t, float a)
{
    if (t <= kSmallestNormal)
        return 1.0f;
    if (t >= a)
        return 0.0f;
    const float pt = kPi * t;
    return a * std::sin(pt) * std::sin(pt / a) / (pt * pt);
}

bool validFilter(ResizeFilter f)
{
    return uint32_t(f) <= 9;
}

// floor(v) as int32, limited far outside any table so the conversion is always defined.
int32_t floorIndex(double v)
{
    // NaN fails the comparison too, so it maps to the low bound instead of reaching an undefined
    // conversion.
    if (!(v > -1e9))
        return -1000000000;
    return int32_t(std::floor(std::min(v, 1e9)));
}

// Geometry of one axis: W, margin, coefficient width and contributor count (see the header).
bool setUpAxis(ResizeAxis& axis, ResizeFilter filter, float scale, int32_t in, int32_t out)
{
    // Rejects zero, negative, NaN and infinite scales before any of them reach the ceil and int
    // conversions.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return false;
    axis.upsample = scale > 1.0f;
    if (filter == ResizeFilter::defaultRule)
        filter = axis.upsample ? ResizeFilter::catmullRom : ResizeFilter::mitchell;
    axis.filter = filter;
    // The kernel's q is 1/scale when upsampling and the scale itself otherwise, which only changes
    // the box filter's support.
    const float support = resizeSupport(filter, axis.upsample ? 1.0f / scale : scale);
    const float pixelWidth = axis.upsample ? std::ceil(2.0f * support) : std::ceil(2.0f * support / scale);
    // A NaN or huge width fails here, so the int32 conversion below is always defined.
    if (!(pixelWidth <= float(kMaxSide)))
        return false;
    axis.filterPixelWidth = int32_t(pixelWidth);
    axis.margin = axis.filterPixelWidth / 2;
    axis.coefficientWidth = axis.upsample ? axis.filterPixelWidth : int32_t(std::ceil(2.0f * support));
    axis.contributorCount = axis.upsample ? out : in + 2 * axis.margin;
    // A zero coefficient width would leave no room for weights, so that axis is rejected.
    return axis.coefficientWidth > 0;
}

int32_t rangeCount(const ContributorRange& c)
{
    return std::max(c.last - c.first + 1, 0);
}

// Sets last to the last non-zero weight (empty when all are zero).
void trimTrailingZeros(ContributorRange& c, const float* w)
{
    int32_t i = rangeCount(c) - 1;
    while (i >= 0 && w[i] == 0.0f)
        --i;
    c.last = c.first + i;
}

// Drops the first `skip` weights: first moves up, the weights move down.
void dropLeading(ContributorRange& c, float* w, int32_t skip, int32_t width)
{
    if (skip <= 0)
        return;
    c.first += skip;
    const int32_t keep = std::min(rangeCount(c), std::max(width - skip, 0));
    for (int32_t i = 0; i < keep; ++i)
        w[i] = w[i + skip];
    c.last = std::min(c.last, c.first + keep - 1);
}

// A range whose weights sum to exactly zero is left as is instead of being divided by zero.
void normalise(const ContributorRange& c, float* w)
{
    float sum = 0.0f;
    for (int32_t i = 0; i < rangeCount(c); ++i)
        sum += w[i];
    if (sum == 0.0f)
        return;
    const float inverse = 1.0f / sum;
    for (int32_t i = 0; i < rangeCount(c); ++i)
        w[i] *= inverse;
}

// Upsampling: one contributor per output pixel n, over the input pixels within the support of
// its centre, weights normalised to sum 1. Leading zero weights are kept (they add nothing) so
// that first stays non-decreasing from one contributor to the next, which the ring of rows
// relies on. Indices stay inside the decoded row, margins included.
void buildUpsamplingTable(const ResizeAxis& axis, float scale, float shift, int32_t in)
{
    const float q = 1.0f / scale;
    const float radius = resizeSupport(axis.filter, q) * scale;
    const int32_t width = axis.coefficientWidth;
    for (int32_t n = 0; n < axis.contributorCount; ++n) {
        ContributorRange& c = axis.contributors[n];
        float* w = axis.coefficients + size_t(n) * size_t(width);
        const float centre = float(n) + 0.5f;
        const float inputCentre = (centre + shift) / scale;
        c.first = floorIndex(double((centre - radius + shift) / scale) + 0.5);
        c.last = floorIndex(double((centre + radius + shift) / scale) - 0.5);
        // Caps the range at the reserved coefficient width, whatever the rounding of the two ends
        // gave.
        c.last = std::min(c.last, c.first + width - 1);
        for (int32_t i = 0; i < rangeCount(c); ++i)
            w[i] = resizeKernel(axis.filter, inputCentre - (float(c.first + i) + 0.5f), q);
        normalise(c, w);
        trimTrailingZeros(c, w);
        // Drops only the indices left of the decoded margin, so first stays at or above -margin.
        dropLeading(c, w, -axis.margin - c.first, width);
        c.last = std::min(c.last, in + axis.margin - 1);
    }
}

// Downsampling: one contributor per input pixel (margins included: contributor n is input
// pixel n - margin), spreading it over the output pixels within the support; then every output
// pixel's incoming weights are normalised to sum 1, indices below 0 are dropped and last is
// limited to the output.
void buildDownsamplingTable(const ResizeAxis& axis, float scale, float shift, int32_t out)
{
    const float radius = resizeSupport(axis.filter, scale) / scale;
    const int32_t width = axis.coefficientWidth;
    const auto weights = [&](int32_t n) { return axis.coefficients + size_t(n) * size_t(width); };
    for (int32_t n = 0; n < axis.contributorCount; ++n) {
        ContributorRange& c = axis.contributors[n];
        float* w = weights(n);
        const float centre = float(n - axis.margin) + 0.5f;
        const float outputCentre = centre * scale - shift;
        c.first = floorIndex(double((centre - radius) * scale - shift) + 0.5);
        c.last = floorIndex(double((centre + radius) * scale - shift) - 0.5);
        c.last = std::min(c.last, c.first + width - 1);
        for (int32_t i = 0; i < rangeCount(c); ++i)
            w[i] = resizeKernel(axis.filter, (float(c.first + i) + 0.5f) - outputCentre, scale) * scale;
        trimTrailingZeros(c, w);
    }

    // Contributors start in non-decreasing order and span at most `width` outputs, so those that
    // reach output i begin at or after the first whose start is above i - width.
    int32_t start = 0;
    for (int32_t i = 0; i < out; ++i) {
        while (start < axis.contributorCount && axis.contributors[start].first <= i - width)
            ++start;
        float sum = 0.0f;
        for (int32_t n = start; n < axis.contributorCount && axis.contributors[n].first <= i; ++n)
            if (i <= axis.contributors[n].last)
                sum += weights(n)[i - axis.contributors[n].first];
        // Outputs that receive no weight are left alone, which avoids a division by zero.
        if (sum == 0.0f)
            continue;
        const float inverse = 1.0f / sum;
        for (int32_t n = start; n < axis.contributorCount && axis.contributors[n].first <= i; ++n)
            if (i <= axis.contributors[n].last)
                weights(n)[i - axis.contributors[n].first] *= inverse;
    }

    for (int32_t n = 0; n < axis.contributorCount; ++n) {
        ContributorRange& c = axis.contributors[n];
        // Drops the weights for output indices below 0; skip is not positive when first ≥ 0.
        dropLeading(c, weights(n), -c.first, width);
        c.last = std::min(c.last, out - 1);
    }
}

void buildTable(const ResizeAxis& axis, float scale, float shift, int32_t in, int32_t out)
{
    if (axis.upsample)
        buildUpsamplingTable(axis, scale, shift, in);
    else
        buildDownsamplingTable(axis, scale, shift, out);
}

bool validRequest(const ResizeContext& c)
{
    return c.inputWidth > 0 && c.inputHeight > 0 && c.outputWidth > 0 && c.outputHeight > 0 &&
           c.inputWidth <= kMaxSide && c.inputHeight <= kMaxSide && c.outputWidth <= kMaxSide &&
           c.outputHeight <= kMaxSide && c.channels >= 1 && c.channels <= 4 && validFilter(c.horizontalFilter) &&
           validFilter(c.verticalFilter);
}

size_t bytesPerSample(ResizeSampleType t)
{
    return t == ResizeSampleType::uint8 ? 1 : t == ResizeSampleType::uint16 ? 2 : 4;
}

} // namespace

// x is the distance between sample centres, in input pixels when upsampling and in output pixels
// when downsampling. The box filter ramps linearly over a band q wide: with q = 0.5 it is 1 up to
// t = 0.25, 0 from t = 0.75, and 0.5 at t = 0.5.
float resizeKernel(ResizeFilter filter, float x, float q)
{
    const float t = std::fabs(x);
    switch (filter) {
    case ResizeFilter::box:
        if (t <= 0.5f - q * 0.5f)
            return 1.0f;
        if (t >= 0.5f + q * 0.5f)
            return 0.0f;
        return (0.5f + q * 0.5f - t) / q;
    case ResizeFilter::triangle: return t <= 1.0f ? 1.0f - t : 0.0f;
    case ResizeFilter::cubicBSpline:
        if (t < 1.0f)
            return (4.0f + t * t * (3.0f * t - 6.0f)) / 6.0f;
        if (t < 2.0f)
            return (8.0f + t * (-12.0f + t * (6.0f - t))) / 6.0f;
        return 0.0f;
    case ResizeFilter::catmullRom:
        if (t < 1.0f)
            return 1.0f - t * t * (2.5f - 1.5f * t);
        if (t < 2.0f)
            return 2.0f - t * (4.0f + t * (0.5f * t - 2.5f));
        return 0.0f;
    case ResizeFilter::mitchell:
        if (t < 1.0f)
            return (16.0f + t * t * (21.0f * t - 36.0f)) / 18.0f;
        if (t < 2.0f)
            return (32.0f + t * (-60.0f + t * (36.0f - 7.0f * t))) / 18.0f;
        return 0.0f;
    case ResizeFilter::lanczos2: return lanczos(t, 2.0f);
    case ResizeFilter::lanczos2_5: return lanczos(t, 2.5f);
    case ResizeFilter::lanczos3: return lanczos(t, 3.0f);
    case ResizeFilter::lanczos4: return lanczos(t, 4.0f);
    // defaultRule is resolved in setUpAxis before any kernel call, so it only falls through to 0.
    case ResizeFilter::defaultRule: break;
    }
    return 0.0f;
}

float resizeSupport(ResizeFilter filter, float q)
{
    switch (filter) {
    case ResizeFilter::box: return 0.5f + q * 0.5f;
    case ResizeFilter::triangle: return 1.0f;
    case ResizeFilter::cubicBSpline:
    case ResizeFilter::catmullRom:
    case ResizeFilter::mitchell:
    case ResizeFilter::lanczos2: return 2.0f;
    case ResizeFilter::lanczos2_5:
    case ResizeFilter::lanczos3: return 3.0f;
    case ResizeFilter::lanczos4: return 4.0f;
    case ResizeFilter::defaultRule: break;
    }
    return 0.0f;
}

ResizeContext makeResizeContext(int32_t inputWidth, int32_t inputHeight, int32_t outputWidth, int32_t outputHeight,
                                int32_t channels, ResizeFilter filter)
{
    ResizeContext c;
    c.inputWidth = inputWidth;
    c.inputHeight = inputHeight;
    c.outputWidth = outputWidth;
    c.outputHeight = outputHeight;
    c.horizontalScale = float(outputWidth) / float(inputWidth);
    c.verticalScale = float(outputHeight) / float(inputHeight);
    c.channels = channels;
    c.horizontalFilter = c.verticalFilter = filter;
    return c;
}

// Sections are sized in 64 bits. Each section is capped at 32 bits before the size_t store, and
// the total check then rejects any need beyond 32 bits. Example: 4 channels and an output 100 wide
// give 16-byte pixels and 1600-byte rows, and the ring holds W + 1 such rows.
uint32_t computeResizeMemory(ResizeContext& c)
{
    if (!validRequest(c) ||
        !setUpAxis(c.horizontal, c.horizontalFilter, c.horizontalScale, c.inputWidth, c.outputWidth) ||
        !setUpAxis(c.vertical, c.verticalFilter, c.verticalScale, c.inputHeight, c.outputHeight))
        return 0;
    const uint64_t pixelBytes = uint64_t(c.channels) * sizeof(float);
    const uint64_t rowBytes = uint64_t(c.outputWidth) * pixelBytes;
    const ResizeAxis* axes[2] = {&c.horizontal, &c.vertical};
    uint64_t total = 0;
    for (int i = 0; i < 2; ++i) {
        const uint64_t contributors = uint64_t(axes[i]->contributorCount) * sizeof(ContributorRange);
        const uint64_t coefficients = uint64_t(axes[i]->contributorCount) * uint64_t(axes[i]->coefficientWidth) * 4u;
        total += contributors + coefficients;
        c.contributorBytes[i] = size_t(std::min<uint64_t>(contributors, UINT32_MAX));
        c.coefficientBytes[i] = size_t(std::min<uint64_t>(coefficients, UINT32_MAX));
    }
    const uint64_t decode = (uint64_t(c.inputWidth) + 2u * uint64_t(c.horizontal.margin)) * pixelBytes;
    const uint64_t entries = uint64_t(c.vertical.filterPixelWidth) + 1u;
    const uint64_t ring = entries * rowBytes;
    // A vertical pass that upsamples needs an encode row but no separate horizontal row; one that
    // downsamples needs the reverse.
    const uint64_t horizontalBuffer = c.vertical.upsample ? 0 : rowBytes;
    const uint64_t encode = c.vertical.upsample ? rowBytes : 0;
    total += decode + ring + horizontalBuffer + encode;
    if (total > UINT32_MAX)
        return 0;
    c.ringEntryCount = int32_t(entries);
    c.decodeBytes = size_t(decode);
    c.ringBytes = size_t(ring);
    c.horizontalBufferBytes = size_t(horizontalBuffer);
    c.encodeBytes = size_t(encode);
    return uint32_t(total);
}

int32_t resizeWithMemory(ResizeContext& c, const void* input, int32_t inputStride, void* output,
                         int32_t outputStride, int32_t alphaChannel, uint32_t flags, ResizeSampleType sampleType,
                         ResizeEdge horizontalEdge, ResizeEdge verticalEdge, ResizeColorSpace colorSpace,
                         void* scratch, size_t scratchSize)
{
    const auto validEdge = [](ResizeEdge e) { return int32_t(e) >= 1 && int32_t(e) <= 4; };
    const uint32_t need = computeResizeMemory(c);
    // The need is recomputed here, so the context's geometry and section sizes always match this
    // call's request.
    if (need == 0 || !scratch || scratchSize < need || reinterpret_cast<uintptr_t>(scratch) % 4 != 0 || !input ||
        !output || uint32_t(sampleType) > 3 || uint32_t(colorSpace) > 1 || !validEdge(horizontalEdge) ||
        !validEdge(verticalEdge) || alphaChannel >= c.channels || alphaChannel < -1)
        return 0;
    const int64_t sampleBytes = int64_t(bytesPerSample(sampleType));
    if (inputStride == 0)
        inputStride = int32_t(int64_t(c.inputWidth) * c.channels * sampleBytes);
    if (outputStride == 0)
        outputStride = int32_t(int64_t(c.outputWidth) * c.channels * sampleBytes);
    // With no alpha channel, both flags make every channel take the same path, with no premultiply
    // and no divide.
    if (alphaChannel < 0)
        flags |= resizeAlphaPremultiplied | resizeAlphaUsesColorSpace;

    // Clearing the whole block zeroes every coefficient slot beyond each contributor's range
    // before the tables are built.
    std::memset(scratch, 0, scratchSize);
    auto* cursor = static_cast<std::byte*>(scratch);
    const auto carve = [&cursor](size_t bytes) {
        std::byte* section = cursor;
        cursor += bytes;
        return section;
    };
    // Carving follows the order and sizes computeResizeMemory recorded. Every section is a
    // multiple of 4 bytes, so a 4-byte-aligned scratch keeps each float and int32 section aligned.
    c.horizontal.contributors = reinterpret_cast<ContributorRange*>(carve(c.contributorBytes[0]));
    c.horizontal.coefficients = reinterpret_cast<float*>(carve(c.coefficientBytes[0]));
    c.vertical.contributors = reinterpret_cast<ContributorRange*>(carve(c.contributorBytes[1]));
    c.vertical.coefficients = reinterpret_cast<float*>(carve(c.coefficientBytes[1]));

    ResampleRows rows;
    rows.decode = reinterpret_cast<float*>(carve(c.decodeBytes));
    if (c.vertical.upsample) {
        rows.ring = reinterpret_cast<float*>(carve(c.ringBytes));
        rows.encode = reinterpret_cast<float*>(carve(c.encodeBytes));
    } else {
        rows.horizontal = reinterpret_cast<float*>(carve(c.horizontalBufferBytes));
        rows.ring = reinterpret_cast<float*>(carve(c.ringBytes));
    }
    // The tables are built only after the carving above, since both builders write through the
    // axis pointers just set.
    buildTable(c.horizontal, c.horizontalScale, c.horizontalShift, c.inputWidth, c.outputWidth);
    buildTable(c.vertical, c.verticalScale, c.verticalShift, c.inputHeight, c.outputHeight);

    rows.context = &c;
    rows.input = static_cast<const std::byte*>(input);
    rows.output = static_cast<std::byte*>(output);
    rows.inputStride = inputStride;
    rows.outputStride = outputStride;
    rows.alphaChannel = alphaChannel;
    rows.flags = flags;
    rows.sampleType = sampleType;
    rows.horizontalEdge = horizontalEdge;
    rows.verticalEdge = verticalEdge;
    rows.colorSpace = colorSpace;
    rows.run();
    return 1;
}

} // namespace norix
