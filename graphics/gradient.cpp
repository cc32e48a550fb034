/*
 * Implements Gradient's stop list and its lazily rebuilt colour table. addStop and clearStops only
 * mark the table stale. lookupTable rebuilds it on its next call by sorting the stops in place and
 * filling the 256 words with mixColors between neighbouring stops.
 */
#include "graphics/gradient.h"

#include <algorithm>

namespace norix {

uint32_t colorWord(ColorRGBA8 color)
{
    return uint32_t{color.r} | uint32_t{color.g} << 8 | uint32_t{color.b} << 16 | uint32_t{color.a} << 24;
}

ColorRGBA8 colorFromWord(uint32_t word)
{
    return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

Gradient& Gradient::addStop(float position, uint32_t color)
{
    // A NaN position would index outside the table when it is rebuilt.
    if (!(position > 0.0f))
        position = 0.0f;
    else if (position > 1.0f)
        position = 1.0f;
    stops_.push({color, position});
    tableStale_ = true;
    return *this;
}

void Gradient::clearStops()
{
    stops_.clear();
    tableStale_ = true;
}

const uint32_t* Gradient::lookupTable()
{
    if (tableStale_)
        rebuildTable();
    return table_;
}

namespace {

// Red with blue and green with alpha share one multiply: each product sum stays below 65536.
uint32_t mixColors(uint32_t from, uint32_t to, uint32_t weight)
{
    // With weight 128 between 0 and 255, a lane gets (255 x 128) >> 8 = 127. The largest sum, 255
    // x 256, still fits its 16-bit lane.
    const uint32_t keep = 256 - weight;
    const uint32_t redBlue = ((from & 0x00FF00FF) * keep + (to & 0x00FF00FF) * weight) >> 8;
    const uint32_t greenAlpha = ((from >> 8 & 0x00FF00FF) * keep + (to >> 8 & 0x00FF00FF) * weight) >> 8;
    // The masks drop the bits the shift moved in from the lane above.
    return (redBlue & 0x00FF00FF) | (greenAlpha & 0x00FF00FF) << 8;
}

} // namespace

void Gradient::rebuildTable()
{
    GradientStop* stops = stops_.data();
    const size_t count = stops_.size();
    std::sort(stops, stops + count,
              [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    if (count == 0) {
        std::fill(table_, table_ + kTableLength, 0u);
    } else if (count == 1) {
        std::fill(table_, table_ + kTableLength, stops[0].color);
    } else {
        // Stops at 0.25 and 0.5 give c = 64 and end = 128. Entry 96 then gets e = 32 x 256 / 64 =
        // 128, halfway between them.
        int32_t c = static_cast<int32_t>(stops[0].position * 256.0f);
        std::fill(table_, table_ + c, stops[0].color);
        for (size_t i = 1; i < count; ++i) {
            const int32_t end = static_cast<int32_t>(stops[i].position * 256.0f);
            for (int32_t j = c; j < end; ++j) {
                const uint32_t e = static_cast<uint32_t>(((j - c) * 256) / (end - c));
                table_[j] = mixColors(stops[i - 1].color, stops[i].color, e);
            }
            // Equal positions give end == c, so the inner loop is skipped and the earlier of the
            // two stops fills no entry.
            c = std::max(c, end);
        }
        std::fill(table_ + c, table_ + kTableLength, stops[count - 1].color);
    }
    tableStale_ = false;
}

} // namespace norix
