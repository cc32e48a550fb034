#pragma once
// walkCoverageRow: how every span blitter reads one row of a CoverageRasterizer.
//
// 1. A running sum v starts at 0 at the span's first cell (4 pixels each).
// 2. Cells up to the next marked one (bit scan over the touched-cell words) form a run: every pixel
//    of it has the same sum, v plus the run's first entry; v and the entries stay unchanged.
// 3. A marked cell is processed pixel by pixel (v carries on through its entries, which are then
//    cleared); the cell after a processed one is processed too while any of its entries is non-zero.
// 4. Nothing at or past spanEnd is read or written: the last cell of the chain ends the walk.
//
// Painter receives run(x0, x1, sum) for pixels [x0, x1) and cell(x, sums[4]) for pixels x..x + 3,
// always in increasing x and covering the span exactly once; it masks off what lies outside its view.
#include <bit>
#include <cstdint>

namespace norix {

inline int32_t nextMarkedCell(const uint64_t* touched, int32_t cell, int32_t endCell)
{
    int32_t word = cell >> 6;
    uint64_t bits = touched[word] & (~uint64_t{0} << (cell & 63));
    while (!bits) {
        ++word;
        if (word * 64 >= endCell)
            return endCell;
        bits = touched[word];
    }
    const int32_t found = word * 64 + std::countr_zero(bits);
    return found < endCell ? found : endCell;
}

template <typename Painter>
void walkCoverageRow(int32_t* coverage, const uint64_t* touched, int32_t spanStart, int32_t spanEnd,
                     Painter& painter)
{
    int32_t cell = spanStart >> 2;
    const int32_t endCell = spanEnd >> 2;
    int32_t running = 0;
    while (cell < endCell) {
        const int32_t marked = nextMarkedCell(touched, cell, endCell);
        if (marked > cell) {
            painter.run(cell * 4, marked * 4, running + coverage[cell * 4]);
            cell = marked;
            if (cell >= endCell)
                break;
        }
        do {
            int32_t* entries = coverage + cell * 4;
            int32_t sums[4];
            for (int i = 0; i < 4; ++i) {
                running += entries[i];
                sums[i] = running;
                entries[i] = 0;
            }
            painter.cell(cell * 4, sums);
            ++cell;
        } while (cell < endCell &&
                 (coverage[cell * 4] | coverage[cell * 4 + 1] | coverage[cell * 4 + 2] | coverage[cell * 4 + 3]));
    }
}

// Coverage of a pixel from its sum, 0..65535: one rule for runs and processed cells, so a pixel's
// value never depends on how the row was grouped into cells.
inline uint32_t pixelCoverage(int32_t sum)
{
    const int64_t twice = 2 * (sum < 0 ? -int64_t{sum} : int64_t{sum});
    return static_cast<uint32_t>(twice < 65535 ? twice : 65535);
}

} // namespace norix
