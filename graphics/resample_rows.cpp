/*
 * Turns input rows into the rows of a resized image. Each input row is mapped through the edge
 * rule, decoded to linear floats, multiplied by alpha unless flagged as premultiplied, and
 * filtered horizontally using the context's contributor ranges and coefficients. run() picks one
 * of two vertical loops. When upsampling, it keeps a ring of filtered input rows and sums each
 * output row from them. When downsampling, it adds each filtered input row into ring entries that
 * stand for output rows. Both loops share ringBegin, ringFirst and ringLast, which run() resets,
 * and both finish rows through encodeRow.
 */
#include "graphics/resample_rows.h"

#include "graphics/srgb.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace norix {

namespace {

// Added to integer alphas before premultiplying, so fully transparent pixels keep their colour
// through the divide on the way out.
constexpr float kAlphaBias = 8.271806e-25f; // 2^-80

// Maps an 8-bit code to [0, 1], so linear 8-bit decoding is one look-up like the sRGB table; for
// example, 51 gives 0.2.
constexpr std::array<float, 256> kLinear8 = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = float(i) / 255.0f;
    return t;
}();

// Where position p of an axis of `size` reads from.
int32_t edgeIndex(ResizeEdge edge, int32_t p, int32_t size)
{
    // In-range positions map to themselves; only positions in the margins go through the edge
    // rule.
    if (p >= 0 && p < size)
        return p;
    switch (edge) {
    // For size 5, p = -3 reads 0 and p = 7 reads 4.
    case ResizeEdge::clamp: return p < 0 ? 0 : size - 1;
    // Mirrors about the edge without repeating the edge sample: for size 5, p = -2 reads 2 and p =
    // 6 reads 10 - 6 - 1 = 3; positions past one full mirror fall back to the end sample.
    case ResizeEdge::reflect:
        if (p < 0)
            return -p < size ? -p : size - 1;
        return p < 2 * size ? 2 * size - p - 1 : 0;
    // The % of a negative number is negative in C++, so negatives are folded by hand: for size 5,
    // p = -2 gives r = 2 and reads 3, and p = -5 gives r = 0 and reads 0.
    case ResizeEdge::wrap: {
        if (p >= 0)
            return p % size;
        const int32_t r = (-p) % size;
        return r ? size - r : 0;
    }
    // Callers fill zero-edge positions themselves (decodeRow zero-fills those rows and pixels), so
    // the 0 returned here is only a placeholder index.
    case ResizeEdge::zero: break;
    }
    return 0;
}

