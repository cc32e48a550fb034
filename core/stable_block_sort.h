#pragma once
// stableBlockSort: a stable in-place sort with no heap allocation, constant extra memory, no
// recursion and O(n log n) comparisons and moves in the worst case (GrailSort, a block merge sort).
//
// 1. Fewer than 16 elements: insertion sort.
// 2. lblock = smallest power of two with lblock^2 >= n; collect up to nkeys + lblock distinct
//    elements (nkeys = ceil(n / lblock)) at the front: keys that tag blocks, and an internal
//    buffer that merges swap through. Fewer than 4 distinct elements: merge sort by rotations.
//    Too few for a buffer: fewer keys, and merges without a buffer or through half of the keys.
// 3. Build sorted runs of 2 x buffer length in the data region by merging through the buffer.
// 4. Repeatedly merge pairs of runs: tag their blocks with keys, selection-sort the blocks by
//    their first elements (ties by key, so the first run's blocks stay first), then merge each
//    block with the pending rest of the other run.
// 5. Sort the key region and merge it back into the data by rotations.
// Elements only ever move by swaps, so the multiset is preserved at every step; ties always go to
// the element that came first.
//
// compare(a, b): negative when a sorts before b, zero when equal, positive after; only the sign
// matters. Re-entrant; runs on the caller's thread.
#include <cstdint>
#include <utility>

namespace norix {

namespace blocksort {

template <typename T, typename Compare>
class Sorter {
public:
    explicit Sorter(Compare& compare) : compare_(compare) {}

    void sort(T* a, int32_t n)
    {
        if (n < 16) {
            insertionSort(a, n);
            return;
        }
        int32_t lblock = 1;
        while (lblock * lblock < n)
            lblock *= 2;
        int32_t nkeys = (n - 1) / lblock + 1;
        int32_t found = collectKeys(a, n, nkeys + lblock);
        bool haveBuffer = true;
        if (found < nkeys + lblock) {
            if (found < 4) {
                lazySort(a, n);
                return;
            }
            nkeys = lblock;
            while (nkeys > found)
                nkeys /= 2;
            haveBuffer = false;
            lblock = 0;
        }
        int32_t ptr = lblock + nkeys;
        int32_t cbuf = haveBuffer ? lblock : nkeys;
        buildBlocks(a + ptr, n - ptr, cbuf);
        while (n - ptr > (cbuf *= 2)) {
            int32_t lb = lblock;
            bool buffered = haveBuffer;
            if (!haveBuffer) {
                if (nkeys > 4 && nkeys / 8 * nkeys >= cbuf) {
                    lb = nkeys / 2;
                    buffered = true;
                } else {
                    int32_t nk = 1;
                    int64_t s = static_cast<int64_t>(cbuf) * found / 2;
                    while (nk < nkeys && s != 0) {
                        nk *= 2;
                        s /= 8;
                    }
                    lb = (2 * cbuf) / nk;
                }
            }
            combineBlocks(a, a + ptr, n - ptr, cbuf, lb, buffered);
        }
        insertionSort(a, ptr);
        mergeWithoutBuffer(a, ptr, n - ptr);
    }

private:
    int cmp(const T* x, const T* y) { return compare_(*x, *y); }

    static void swapN(T* x, T* y, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            std::swap(x[i], y[i]);
    }

    // The second range ends up first, by block swaps (never by reversal).
    static void rotate(T* a, int32_t l1, int32_t l2)
    {
        while (l1 && l2) {
            if (l1 <= l2) {
                swapN(a, a + l1, l1);
                a += l1;
                l2 -= l1;
            } else {
                swapN(a + (l1 - l2), a + l1, l2);
                l1 -= l2;
            }
        }
    }

    // First element not less than key.
    int32_t searchLeft(const T* a, int32_t len, const T* key)
    {
        int32_t lo = -1, hi = len;
        while (lo < hi - 1) {
            int32_t mid = lo + ((hi - lo) >> 1);
            if (cmp(a + mid, key) >= 0)
                hi = mid;
            else
                lo = mid;
        }
        return hi;
    }

