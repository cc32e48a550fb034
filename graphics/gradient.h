#pragma once
// Gradient: colour stops and the 256-entry colour table that the gradient span blitters index.
//
// rebuildGradientTable (run lazily by lookupTable after the stops changed):
// 1. Sort the stops by position (equal positions in no particular order).
// 2. No stop: every entry transparent black. One stop: every entry that colour.
// 3. Otherwise entries below trunc(256 x first position) take the first colour; between two stops
//    at entries c and end, entry j mixes them with weight e = (j - c) x 256 / (end - c) (integer),
//    channel = (previous x (256 - e) + next x e) >> 8, so interpolation never rounds up and entry
//    256 x position holds the stop's own colour; entries after the last stop take its colour.
//
// CanvasGradient adds the geometry a fill needs: two points in device pixels (linear: the points
// of table index 0 and 256; elliptical: centre and end of the main half-axis) and, for the
// elliptical kind, the half-extent across the main axis.
//
// Ownership: a CanvasGradient owns its Gradient; the PathCanvas that hands it out owns both.
// Threads: used by the one thread that draws the owning widget.
#include "core/grow_array.h"
#include "graphics/color.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace norix {

// colour: a ColorRGBA8 as a little-endian word (r in bits 0-7, a in bits 24-31); position 0..1.
struct GradientStop {
    uint32_t color;
    float position;
};

uint32_t colorWord(ColorRGBA8 color);
ColorRGBA8 colorFromWord(uint32_t word);

class Gradient {
public:
    static constexpr int kTableLength = 256;

    Gradient() = default;
    Gradient(const Gradient&) = delete;
    Gradient& operator=(const Gradient&) = delete;

    // Appends a stop; the position is limited to [0, 1] (not-a-number counts as 0).
    Gradient& addStop(float position, uint32_t color);
    // Forgets the stops, keeping their storage.
    void clearStops();

    size_t stopCount() const { return stops_.size(); }
    bool isTableStale() const { return tableStale_; }
    const GradientStop* stops() const { return stops_.data(); }
    // The colour table, rebuilt first when the stops changed since the last call.
    const uint32_t* lookupTable();
    int tableLength() const { return kTableLength; }

private:
    void rebuildTable();

    GrowArray<GradientStop> stops_;
    uint32_t table_[kTableLength] = {};
    bool tableStale_ = true;
};

enum class CanvasGradientKind : uint32_t {
    linear = 0,
    elliptical = 2,
};

class CanvasGradient {
public:
    CanvasGradient() = default;
    CanvasGradient(const CanvasGradient&) = delete;
    CanvasGradient& operator=(const CanvasGradient&) = delete;

    CanvasGradient& addStop(float position, ColorRGBA8 color)
    {
        gradient.addStop(position, colorWord(color));
        return *this;
    }

    static constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();

    CanvasGradientKind kind = CanvasGradientKind::linear;
    float x0 = kUnset, y0 = kUnset; // device pixels
    float x1 = kUnset, y1 = kUnset;
    float crossRadius = kUnset; // elliptical only, pixels
    Gradient gradient;
};

} // namespace norix