// Through memcpy, the read needs no alignment and breaks no aliasing rules, since rows are byte
// pointers with arbitrary strides.
template <typename T>
T loadSample(const std::byte* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void storeSample(std::byte* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

float decodeSample(ResizeSampleType type, const std::byte* p, bool srgb)
{
    switch (type) {
    case ResizeSampleType::uint8: {
        const uint8_t v = loadSample<uint8_t>(p);
        return srgb ? srgbDecodeTable8[v] : kLinear8[v];
    }
    case ResizeSampleType::uint16: {
        const float v = float(loadSample<uint16_t>(p)) / 65535.0f;
        return srgb ? srgbDecode(v) : v;
    }
    case ResizeSampleType::uint32: {
        // A float cannot hold every 32-bit value exactly, so the divide is done in double and only
        // the result is rounded to float.
        const float v = float(double(loadSample<uint32_t>(p)) / 4294967295.0);
        return srgb ? srgbDecode(v) : v;
    }
    case ResizeSampleType::float32: {
        const float v = loadSample<float>(p);
        return srgb ? srgbDecode(v) : v;
    }
    }
    // Only reached for a value outside the enum.
    return 0.0f;
}

float limitUnit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN gives 0
}

// Integer outputs are clamped to [0, 1] and rounded to nearest with +0.5, for example 0.5 × 255 +
// 0.5 = 128 for 8 bits; float32 output is stored without clamping.
void encodeSample(ResizeSampleType type, std::byte* p, float v, bool srgb)
{
    switch (type) {
    case ResizeSampleType::uint8:
        storeSample(p, srgb ? srgbEncode8(v) : uint8_t(limitUnit(v) * 255.0f + 0.5f));
        return;
    case ResizeSampleType::uint16: {
        const float u = limitUnit(v);
        // The sRGB-encoded value is clamped again before scaling, so it cannot fall outside [0, 1]
        // and wrap the integer.
        storeSample(p, uint16_t((srgb ? limitUnit(srgbEncode(u)) : u) * 65535.0f + 0.5f));
        return;
    }
    case ResizeSampleType::uint32: {
        const float u = limitUnit(v);
        storeSample(p, uint32_t(double(srgb ? limitUnit(srgbEncode(u)) : u) * 4294967295.0 + 0.5));
        return;
    }
    case ResizeSampleType::float32: storeSample(p, srgb ? srgbEncode(v) : v); return;
    }
}

// Gather form: each output pixel x sums the decoded pixels c.first..c.last with its weights, and k
// + margin shifts the index so that k = -margin reads the first margin pixel.
template <int C>
void horizontalUpsample(const ResizeAxis& axis, const float* decoded, int32_t margin, float* out)
{
    for (int32_t x = 0; x < axis.contributorCount; ++x) {
        const ContributorRange c = axis.contributors[x];
        const float* w = axis.coefficients + size_t(x) * size_t(axis.coefficientWidth);
        float sum[C] = {};
        for (int32_t k = c.first; k <= c.last; ++k) {
            const float weight = w[k - c.first];
            const float* p = decoded + size_t(k + margin) * C;
            for (int ch = 0; ch < C; ++ch)
                sum[ch] += weight * p[ch];
        }
        for (int ch = 0; ch < C; ++ch)
            out[size_t(x) * C + size_t(ch)] = sum[ch];
    }
}

// Scatter form: each decoded pixel adds its weighted value into outputs c.first..c.last, so `out`
// must be zeroed beforehand; runDownsampling fills `horizontal` with zeros and takeRingEntry
// zeroes ring entries.
template <int C>
void horizontalDownsample(const ResizeAxis& axis, const float* decoded, float* out)
{
    for (int32_t x = 0; x < axis.contributorCount; ++x) {
        const ContributorRange c = axis.contributors[x];
        const float* w = axis.coefficients + size_t(x) * size_t(axis.coefficientWidth);
        // Locals, so that the stores into `out` (which might alias as far as the compiler knows)
        // don't force the pixel to be reloaded for every output.
        float pixel[C];
        for (int ch = 0; ch < C; ++ch)
            pixel[ch] = decoded[size_t(x) * C + size_t(ch)];
        for (int32_t k = c.first; k <= c.last; ++k) {
            const float weight = w[k - c.first];
            float* o = out + size_t(k) * C;
            for (int ch = 0; ch < C; ++ch)
                o[ch] += weight * pixel[ch];
        }
    }
}

template <int C>
void horizontalPassFor(const ResizeContext& c, const float* decoded, float* out)
{
    if (c.horizontal.upsample)
        horizontalUpsample<C>(c.horizontal, decoded, c.horizontal.margin, out);
    else
        horizontalDownsample<C>(c.horizontal, decoded, out);
}

// Accumulates one weighted row into another; both the vertical gather and the vertical scatter are
// built from it.
void addScaled(float* to, const float* from, float weight, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        to[i] += weight * from[i];
}

} // namespace

size_t ResampleRows::rowFloats() const
{
    return size_t(context->outputWidth) * size_t(context->channels);
}

// The ring is emptied first, because a previous run may have left entries behind and both loops
// test ringBegin < 0 to start it.
void ResampleRows::run()
{
    ringBegin = -1;
    ringFirst = ringLast = 0;
    if (context->vertical.upsample)
        runUpsampling();
    else
        runDownsampling();
}

// 1. Drop ring rows above the contributor's first row; 2. load (decode + horizontal pass) the
// rows it still lacks; 3. sum its rows with their weights into the encode buffer and encode.
void ResampleRows::runUpsampling()
{
    const ResizeAxis& v = context->vertical;
    for (int32_t y = 0; y < context->outputHeight; ++y) {
        const ContributorRange c = v.contributors[y];
        const float* w = v.coefficients + size_t(y) * size_t(v.coefficientWidth);
        // Rows above this output row's first contributor are no longer needed by it.
        while (ringBegin >= 0 && c.first > ringFirst)
            dropRingFirst();
        const auto load = [this](int32_t k) {
            decodeRow(k);
            horizontalPass(takeRingEntry(k));
        };
        // An empty ring is started at the first contributor; the while loop then appends rows one
        // at a time, so ring rows stay consecutive.
        if (ringBegin < 0)
            load(c.first);
        while (c.last > ringLast)
            load(ringLast + 1);
        std::fill(encode, encode + rowFloats(), 0.0f);
        // The weight index stays k - c.first even when the sum starts at ringFirst.
        for (int32_t k = std::max(c.first, ringFirst); k <= c.last; ++k)
            addScaled(encode, ringEntry(k), w[k - c.first], rowFloats());
        encodeRow(encode, y);
    }
}

