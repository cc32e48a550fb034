#pragma once
// Image types every drawing, compositing and decoding routine works on:
//   IntRect        half-open integer rectangle (element positions, invalid areas, clipping)
//   ImageView<P>   non-owning view of pixels of type P (see graphics/color.h)
//   OwnedImage<P>  one heap block of pixels with an optional border and row padding
//
// Threads: none of these locks. An OwnedImage is resized only by its owner while nobody draws into
// it; several threads may write disjoint rectangles of one image through separate views at once.
#include "core/errors.h"
#include "graphics/color.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace norix {

// minX/minY included, maxX/maxY excluded; empty when a min is not below its max.
struct IntRect {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;

    int32_t width() const { return maxX - minX; }
    int32_t height() const { return maxY - minY; }
    bool empty() const { return minX >= maxX || minY >= maxY; }
    bool contains(int32_t x, int32_t y) const { return x >= minX && x < maxX && y >= minY && y < maxY; }
    // The common part; may come out empty (then with max clamped to min).
    IntRect intersected(const IntRect& o) const
    {
        IntRect r{std::max(minX, o.minX), std::max(minY, o.minY), std::min(maxX, o.maxX), std::min(maxY, o.maxY)};
        r.maxX = std::max(r.maxX, r.minX);
        r.maxY = std::max(r.maxY, r.minY);
        return r;
    }
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// Pixel (x, y) lives at pixels + y * pitch bytes + x pixels. The pitch may be negative (bottom-up
// rows) and may exceed width * sizeof(P). A view never owns what it points at: it stays valid
// while its image keeps its block.
template <typename P>
struct ImageView {
    int32_t width = 0;
    int32_t height = 0;
    int64_t pitch = 0; // bytes from one row to the next
    P* pixels = nullptr;

    bool empty() const { return width <= 0 || height <= 0; }
    IntRect bounds() const { return {0, 0, width, height}; }

    P* row(int32_t y) const
    {
        using Byte = std::conditional_t<std::is_const_v<P>, const std::byte, std::byte>;
        return reinterpret_cast<P*>(reinterpret_cast<Byte*>(pixels) + y * pitch);
    }
    P& at(int32_t x, int32_t y) const { return row(y)[x]; }

    // The part of this view inside r, which the caller keeps within the view; the pitch stays.
    ImageView cropped(const IntRect& r) const
    {
        return {r.width(), r.height(), pitch, row(r.minY) + r.minX};
    }

    operator ImageView<const P>() const { return {width, height, pitch, pixels}; }
};

// Owns one block from the process heap (malloc/realloc/free), so a decoder's malloc'd pixels can
// be adopted as they are. Pixels are never cleared: every user writes what it later reads.
//
// Layout made by resize(w, h, border b, rowAlignment a, trailingSamples t), pixel size s:
//   1. rowBytes = (w + b + max(b, t)) * s: left border, the image, then room for both the right
//      border and the t pixels that row kernels may read past the last pixel;
//   2. pitch = rowBytes rounded up to a multiple of a;
//   3. block = pitch * (h + 2b) + (a - 1) bytes, so that
//   4. pixels = block + b * pitch + b * s, rounded up to a multiple of a, still leaves every row whole.
// Reads are then valid for x in [-b, w - 1 + max(b, t)] and y in [-b, h - 1 + b].
template <typename P>
class OwnedImage {
public:
    using Pixel = P;

    OwnedImage() = default;
    ~OwnedImage() { release(); }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    OwnedImage(OwnedImage&& other) noexcept { swap(other); }
    OwnedImage& operator=(OwnedImage&& other) noexcept
    {
        if (this != &other) {
            release();
            swap(other);
        }
        return *this;
    }

    // Lays the image out as above. A block of the same byte size is kept as it is; otherwise it is
    // reallocated (old bytes are then in no defined arrangement). Negative sides count as 0.
    // rowAlignment is 1 or a power of two. Raises OutOfMemoryError when the block can't be had.
    void resize(int32_t w, int32_t h, int32_t border = 0, int32_t rowAlignment = 1, int32_t trailingSamples = 0)
    {
        w = std::max(w, 0);
        h = std::max(h, 0);
        border = std::max(border, 0);
        trailingSamples = std::max(trailingSamples, 0);
        const int64_t align = std::max<int64_t>(rowAlignment, 1);
        const int64_t s = sizeof(P);
        const int64_t rowBytes = (int64_t(w) + border + std::max(border, trailingSamples)) * s;
        const int64_t pitch = (rowBytes + align - 1) / align * align;
        const int64_t rows = int64_t(h) + 2 * int64_t(border);
        if (pitch > INT32_MAX || (rows && pitch > (INT64_MAX - align) / rows))
            raiseOutOfMemory();
        const int64_t bytes = pitch * rows != 0 ? pitch * rows + align - 1 : 0;
        if (uint64_t(bytes) > SIZE_MAX / 2)
            raiseOutOfMemory();
        reallocate(size_t(bytes));

        width_ = w;
        height_ = h;
        pitch_ = int32_t(pitch);
        border_ = border;
        trailingSamples_ = trailingSamples;
        if (!buffer_) {
            pixels_ = nullptr;
            return;
        }
        const uintptr_t first = reinterpret_cast<uintptr_t>(buffer_) + uintptr_t(border * pitch + border * s);
        pixels_ = reinterpret_cast<P*>((first + uintptr_t(align - 1)) / uintptr_t(align) * uintptr_t(align));
    }