    // First element greater than key.
    int32_t searchRight(const T* a, int32_t len, const T* key)
    {
        int32_t lo = -1, hi = len;
        while (lo < hi - 1) {
            int32_t mid = lo + ((hi - lo) >> 1);
            if (cmp(a + mid, key) > 0)
                hi = mid;
            else
                lo = mid;
        }
        return hi;
    }

    void insertionSort(T* a, int32_t len)
    {
        for (int32_t i = 1; i < len; ++i)
            for (int32_t j = i - 1; j >= 0 && cmp(a + j + 1, a + j) < 0; --j)
                std::swap(a[j], a[j + 1]);
    }

    // Gathers the first occurrence of each distinct value (up to wanted) into one sorted block
    // that travels by rotations to the front; everything else keeps its order.
    int32_t collectKeys(T* a, int32_t len, int32_t wanted)
    {
        int32_t h = 1, h0 = 0;
        for (int32_t u = 1; u < len && h < wanted; ++u) {
            int32_t r = searchLeft(a + h0, h, a + u);
            if (r == h || cmp(a + u, a + h0 + r) != 0) {
                rotate(a + h0, h, u - (h0 + h));
                h0 = u - h;
                rotate(a + h0 + r, h - r, 1);
                ++h;
            }
        }
        rotate(a, h0, h);
        return h;
    }

    // In-place merge of a[0, len1) and a[len1, len1 + len2) by rotations.
    void mergeWithoutBuffer(T* a, int32_t len1, int32_t len2)
    {
        if (len1 < len2) {
            while (len1) {
                int32_t h = searchLeft(a + len1, len2, a);
                if (h != 0) {
                    rotate(a, len1, h);
                    a += h;
                    len2 -= h;
                }
                if (len2 == 0)
                    break;
                do {
                    ++a;
                    --len1;
                } while (len1 && cmp(a, a + len1) <= 0);
            }
        } else {
            while (len2) {
                int32_t h = searchRight(a, len1, a + (len1 + len2 - 1));
                if (h != len1) {
                    rotate(a + h, len1 - h, len2);
                    len1 = h;
                }
                if (len1 == 0)
                    break;
                do {
                    --len2;
                } while (len2 && cmp(a + len1 - 1, a + len1 + len2 - 1) <= 0);
            }
        }
    }

    // Merges a[0, l1) and a[l1, l1 + l2) into a[m, m + l1 + l2) (m < 0: buffer elements there,
    // which end up after the merged run).
    void mergeLeft(T* a, int32_t l1, int32_t l2, int32_t m)
    {
        int32_t p0 = 0, p1 = l1;
        l2 += l1;
        while (p1 < l2) {
            if (p0 == l1 || cmp(a + p0, a + p1) > 0)
                std::swap(a[m++], a[p1++]);
            else
                std::swap(a[m++], a[p0++]);
        }
        if (m != p0)
            swapN(a + m, a + p0, l1 - p0);
    }

    // Merges a[0, l1) and a[l1, l1 + l2) into the space that ends m elements after them.
    void mergeRight(T* a, int32_t l1, int32_t l2, int32_t m)
    {
        int32_t p0 = l1 + l2 + m - 1, p2 = l1 + l2 - 1, p1 = l1 - 1;
        while (p1 >= 0) {
            if (p2 < l1 || cmp(a + p1, a + p2) > 0)
                std::swap(a[p0--], a[p1--]);
            else
                std::swap(a[p0--], a[p2--]);
        }
        if (p2 != p0)
            while (p2 >= l1)
                std::swap(a[p0--], a[p2--]);
    }

