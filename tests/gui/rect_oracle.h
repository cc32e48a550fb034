#pragma once
// A pixel-bitmap oracle for rectangle lists, and readable printing of rectangles.
#include "graphics/image.h"

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

namespace norix {
inline void PrintTo(const IntRect& r, std::ostream* os)
{
    *os << "(" << r.minX << ", " << r.minY << ", " << r.maxX << ", " << r.maxY << ")";
}
} // namespace norix

namespace guitest {

using norix::IntRect;

// Counts, for every pixel of a size x size field, how many rectangles cover it.
class CoverMap {
public:
    explicit CoverMap(int32_t size) : size_(size), counts_(size_t(size) * size, 0) {}

    template <typename Rects>
    static CoverMap of(int32_t size, const Rects& rects)
    {
        CoverMap map(size);
        for (const IntRect& r : rects)
            map.add(r);
        return map;
    }

    void add(const IntRect& r)
    {
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x)
                ++counts_[size_t(y) * size_ + x];
    }
    // Same covered pixels (ignoring multiplicity).
    bool sameUnion(const CoverMap& other) const
    {
        for (size_t i = 0; i < counts_.size(); ++i)
            if ((counts_[i] > 0) != (other.counts_[i] > 0))
                return false;
        return true;
    }
    // Every pixel the other covers is covered here.
    bool covers(const CoverMap& other) const
    {
        for (size_t i = 0; i < counts_.size(); ++i)
            if (other.counts_[i] > 0 && counts_[i] == 0)
                return false;
        return true;
    }
    bool noPixelTwice() const
    {
        for (uint16_t c : counts_)
            if (c > 1)
                return false;
        return true;
    }

private:
    int32_t size_;
    std::vector<uint16_t> counts_;
};

// A random rectangle inside a size x size field; sometimes empty, sometimes large.
inline IntRect randomRect(std::mt19937& rng, int32_t size)
{
    std::uniform_int_distribution<int32_t> coord(0, size);
    int32_t x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
    if (rng() % 8 == 0)
        x1 = x0; // empty now and then
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

} // namespace guitest