// Each input row (margins included) is decoded and filtered once, then added with its weights
// into the ring rows of the output rows it reaches; rows leave the ring, encoded, once no later
// input row can reach them.
void ResampleRows::runDownsampling()
{
    const ResizeAxis& v = context->vertical;
    const int32_t outHeight = context->outputHeight;
    // Contributors are indexed from 0, so the input row y = -margin uses contributors[0].
    for (int32_t y = -v.margin; y < context->inputHeight + v.margin; ++y) {
        const ContributorRange c = v.contributors[y + v.margin];
        // Skips input rows whose range is empty or lies wholly above or below the output.
        if (c.last < c.first || c.last < 0 || c.first >= outHeight)
            continue;
        const float* w = v.coefficients + size_t(y + v.margin) * size_t(v.coefficientWidth);
        // Ring rows above c.first are encoded and released before this row adds into the ring.
        flushRingTo(c.first);
        decodeRow(y);
        std::fill(horizontal, horizontal + rowFloats(), 0.0f);
        horizontalPass(horizontal);
        if (ringBegin < 0)
            takeRingEntry(c.first);
        while (c.last > ringLast)
            takeRingEntry(ringLast + 1);
        for (int32_t k = std::max(c.first, ringFirst); k <= c.last; ++k)
            addScaled(ringEntry(k), horizontal, w[k - c.first], rowFloats());
    }
    // Encodes every output row still in the ring.
    flushRingTo(outHeight);
}

// Input row y (edge-mapped) to linear floats, margins included: sRGB or linear decode (alpha
// linear unless it uses the colour space), then premultiplied by alpha unless already so.
void ResampleRows::decodeRow(int32_t y)
{
    const ResizeContext& c = *context;
    const int32_t channels = c.channels, margin = c.horizontal.margin, width = c.inputWidth;
    const size_t count = size_t(width + 2 * margin) * size_t(channels);
    // With the zero edge, rows above or below the image decode as all zeros, including alpha.
    if (verticalEdge == ResizeEdge::zero && (y < 0 || y >= c.inputHeight)) {
        std::fill(decode, decode + count, 0.0f);
        return;
    }
    // The row offset is formed in 64 bits, so a large row index times the stride does not overflow
    // 32 bits.
    const std::byte* row = input + int64_t(edgeIndex(verticalEdge, y, c.inputHeight)) * inputStride;
    // float32 and uint32 both take 4 bytes.
    const size_t sampleBytes = sampleType == ResizeSampleType::uint8 ? 1 : sampleType == ResizeSampleType::uint16 ? 2 : 4;
    const bool srgb = colorSpace == ResizeColorSpace::srgb;
    const bool alphaInColorSpace = (flags & resizeAlphaUsesColorSpace) != 0;
    const bool premultiply = (flags & resizeAlphaPremultiplied) == 0;
    // float32 input gets no bias.
    const float bias = sampleType == ResizeSampleType::float32 ? 0.0f : kAlphaBias;
    const float* colourTable = srgb ? srgbDecodeTable8 : kLinear8.data();
    // Alpha uses the linear table unless the flag says it is sRGB-encoded too.
    const float* alphaTable = srgb && alphaInColorSpace ? srgbDecodeTable8 : kLinear8.data();
    for (int32_t x = -margin; x < width + margin; ++x) {
        float* d = decode + size_t(x + margin) * size_t(channels);
        if (horizontalEdge == ResizeEdge::zero && (x < 0 || x >= width)) {
            std::fill(d, d + channels, 0.0f);
            continue;
        }
        const std::byte* p = row + size_t(edgeIndex(horizontalEdge, x, width)) * size_t(channels) * sampleBytes;
        if (sampleType == ResizeSampleType::uint8) { // the GUI's case: straight table look-ups
            for (int32_t ch = 0; ch < channels; ++ch)
                d[ch] = (ch == alphaChannel ? alphaTable : colourTable)[uint8_t(p[ch])];
        } else {
            for (int32_t ch = 0; ch < channels; ++ch)
                d[ch] = decodeSample(sampleType, p + size_t(ch) * sampleBytes,
                                     srgb && (ch != alphaChannel || alphaInColorSpace));
        }
        // For alpha 0.5 and colour 0.8, the stored colour is 0.4 (plus the bias term), and the
        // biased alpha replaces the stored alpha.
        if (premultiply) {
            const float alpha = d[alphaChannel] + bias;
            d[alphaChannel] = alpha;
            for (int32_t ch = 0; ch < channels; ++ch)
                if (ch != alphaChannel)
                    d[ch] *= alpha;
        }
    }
}