    // Takes ownership of a malloc'd block of w x h tightly packed pixels (a decoder's result);
    // frees the previous block.
    void adopt(void* block, int32_t w, int32_t h)
    {
        release();
        buffer_ = block;
        bufferBytes_ = block ? size_t(w) * size_t(h) * sizeof(P) : 0;
        pixels_ = static_cast<P*>(block);
        width_ = block ? w : 0;
        height_ = block ? h : 0;
        pitch_ = int32_t(width_ * sizeof(P));
    }

    // Frees the block; the image is empty (0 x 0) afterwards.
    void release()
    {
        std::free(buffer_);
        buffer_ = nullptr;
        bufferBytes_ = 0;
        pixels_ = nullptr;
        width_ = height_ = pitch_ = border_ = trailingSamples_ = 0;
    }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t pitch() const { return pitch_; }
    int32_t border() const { return border_; }
    int32_t trailingSamples() const { return trailingSamples_; }
    bool empty() const { return !pixels_ || width_ <= 0 || height_ <= 0; }
    P* pixels() { return pixels_; }
    const P* pixels() const { return pixels_; }
    const void* buffer() const { return buffer_; }
    size_t bufferBytes() const { return bufferBytes_; }

    P* row(int32_t y) { return view().row(y); }
    const P* row(int32_t y) const { return view().row(y); }
    P& at(int32_t x, int32_t y) { return row(y)[x]; }
    const P& at(int32_t x, int32_t y) const { return row(y)[x]; }

    ImageView<P> view() { return {width_, height_, pitch_, pixels_}; }
    ImageView<const P> view() const { return {width_, height_, pitch_, pixels_}; }

    void swap(OwnedImage& o) noexcept
    {
        std::swap(width_, o.width_);
        std::swap(height_, o.height_);
        std::swap(pixels_, o.pixels_);
        std::swap(pitch_, o.pitch_);
        std::swap(buffer_, o.buffer_);
        std::swap(border_, o.border_);
        std::swap(trailingSamples_, o.trailingSamples_);
        std::swap(bufferBytes_, o.bufferBytes_);
    }

private:
    void reallocate(size_t bytes)
    {
        if (bytes == bufferBytes_ && (buffer_ || !bytes))
            return;
        if (!bytes) {
            std::free(buffer_);
            buffer_ = nullptr;
        } else {
            buffer_ = checkedRealloc(buffer_, bytes);
        }
        bufferBytes_ = bytes;
    }

    int32_t width_ = 0;
    int32_t height_ = 0;
    P* pixels_ = nullptr;
    int32_t pitch_ = 0;
    void* buffer_ = nullptr;
    int32_t border_ = 0;
    int32_t trailingSamples_ = 0;
    size_t bufferBytes_ = 0;
};

// Sets every pixel of the view to value.
template <typename P>
void fillView(const ImageView<P>& view, P value)
{
    for (int32_t y = 0; y < view.height; ++y)
        std::fill_n(view.row(y), view.width, value);
}

// Copies the pixels of r (inside both views) from one view to the same place in the other.
template <typename P>
void copyPixels(const ImageView<const P>& from, const ImageView<P>& to, const IntRect& r)
{
    if (r.empty())
        return;
    for (int32_t y = r.minY; y < r.maxY; ++y)
        std::copy_n(from.row(y) + r.minX, r.width(), to.row(y) + r.minX);
}

using ImageRGBA8 = OwnedImage<ColorRGBA8>;
using ImageL8 = OwnedImage<ColorL8>;
using ImageL16 = OwnedImage<ColorL16>;
using ImageRGB32F = OwnedImage<ColorRGB32F>;
using ImageRGBA32F = OwnedImage<ColorRGBA32F>;
using ImageL32F = OwnedImage<ColorL32F>;

} // namespace norix
