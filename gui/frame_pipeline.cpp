// The frame pipeline of GUIGraphics: from the invalid areas the elements posted to pixels in the
// window buffer (see gui/gui_graphics.h for the steps).
#include "core/error_log.h"
#include "core/stable_block_sort.h"
#include "core/z_order.h"
#include "gui/gui_graphics.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>
#include <exception>
#include <utility>

namespace norix {

static_assert(std::endian::native == std::endian::little, "pixel conversion works on little-endian words");

struct GUIGraphics::DrawTargets {
    bool pbr = false;
    ImageView<ColorRGBA8> diffuse, material, raw;
    ImageView<ColorL16> depth;
};

namespace {

// Replaces list by its disjoint cover, through scratch.
void makeDisjoint(RectList& list, RectList& scratch)
{
    scratch.clear();
    removeOverlaps(scratch, list);
    list.swap(scratch);
}

IntRect grownAndClamped(const IntRect& r, int32_t margin, int32_t width, int32_t height)
{
    return {std::clamp(r.minX - margin, 0, width), std::clamp(r.minY - margin, 0, height),
            std::clamp(r.maxX + margin, 0, width), std::clamp(r.maxY + margin, 0, height)};
}

void appendVisible(UIElement& element, GrowArray<UIElement*>& raw, GrowArray<UIElement*>& pbr)
{
    if (!element.visibleInTree())
        return;
    const uint32_t f = element.flags();
    if (f & ElementFlags::rawLayer)
        raw.push(&element);
    if (f & ElementFlags::pbrLayer)
        pbr.push(&element);
    for (UIElement* child : element.children())
        appendVisible(*child, raw, pbr);
}

// Where the element's draw list ends its current batch: the first element from start on whose
// rectangle meets one already in the batch.
size_t batchEnd(const GrowArray<UIElement*>& list, size_t start)
{
    size_t end = start + 1;
    for (; end < list.size(); ++end) {
        const IntRect candidate = list[end]->position();
        bool meets = false;
        for (size_t i = start; i < end && !meets; ++i)
            meets = !candidate.intersected(list[i]->position()).empty();
        if (meets)
            break;
    }
    return end;
}

// Byte order conversion of RGBA pixels (little-endian words 0xAABBGGRR) in place, four pixels per
// SSE2 step and the same word arithmetic for the rest of a row.
// Each takes the masks 0xFF, 0xFF00 and 0xFF000000 as words of its own kind.
struct ToBgra {
    template <typename Word>
    Word operator()(Word p, Word red, Word green, Word opaque) const
    {
        return opaque | (p & green) | ((p & red) << 16) | ((p >> 16) & red);
    }
};
struct ToArgb {
    template <typename Word>
    Word operator()(Word p, Word red, Word, Word) const
    {
        return red | (p << 8);
    }
};
struct ToRgba {
    template <typename Word>
    Word operator()(Word p, Word, Word, Word opaque) const
    {
        return p | opaque;
    }
};

// Word operators over four 32-bit lanes.
struct Lanes {
    __m128i v;
    friend Lanes operator&(Lanes a, Lanes b) { return {_mm_and_si128(a.v, b.v)}; }
    friend Lanes operator|(Lanes a, Lanes b) { return {_mm_or_si128(a.v, b.v)}; }
    Lanes operator<<(int n) const { return {_mm_slli_epi32(v, n)}; }
    Lanes operator>>(int n) const { return {_mm_srli_epi32(v, n)}; }
    explicit Lanes(uint32_t w) : v(_mm_set1_epi32(int32_t(w))) {}
    Lanes(__m128i x) : v(x) {}
};

// Copies the pixels of r (frame coordinates) into the window buffer at r moved by (dx, dy),
// converting them on the way.
template <typename Convert>
void convertInto(const ImageView<const ColorRGBA8>& frame, const IntRect& r, const WindowBufferView& window,
                 int32_t dx, int32_t dy)
{
    const Lanes red4(0xFFu), green4(0xFF00u), opaque4(0xFF000000u);
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(frame.row(y));
        uint32_t* out = window.row(y + dy) + dx;
        int32_t x = r.minX;
        for (; x + 4 <= r.maxX; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Convert{}(Lanes(p), red4, green4, opaque4).v);
        }
        for (; x < r.maxX; ++x)
            out[x] = Convert{}(in[x], 0xFFu, 0xFF00u, 0xFF000000u);
    }
}

int64_t pixelCount(const RectList& areas)
{
    int64_t count = 0;
    for (const IntRect& r : areas)
        count += int64_t(r.width()) * int64_t(r.height());
    return count;
}

bool knownFormat(WindowPixelFormat format)
{
    return format == WindowPixelFormat::bgra || format == WindowPixelFormat::argb || format == WindowPixelFormat::rgba;
}

} // namespace