// Channel counts other than 1 to 4 leave `out` untouched; validRequest in the resizer rejects them
// earlier.
void ResampleRows::horizontalPass(float* out)
{
    switch (context->channels) {
    case 1: horizontalPassFor<1>(*context, decode, out); break;
    case 2: horizontalPassFor<2>(*context, decode, out); break;
    case 3: horizontalPassFor<3>(*context, decode, out); break;
    case 4: horizontalPassFor<4>(*context, decode, out); break;
    default: break;
    }
}

// Divides by alpha (unless premultiplied output is wanted) and converts to the sample type;
// the decode bias is left in.
void ResampleRows::encodeRow(float* row, int32_t y)
{
    const int32_t channels = context->channels;
    const size_t sampleBytes = sampleType == ResizeSampleType::uint8 ? 1 : sampleType == ResizeSampleType::uint16 ? 2 : 4;
    const bool srgb = colorSpace == ResizeColorSpace::srgb;
    const bool alphaInColorSpace = (flags & resizeAlphaUsesColorSpace) != 0;
    const bool unpremultiply = (flags & resizeAlphaPremultiplied) == 0;
    std::byte* out = output + int64_t(y) * outputStride;
    for (int32_t x = 0; x < context->outputWidth; ++x) {
        float* p = row + size_t(x) * size_t(channels);
        if (unpremultiply) {
            const float alpha = p[alphaChannel];
            // A zero alpha gives inverse 0, so those colour channels encode as 0.
            const float inverse = alpha != 0.0f ? 1.0f / alpha : 0.0f;
            for (int32_t ch = 0; ch < channels; ++ch)
                if (ch != alphaChannel)
                    p[ch] *= inverse;
        }
        std::byte* o = out + size_t(x) * size_t(channels) * sampleBytes;
        for (int32_t ch = 0; ch < channels; ++ch)
            encodeSample(sampleType, o + size_t(ch) * sampleBytes, p[ch],
                         srgb && (ch != alphaChannel || alphaInColorSpace));
    }
}

// For example, with ringBegin 3, ringFirst 10, k 12 and 4 entries, (3 + 2) % 4 = 1 gives entry 1.
float* ResampleRows::ringEntry(int32_t k)
{
    const int32_t index = (ringBegin + (k - ringFirst)) % context->ringEntryCount;
    return ring + size_t(index) * rowFloats();
}

// The first take anchors the ring at k in entry 0; later takes must use ringLast + 1. The entry is
// zeroed because both vertical loops add into it.
float* ResampleRows::takeRingEntry(int32_t k)
{
    if (ringBegin < 0) {
        ringBegin = 0;
        ringFirst = k;
    }
    ringLast = k;
    float* entry = ringEntry(k);
    std::fill(entry, entry + rowFloats(), 0.0f);
    return entry;
}

// Dropping the only row empties the ring (ringBegin -1); otherwise the window slides forward by
// one row and one entry.
void ResampleRows::dropRingFirst()
{
    if (ringFirst == ringLast) {
        ringBegin = -1;
        ringFirst = ringLast = 0;
        return;
    }
    ++ringFirst;
    ringBegin = (ringBegin + 1) % context->ringEntryCount;
}

// Rows outside 0..outputHeight - 1 leave the ring without being encoded.
void ResampleRows::flushRingTo(int32_t row)
{
    while (ringBegin >= 0 && row > ringFirst) {
        if (ringFirst >= 0 && ringFirst < context->outputHeight)
            encodeRow(ring + size_t(ringBegin) * rowFloats(), ringFirst);
        dropRingFirst();
    }
}

} // namespace norix