    // Merges the pending rest (length *restLength, from run *restRun) with the next block through
    // the buffer lkeys elements before it; what remains unmerged becomes the new pending rest.
    void smartMergeWithBuffer(T* a, int32_t* restLength, int32_t* restRun, int32_t len2, int32_t lkeys)
    {
        int32_t p0 = -lkeys, p1 = 0, p2 = *restLength, q1 = p2, q2 = p2 + len2;
        int32_t otherRun = 1 - *restRun; // 1: ties go to the block instead
        while (p1 < q1 && p2 < q2) {
            if (cmp(a + p1, a + p2) - otherRun < 0)
                std::swap(a[p0++], a[p1++]);
            else
                std::swap(a[p0++], a[p2++]);
        }
        if (p1 < q1) {
            *restLength = q1 - p1;
            while (p1 < q1)
                std::swap(a[--q1], a[--q2]);
        } else {
            *restLength = q2 - p2;
            *restRun = otherRun;
        }
    }

    void smartMergeWithoutBuffer(T* a, int32_t* restLength, int32_t* restRun, int32_t blockLength)
    {
        if (!blockLength)
            return;
        int32_t len1 = *restLength;
        int32_t len2 = blockLength;
        int32_t otherRun = 1 - *restRun;
        if (len1 && cmp(a + (len1 - 1), a + len1) - otherRun >= 0) {
            while (len1) {
                int32_t h = otherRun ? searchLeft(a + len1, len2, a) : searchRight(a + len1, len2, a);
                if (h != 0) {
                    rotate(a, len1, h);
                    a += h;
                    len2 -= h;
                }
                if (len2 == 0) {
                    *restLength = len1;
                    return;
                }
                do {
                    ++a;
                    --len1;
                } while (len1 && cmp(a, a + len1) - otherRun < 0);
            }
        }
        *restLength = len2;
        *restRun = otherRun;
    }

    // Turns a[0, len) into sorted runs of 2 x k elements by merging through the k buffer
    // elements before it, which end up in front again.
    void buildBlocks(T* a, int32_t len, int32_t k)
    {
        for (int32_t m = 1; m < len; m += 2) {
            int32_t u = cmp(a + (m - 1), a + m) > 0 ? 1 : 0;
            std::swap(a[m - 3], a[m - 1 + u]);
            std::swap(a[m - 2], a[m - u]);
        }
        if (len % 2)
            std::swap(a[len - 1], a[len - 3]);
        a -= 2;
        for (int32_t h = 2; h < k; h *= 2) {
            int32_t p0 = 0;
            int32_t p1 = len - 2 * h;
            while (p0 <= p1) {
                mergeLeft(a + p0, h, h, -h);
                p0 += 2 * h;
            }
            int32_t rest = len - p0;
            if (rest > h)
                mergeLeft(a + p0, h, rest - h, -h);
            else
                rotate(a + (p0 - h), h, rest);
            a -= h;
        }
        int32_t restK = len % (2 * k);
        int32_t p = len - restK;
        if (restK <= k)
            rotate(a + p, restK, k);
        else
            mergeRight(a + p, k, restK - k, k);
        while (p > 0) {
            p -= 2 * k;
            mergeRight(a + p, k, k, k);
        }
    }

    // Merges the key-tagged blocks of one pair of runs (see combineBlocks). nblock2 regular blocks
    // of the first run follow the last irregular block of length llast.
    void mergeBlocks(T* keys, const T* midkey, T* a, int32_t nblock, int32_t lblock, bool buffered,
                     int32_t nblock2, int32_t llast)
    {
        if (nblock == 0) {
            int32_t l = nblock2 * lblock;
            if (buffered)
                mergeLeft(a, l, llast, -lblock);
            else
                mergeWithoutBuffer(a, l, llast);
            return;
        }
        int32_t restLength = lblock;
        int32_t restRun = cmp(keys, midkey) < 0 ? 0 : 1;
        int32_t pidx = lblock;
        for (int32_t cidx = 1; cidx < nblock; ++cidx, pidx += lblock) {
            int32_t prest = pidx - restLength;
            int32_t nextRun = cmp(keys + cidx, midkey) < 0 ? 0 : 1;
            if (nextRun == restRun) {
                if (buffered)
                    swapN(a + prest - lblock, a + prest, restLength);
                restLength = lblock;
            } else if (buffered) {
                smartMergeWithBuffer(a + prest, &restLength, &restRun, lblock, lblock);
            } else {
                smartMergeWithoutBuffer(a + prest, &restLength, &restRun, lblock);
            }
        }
        int32_t prest = pidx - restLength;
        if (llast) {
            if (restRun) {
                if (buffered)
                    swapN(a + prest - lblock, a + prest, restLength);
                prest = pidx;
                restLength = lblock * nblock2;
            } else {
                restLength += lblock * nblock2;
            }
            if (buffered)
                mergeLeft(a + prest, restLength, llast, -lblock);
            else
                mergeWithoutBuffer(a + prest, restLength, llast);
        } else if (buffered) {
            swapN(a + prest, a + (prest - lblock), restLength);
        }
    }