void GUIGraphics::collectDirtyRegions()
{
    uiContext_->rawAreas.drainInto(rawDirty_);
    uiContext_->pbrAreas.drainInto(pbrDirty_);
    computeUpdateAreas();
}

void GUIGraphics::computeUpdateAreas()
{
    const int32_t w = userWidth_, h = userHeight_;
    const IntRect user{0, 0, w, h};
    for (IntRect& r : rawDirty_)
        r = r.intersected(user);
    for (IntRect& r : pbrDirty_)
        r = r.intersected(user);
    makeDisjoint(rawDirty_, scratchAreas_);
    makeDisjoint(pbrDirty_, scratchAreas_);

    grownPbrAreas_.clear();
    for (const IntRect& r : pbrDirty_)
        grownPbrAreas_.push(grownAndClamped(r, redrawMargin_, w, h));
    litAreas_.clear();
    removeOverlaps(litAreas_, grownPbrAreas_);

    updateCandidates_.clear();
    for (const IntRect& r : grownPbrAreas_)
        updateCandidates_.push(r);
    for (const IntRect& r : rawDirty_)
        updateCandidates_.push(r);
    updateAreas_.clear();
    removeOverlaps(updateAreas_, updateCandidates_);

    windowCandidates_.clear();
    for (const IntRect& r : updateCandidates_) {
        const IntRect moved = translatedRect(r, userArea_.minX, userArea_.minY);
        windowCandidates_.push(moved.empty() ? moved : moved.intersected(userArea_));
    }
    if (wholeWindowPending_)
        clearPending_ = true;
    windowAreas_.clear();
    removeOverlaps(windowAreas_, windowCandidates_);
}

void GUIGraphics::renderFrame(WindowPixelFormat format)
{
    gatherDrawLists();
    renderPBRElements();
    rebuildMipmaps();
    compositeAreas(litImage_.view());
    copyLitIntoFrame();
    renderRawElements();
    convertPixels(format);
    blitToWindow(format);
    clearPipelineAreas();
}

void GUIGraphics::clearPipelineAreas()
{
    // Everything derived from the areas goes too: a paint that comes before the next tick (the
    // window was uncovered) finds the picture in the window buffer and must not light or copy the
    // previous areas again.
    rawDirty_.clear();
    pbrDirty_.clear();
    grownPbrAreas_.clear();
    litAreas_.clear();
    updateCandidates_.clear();
    updateAreas_.clear();
    windowCandidates_.clear();
    windowAreas_.clear();
}

void GUIGraphics::gatherDrawLists()
{
    rawDrawList_.clear();
    pbrDrawList_.clear();
    appendVisible(*this, rawDrawList_, pbrDrawList_);
    stableBlockSort(rawDrawList_.data(), int32_t(rawDrawList_.size()), compareDrawOrder<UIElement>);
    stableBlockSort(pbrDrawList_.data(), int32_t(pbrDrawList_.size()), compareDrawOrder<UIElement>);
}

void GUIGraphics::renderPBRElements()
{
    if (pbrDirty_.empty() || diffuseMap_.levelCount() == 0 || depthMap_.levelCount() == 0 ||
        materialMap_.levelCount() == 0)
        return;
    DrawTargets targets;
    targets.pbr = true;
    targets.diffuse = diffuseMap_.level(0).view();
    targets.depth = depthMap_.level(0).view();
    targets.material = materialMap_.level(0).view();
    drawInBatches(pbrDrawList_, pbrDirty_, targets);
}

void GUIGraphics::renderRawElements()
{
    if (updateAreas_.empty())
        return;
    DrawTargets targets;
    targets.raw = frameImage_.view();
    drawInBatches(rawDrawList_, updateAreas_, targets);
}

void GUIGraphics::drawInBatches(const GrowArray<UIElement*>& all, const RectList& areas, const DrawTargets& targets)
{
    // Only elements that meet the areas take part: one that draws nothing must not split the
    // others into batches, each of which wakes the workers. Workers must not grow lists: every
    // element's dirty list gets its room here.
    GrowArray<UIElement*>& list = meetingDrawList_;
    list.clear();
    for (UIElement* element : all) {
        const IntRect placed = placedElement(*element, targets);
        bool meets = false;
        for (size_t i = 0; i < areas.size() && !meets; ++i)
            meets = !areas[i].intersected(placed).empty();
        if (!meets)
            continue;
        reserveSpare(element->localDirtyRects(), areas.size());
        list.push(element);
    }
    for (size_t start = 0; start < list.size();) {
        const size_t end = batchEnd(list, start);
        if (end - start > 1 || !drawInBands(*list[start], areas, targets)) {
            auto drawOne = [&](int item, int) { drawElement(*list[start + size_t(item)], areas, targets); };
            threadPool_->runParallel(int(end - start), drawOne);
        }
        start = end;
    }
}

