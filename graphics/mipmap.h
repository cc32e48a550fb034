#pragma once
// Mipmap: a chain of images of one pixel type, level 0 at full size and level i of
// (w >> i) x (h >> i), that the lighting passes sample for blurred material maps and skyboxes.
//
// Level filters (destination pixel (x, y) of level i from the source level i - 1, W x H):
//   box              per channel (s00 + s10 + s01 + s11 + 2) >> 2 over the 2 x 2 pixels at (2x, 2y)
//   cubic            4 x 4 taps at rows/columns 2y-1 .. 2y+2 (clamped to the source), weights
//                    1, 3, 3, 1 per axis: (sum + 32) >> 6
//   alphaWeightedBox colour = trunc(sum(a * c) / sum(a) + 0.5), alpha = (sum(a) + 2) >> 2;
//                    all zero when every alpha is 0
//   premultipliedBox every channel, alpha too, (sum(a * c) + 512) >> 10: colour weighted by the
//                    alpha (emission) and alpha becoming the mean squared alpha / 256
// ColorL16 mipmaps offer box and cubic only. The box and premultiplied box filters run two RGBA8
// or four L16 destination pixels per SSE2 step and the cubic one sums separably (RGBA8 in 16-bit
// SSE2 lanes); the plain versions stay in `mipmap_reference` as references.
//
// Threads: [UI thread]; nothing locks. Generators write only the destination rectangle, clipped
// to the destination level, and read only inside the source level.
#include "core/grow_array.h"
#include "graphics/image.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace norix {

enum class MipmapQuality : int32_t { box = 0, cubic = 1, alphaWeightedBox = 2, premultipliedBox = 3 };

using ImageViewRGBA8 = ImageView<ColorRGBA8>;
using ImageViewL16 = ImageView<ColorL16>;

// Each computes the pixels of dst inside rect (dst coordinates, half-open) from src, its level
// above. The rectangle is clipped to dst and to half of src, so mismatched levels stay safe.
void downsampleBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst);
void downsampleCubicRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst);
void downsampleAlphaBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst);
void downsamplePremultipliedBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src,
                                     const ImageViewRGBA8& dst);
void downsampleBoxL16(const IntRect& rect, const ImageView<const ColorL16>& src, const ImageViewL16& dst);
void downsampleCubicL16(const IntRect& rect, const ImageView<const ColorL16>& src, const ImageViewL16& dst);

// Plain references of the optimised filters (vector box, separable cubic): same results, kept
// for the tests and benchmarks.
namespace mipmap_reference {
void downsampleBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst);
void downsampleBoxL16(const IntRect& rect, const ImageView<const ColorL16>& src, const ImageViewL16& dst);
void downsampleCubicRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst);
void downsampleCubicL16(const IntRect& rect, const ImageView<const ColorL16>& src, const ImageViewL16& dst);
void downsamplePremultipliedBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src,
                                     const ImageViewRGBA8& dst);
} // namespace mipmap_reference

// The rectangle of the next level whose pixels depend on rect of a source level of
// sourceWidth x sourceHeight, for the filter that is about to run (the cubic taps reach one
// source pixel further on each side). A whole level maps to the whole next level.
IntRect halveDirtyRect(const IntRect& rect, MipmapQuality quality, int32_t sourceWidth, int32_t sourceHeight);

template <typename P>
class Mipmap {
public:
    Mipmap() = default;
    ~Mipmap() { releaseFrom(0); }
    Mipmap(const Mipmap&) = delete;
    Mipmap& operator=(const Mipmap&) = delete;

    // Sizes the chain for a width x height level 0 and up to extraLevels further levels:
    // count = min(extraLevels + 1, 1 + floor(log2(min(width, height)))), 0 for a side <= 0 or a
    // negative request. Level k becomes (width >> k) x (height >> k) with the plain layout; level
    // objects and blocks are reused, so a repeated call allocates nothing. Levels beyond the new
    // count are destroyed, so no level is ever larger than half of the level above it.
    // Raises OutOfMemoryError (the mipmap then keeps consistent, possibly fewer, levels).
    void allocateLevels(int32_t extraLevels, int32_t width, int32_t height)
    {
        const size_t count = levelCountFor(extraLevels, width, height);
        const size_t old = levels_.size();
        if (count < old)
            releaseFrom(count);
        if (count > old) {
            levels_.resize(count);
            for (size_t k = old; k < count; ++k) {
                levels_[k] = new (std::nothrow) OwnedImage<P>();
                if (!levels_[k]) {
                    levels_.resize(k);
                    raiseOutOfMemory();
                }
            }
        }
        for (size_t k = 0; k < count; ++k) {
            try {
                levels_[k]->resize(width >> k, height >> k);
            } catch (...) {
                releaseFrom(k); // the levels below would no longer match this one
                throw;
            }
        }
    }

    // Computes level `level` inside rect from the level above. RGBA8 takes every quality, L16
    // box and cubic; other requests cannot occur and stop the process.
    void generateLevel(const IntRect& rect, MipmapQuality quality, int32_t level)
    {
        if (level < 1 || size_t(level) >= levels_.size())
            std::abort();
        const auto src = std::as_const(*levels_[size_t(level) - 1]).view();
        const auto dst = levels_[size_t(level)]->view();
        if constexpr (std::is_same_v<P, ColorRGBA8>) {
            switch (quality) {
            case MipmapQuality::box: return downsampleBoxRGBA8(rect, src, dst);
            case MipmapQuality::cubic: return downsampleCubicRGBA8(rect, src, dst);
            case MipmapQuality::alphaWeightedBox: return downsampleAlphaBoxRGBA8(rect, src, dst);
            case MipmapQuality::premultipliedBox: return downsamplePremultipliedBoxRGBA8(rect, src, dst);
            }
        } else {
            switch (quality) {
            case MipmapQuality::box: return downsampleBoxL16(rect, src, dst);
            case MipmapQuality::cubic: return downsampleCubicL16(rect, src, dst);
            default: break;
            }
        }
        std::abort();
    }

    size_t levelCount() const { return levels_.size(); }
    OwnedImage<P>& level(size_t i) { return *levels_[i]; }
    const OwnedImage<P>& level(size_t i) const { return *levels_[i]; }
    // Capacity of the level list (grows to twice the count when exceeded).
    size_t levelCapacity() const { return levels_.capacity(); }

    static size_t levelCountFor(int32_t extraLevels, int32_t width, int32_t height)
    {
        if (extraLevels < 0 || width <= 0 || height <= 0)
            return 0;
        size_t count = 0;
        while (int64_t(count) <= extraLevels && count < 31 && (width >> count) != 0 && (height >> count) != 0)
            ++count;
        return count;
    }

private:
    void releaseFrom(size_t count)
    {
        for (size_t k = count; k < levels_.size(); ++k)
            delete levels_[k];
        levels_.resize(count);
    }

    GrowArray<OwnedImage<P>*> levels_;
};

} // namespace norix