    // Merges each pair of neighbouring runs of ll elements in a[0, len) block by block.
    void combineBlocks(T* keys, T* a, int32_t len, int32_t ll, int32_t lblock, bool buffered)
    {
        int32_t pairs = len / (2 * ll);
        int32_t lrest = len % (2 * ll);
        if (lrest <= ll) {
            len -= lrest;
            lrest = 0;
        }
        for (int32_t b = 0; b <= pairs; ++b) {
            if (b == pairs && lrest == 0)
                break;
            T* run = a + b * 2 * ll;
            int32_t nblocks = (b == pairs ? lrest : 2 * ll) / lblock;
            insertionSort(keys, nblocks + (b == pairs ? 1 : 0));
            int32_t midkey = ll / lblock;
            for (int32_t u = 1; u < nblocks; ++u) {
                int32_t p = u - 1;
                for (int32_t v = u; v < nblocks; ++v) {
                    int kc = cmp(run + p * lblock, run + v * lblock);
                    if (kc > 0 || (kc == 0 && cmp(keys + p, keys + v) > 0))
                        p = v;
                }
                if (p != u - 1) {
                    swapN(run + (u - 1) * lblock, run + p * lblock, lblock);
                    std::swap(keys[u - 1], keys[p]);
                    if (midkey == u - 1 || midkey == p)
                        midkey ^= (u - 1) ^ p;
                }
            }
            int32_t nblock2 = 0, llast = 0;
            if (b == pairs)
                llast = lrest % lblock;
            if (llast != 0)
                while (nblock2 < nblocks && cmp(run + nblocks * lblock, run + (nblocks - nblock2 - 1) * lblock) < 0)
                    ++nblock2;
            mergeBlocks(keys, keys + midkey, run, nblocks - nblock2, lblock, buffered, nblock2, llast);
        }
        if (buffered)
            for (int32_t p = len; --p >= 0;)
                std::swap(a[p], a[p - lblock]);
    }

    // Without a buffer or keys: sorted pairs, then runs of doubling length merged by rotations.
    void lazySort(T* a, int32_t len)
    {
        for (int32_t m = 1; m < len; m += 2)
            if (cmp(a + m - 1, a + m) > 0)
                std::swap(a[m - 1], a[m]);
        for (int32_t h = 2; h < len; h *= 2) {
            int32_t p0 = 0;
            int32_t p1 = len - 2 * h;
            while (p0 <= p1) {
                mergeWithoutBuffer(a + p0, h, h);
                p0 += 2 * h;
            }
            int32_t rest = len - p0;
            if (rest > h)
                mergeWithoutBuffer(a + p0, h, rest - h);
        }
    }

    Compare& compare_;
};

} // namespace blocksort

// Sorts elements[0, count) in place and stably; a count below 2 leaves the array untouched.
// compare(const T&, const T&) returns an int whose sign orders the two.
template <typename T, typename Compare>
void stableBlockSort(T* elements, int32_t count, Compare compare)
{
    if (count < 2)
        return;
    blocksort::Sorter<T, Compare>(compare).sort(elements, count);
}

} // namespace norix