IntRect GUIGraphics::placedElement(const UIElement& element, const DrawTargets& targets)
{
    const ImageView<ColorRGBA8>& firstTarget = targets.pbr ? targets.diffuse : targets.raw;
    return firstTarget.empty() ? IntRect{} : element.position().intersected(firstTarget.bounds());
}

void GUIGraphics::collectLocalParts(const RectList& areas, const IntRect& placed, RectList& parts)
{
    parts.clear();
    for (const IntRect& area : areas) {
        const IntRect part = area.intersected(placed);
        if (!part.empty())
            parts.push(translatedRect(part, -placed.minX, -placed.minY));
    }
}

void GUIGraphics::drawElement(UIElement& element, const RectList& areas, const DrawTargets& targets)
{
    const IntRect placed = placedElement(element, targets);
    if (placed.empty())
        return;
    RectList& local = element.localDirtyRects();
    collectLocalParts(areas, placed, local);
    if (!local.empty())
        drawPlaced(element, placed, {local.data(), local.size()}, targets);
}

bool GUIGraphics::drawInBands(UIElement& element, const RectList& areas, const DrawTargets& targets)
{
    // A full repaint of a large element (the background, a layer over the whole editor) would
    // otherwise keep one worker busy while the others wait.
    const IntRect placed = placedElement(element, targets);
    if (placed.empty())
        return true;
    collectLocalParts(areas, placed, elementParts_);
    if (elementParts_.empty())
        return true;
    if (pixelCount(elementParts_) <= inlinePixels)
        return false; // drawn in one piece on this thread
    if (!element.prepareBandedDraw(targets.pbr ? DrawLayer::pbr : DrawLayer::raw))
        return false;
    elementBands_.clear();
    cutIntoTiles(elementBands_, elementParts_, 1 << 24, bandRows);
    auto drawBand = [&](int item, int) { drawPlaced(element, placed, {&elementBands_[size_t(item)], 1}, targets); };
    threadPool_->runParallel(int(elementBands_.size()), drawBand);
    return true;
}

void GUIGraphics::drawPlaced(UIElement& element, const IntRect& placed, std::span<const IntRect> rects,
                             const DrawTargets& targets)
{
    try {
        if (targets.pbr)
            element.drawPBRLayer(targets.diffuse.cropped(placed), targets.depth.cropped(placed),
                                 targets.material.cropped(placed), rects);
        else
            element.drawRawLayer(targets.raw.cropped(placed), rects);
    } catch (const std::exception& e) {
        // One widget's failure (out of memory in its first draw) costs its pixels, not the host.
        logError(e.what());
    } catch (...) {
        logError("an element failed to draw");
    }
}

void GUIGraphics::rebuildMipmaps()
{
    if (pbrDirty_.empty() || diffuseMap_.levelCount() == 0 || depthMap_.levelCount() == 0)
        return;
    diffuseMipAreas_.clear();
    depthMipAreas_.clear();
    for (const IntRect& r : pbrDirty_) {
        diffuseMipAreas_.push(r);
        depthMipAreas_.push(r);
        fillDepthBorder(r);
    }
    // Level by level (each reads the one above), both chains at once, every level's areas cut
    // into bands of rows: the workers share the large first levels evenly.
    const size_t levels = std::max(diffuseMap_.levelCount(), depthMap_.levelCount());
    for (size_t level = 1; level < levels; ++level) {
        mipBands_.clear();
        const size_t diffuseBands = halveAndCut(diffuseMap_, diffuseMipAreas_, level, diffuseQuality(level));
        halveAndCut(depthMap_, depthMipAreas_, level, depthQuality(level));
        auto generate = [&](int item, int) {
            const bool diffuse = size_t(item) < diffuseBands;
            const IntRect& band = mipBands_[size_t(item)];
            if (diffuse)
                diffuseMap_.generateLevel(band, diffuseQuality(level), int32_t(level));
            else
                depthMap_.generateLevel(band, depthQuality(level), int32_t(level));
        };
        threadPool_->runParallel(int(mipBands_.size()), generate);
    }
}

MipmapQuality GUIGraphics::diffuseQuality(size_t level)
{
    return level == 1 ? MipmapQuality::premultipliedBox : MipmapQuality::cubic;
}

MipmapQuality GUIGraphics::depthQuality(size_t level)
{
    return level <= 2 ? MipmapQuality::box : MipmapQuality::cubic;
}

template <typename P>
size_t GUIGraphics::halveAndCut(const Mipmap<P>& map, RectList& areas, size_t level, MipmapQuality quality)
{
    const size_t before = mipBands_.size();
    if (level >= map.levelCount())
        return 0;
    const auto& above = map.level(level - 1);
    for (IntRect& r : areas)
        r = halveDirtyRect(r, quality, above.width(), above.height());
    // Halved areas can meet (the cubic taps reach past an area): bands on different workers must
    // not write the same pixels.
    makeDisjoint(areas, mipScratch_);
    cutIntoTiles(mipBands_, areas, 1 << 24, mipmapBandRows);
    return mipBands_.size() - before;
}

void GUIGraphics::fillDepthBorder(const IntRect& r)
{
    auto& level0 = depthMap_.level(0);
    const int32_t w = level0.width(), h = level0.height();
    if (level0.empty() || r.empty())
        return;
    const bool top = r.minY <= 0, bottom = r.maxY >= h, left = r.minX <= 0, right = r.maxX >= w;
    const int32_t x0 = std::max(r.minX, 0), x1 = std::min(r.maxX, w);
    const int32_t y0 = std::max(r.minY, 0), y1 = std::min(r.maxY, h);
    auto copyEdgeRow = [&](int32_t border, int32_t from) {
        ColorL16* out = level0.row(border);
        const ColorL16* in = level0.row(from);
        std::memcpy(out + x0, in + x0, size_t(x1 - x0) * sizeof(ColorL16));
        if (left)
            out[-1] = in[0];
        if (right)
            out[w] = out[w + 1] = in[w - 1];
    };
    if (top)
        copyEdgeRow(-1, 0);
    for (int32_t y = y0; y < y1; ++y) {
        ColorL16* row = level0.row(y);
        if (left)
            row[-1] = row[0];
        if (right)
            row[w] = row[w + 1] = row[w - 1];
    }
    if (bottom)
        copyEdgeRow(h, h - 1);
}

void GUIGraphics::compositeAreas(const ImageView<ColorRGBA8>& output)
{
    tiles_.clear();
    cutIntoTiles(tiles_, litAreas_, tileSize, tileSize);
    if (tiles_.empty())
        return; // nothing to light: a Raw-only frame never reaches the compositor
    compositor_->lightTiles(output, {tiles_.data(), tiles_.size()}, diffuseMap_, materialMap_, depthMap_);
}

template <typename Work>
void GUIGraphics::runOverBands(const RectList& areas, Work&& work)
{
    // Plain row work of large areas splits into bands of rows over the workers; small frames stay
    // on this thread.
    if (pixelCount(areas) <= inlinePixels) {
        for (const IntRect& r : areas)
            work(r);
        return;
    }
    bands_.clear();
    cutIntoTiles(bands_, areas, 1 << 24, bandRows); // whole rows: wider than any window
    auto perBand = [&](int item, int) { work(bands_[size_t(item)]); };
    threadPool_->runParallel(int(bands_.size()), perBand);
}

void GUIGraphics::copyLitIntoFrame()
{
    const auto lit = std::as_const(litImage_).view();
    const auto frame = frameImage_.view();
    runOverBands(updateAreas_, [&](const IntRect& r) { copyPixels(lit, frame, r); });
}

void GUIGraphics::convertPixels(WindowPixelFormat format)
{
    // The changed pixels go into the window buffer as they are converted: one pass over them. A
    // pending clear leaves it all to blitToWindow, which clears first.
    if (!clearPending_)
        copyConverted(format, windowAreas_);
}

void GUIGraphics::blitToWindow(WindowPixelFormat format)
{
    const WindowBufferView window = windowBuffer();
    if (!clearPending_ || window.empty() || !knownFormat(format))
        return;
    fillView(window, format == WindowPixelFormat::argb ? 0x000000FFu : 0xFF000000u);
    clearPending_ = wholeWindowPending_ = false;
    scratchAreas_.clear();
    if (!userArea_.empty())
        scratchAreas_.push(userArea_);
    copyConverted(format, scratchAreas_);
}

void GUIGraphics::copyConverted(WindowPixelFormat format, const RectList& windowAreas)
{
    const WindowBufferView window = windowBuffer();
    if (window.empty())
        return;
    const auto frame = std::as_const(frameImage_).view();
    const int32_t dx = userArea_.minX, dy = userArea_.minY;
    // Window areas lie inside the user area, whose corner is the frame's origin.
    frameCopyAreas_.clear();
    for (const IntRect& r : windowAreas)
        frameCopyAreas_.push(translatedRect(r, -dx, -dy));
    switch (format) {
    case WindowPixelFormat::bgra:
        return runOverBands(frameCopyAreas_, [&](const IntRect& r) { convertInto<ToBgra>(frame, r, window, dx, dy); });
    case WindowPixelFormat::argb:
        return runOverBands(frameCopyAreas_, [&](const IntRect& r) { convertInto<ToArgb>(frame, r, window, dx, dy); });
    case WindowPixelFormat::rgba:
        return runOverBands(frameCopyAreas_, [&](const IntRect& r) { convertInto<ToRgba>(frame, r, window, dx, dy); });
    }
    // An unknown format shows nothing rather than stopping the host.
}

} // namespace norix
