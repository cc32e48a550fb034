// Entropy decoding of the JPEG decoder: Huffman decode tables, sequential MCU rows, restart
// markers and the four kinds of progressive scan (ITU-T T.81 annexes C, F and G).
#include "graphics/jpeg_internal.h"
#include "graphics/jpeg_transform.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace norix::jpeg {

namespace {

// F.2.2.1: a value of category s below 2^(s-1) stands for a negative difference.
inline int32_t extend(uint32_t v, int s)
{
    if (s == 0)
        return 0;
    const int32_t value = int32_t(v);
    return value < (1 << (s - 1)) ? value + 1 - (1 << s) : value;
}

// Dequantised values are kept as int16; hostile data may wrap, valid data never does.
inline int16_t wrapProduct(int32_t a, int32_t b)
{
    return int16_t(uint32_t(a) * uint32_t(b));
}

inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

inline int16_t wrapShift(int32_t v, int shift)
{
    return int16_t(uint32_t(v) << shift);
}

constexpr int kTreeEntries = 512;

void fillFastAc(const uint8_t* counts, const uint8_t* symbols, HuffmanTable& t)
{
    constexpr int kBits = HuffmanTable::kFastAcBits;
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= kBits; ++length, code <<= 1) {
        for (int i = 0; i < counts[length]; ++i, ++code) {
            const int s = symbols[k++];
            const int run = s >> 4, size = s & 15;
            if (size == 0 || length + size > kBits)
                continue;
            const uint32_t first = code << (kBits - length);
            for (uint32_t v = first; v < first + (1u << (kBits - length)); ++v) {
                const uint32_t extra = (v >> (kBits - length - size)) & ((1u << size) - 1);
                t.fastAc[v] = extend(extra, size) * 256 + run * 16 + length + size;
            }
        }
    }
}

// Builds one slot's decode table from its counts and symbols (canonical codes of annex C). The
// counts were checked to form a prefix code when the table was defined.
void buildHuffmanTable(const uint8_t* counts, const uint8_t* symbols, HuffmanTable& t)
{
    std::memset(&t, 0, sizeof t);
    t.symbolZeroCode = -1;
    int32_t nextFree = -1;
    auto newNode = [&] {
        if (-nextFree > kTreeEntries - 1)
            fail(kJpegBadHuffmanCounts);
        const int32_t node = nextFree;
        nextFree -= 2;
        return node;
    };
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1) {
        for (int i = 0; i < counts[length]; ++i, ++code) {
            const int s = symbols[k++];
            t.codeLength[s] = uint8_t(length);
            if (s == 0)
                t.symbolZeroCode = int32_t(code);
            if (length <= 8) {
                const uint32_t first = code << (8 - length);
                const int extra = s & 15;
                for (uint32_t v = first; v < first + (1u << (8 - length)); ++v) {
                    t.lookup[v] = s;
                    if (extra != 0 && length + extra <= 8) {
                        const int32_t bits = int32_t(v >> (8 - length - extra)) & ((1 << extra) - 1);
                        t.lookahead[v] = s | (length + extra) << 8 | 0x8000 | bits << 16;
                    } else {
                        t.lookahead[v] = s | length << 8;
                    }
                }
                continue;
            }
            const uint32_t prefix = code >> (length - 8);
            int32_t node = t.lookup[prefix];
            if (node == 0) {
                node = newNode();
                t.lookup[prefix] = t.lookahead[prefix] = node;
            }
            for (int bit = length - 9; bit > 0; --bit) {
                if (node >= 0)
                    fail(kJpegBadHuffmanCounts);
                int32_t& child = t.tree[-(node + int32_t((code >> bit) & 1))];
                if (child == 0)
                    child = newNode();
                node = child;
            }
            if (node >= 0)
                fail(kJpegBadHuffmanCounts);
            t.tree[-(node + int32_t(code & 1))] = s;
        }
    }
    fillFastAc(counts, symbols, t);
}

} // namespace

void Decoder::prepareHuffmanTables()
{
    auto defined = [this](int32_t slot) { return slot >= 0 && slot < 8 && huffCounts_[slot]; };
    for (int i = 0; i < scanComponents_; ++i) {
        const int c = scanList_[i];
        if ((spectralStart_ == 0 && !defined(dcSelector_[c])) || (spectralEnd_ > 0 && !defined(acSelector_[c])))
            fail(kJpegUndefinedHuffmanTable);
    }
    for (int slot = 0; slot < 8; ++slot) {
        if (!huffCounts_[slot])
            continue;
        if (!huffTables_[slot])
            huffTables_[slot] = pool_.allocateArray<HuffmanTable>(1);
        buildHuffmanTable(huffCounts_[slot], huffSymbols_[slot], *huffTables_[slot]);
    }
}

// Codes longer than 8 bits continue in the tree with the bits after the first 8.
int Decoder::decodeSymbol(const HuffmanTable& t)
{
    ensureEntropyBits();
    const uint32_t top = peekEntropy(32);
    int32_t s = t.lookup[top >> 24];
    if (s >= 0) {
        if (t.lookahead[top >> 24] == 0)
            noCodeFound();
        skipEntropy(t.codeLength[s]);
        return s;
    }
    return decodeLongCode(t, s, top);
}

// A tree walk from node s over the bits after the first 8 of top; consumes the code.
int Decoder::decodeLongCode(const HuffmanTable& t, int32_t s, uint32_t top)
{
    int steps = 0;
    while (s < 0) {
        if (steps == 8)
            fail(kJpegCorruptData);
        s = t.tree[-(s + int32_t((top >> (23 - steps)) & 1))];
        ++steps;
    }
    const int length = 8 + steps;
    if (s == 0 && !(t.codeLength[0] == length && int32_t(top >> (32 - length)) == t.symbolZeroCode))
        noCodeFound();
    skipEntropy(length);
    return s;
}

int Decoder::decodeSymbolAndBits(const HuffmanTable& t, int32_t& extra)
{
    ensureEntropyBits();
    const uint32_t top = peekEntropy(32);
    const int32_t e = t.lookahead[top >> 24];
    if (e > 0) {
        const int length = (e >> 8) & 31;
        if (e & 0x8000) {
            skipEntropy(length);
            extra = e >> 16;
        } else {
            const int size = e & 15;
            const uint32_t both = peekEntropy(length + size);
            skipEntropy(length + size);
            extra = int32_t(both & ((1u << size) - 1));
        }
        return e & 255;
    }
    if (e == 0)
        noCodeFound();
    const int s = decodeLongCode(t, e, top);
    extra = int32_t(entropyBits(s & 15));
    return s;
}

// No code of the table starts with the next bits. Near the end of the data that is the fill
// (the data ran out); anywhere else the data is corrupt. Decoding on without consuming would
// deliver a flat rest of the image as a success.
void Decoder::noCodeFound() const
{
    fail(fillBytes_ > 0 ? kJpegTruncated : kJpegCorruptData);
}

void Decoder::processRestart()
{
    checkNotTruncated();
    int budget = 1536;
    uint8_t c = headerByte();
    while (c != 0xFF) {
        if (--budget == 0)
            fail(kJpegBadRestartMarker);
        c = headerByte();
    }
    for (;; --budget) {
        if (budget == 0)
            fail(kJpegBadRestartMarker);
        c = headerByte();
        if (c != 0xFF)
            break;
    }
    if (c == 0xD9) // the end of the image (or of the input) where the interval should go on
        fail(kJpegTruncated);
    if (c != 0xD0 + nextRestart_)
        fail(kJpegBadRestartMarker);
    std::fill(std::begin(dcPrediction_), std::end(dcPrediction_), 0);
    eobRun_ = 0;
    restartsLeft_ = restartInterval_;
    nextRestart_ = (nextRestart_ + 1) & 7;
    resetEntropyReader();
}

// ---- Sequential ------------------------------------------------------------------------------

// Decodes one block of component c into p, which comes in all zero; returns how many zigzag
// positions it reached. The bit buffer lives in locals over the coefficient loop and goes back to
// the decoder around every call that reads or refills it.
int Decoder::decodeBaselineBlock(int c, int16_t* p)
{
    const int16_t* q = quant_[compQuant_[c]];
    const HuffmanTable& ac = *huffTables_[acSelector_[c]];

    int32_t extra;
    const int s = decodeSymbolAndBits(*huffTables_[dcSelector_[c]], extra);
    if (s > 15)
        fail(kJpegCorruptData);
    dcPrediction_[c] = wrapAdd(dcPrediction_[c], extend(uint32_t(extra), s));
    p[0] = wrapProduct(dcPrediction_[c], q[0]);

    uint64_t bits = entropyBuffer_;
    int32_t count = entropyCount_;
    int k = 1;
    while (k < 64) {
        if (count < 32) {
            entropyBuffer_ = bits, entropyCount_ = count;
            refillEntropy();
            bits = entropyBuffer_, count = entropyCount_;
        }
        const int32_t fast = ac.fastAc[bits >> (64 - HuffmanTable::kFastAcBits)];
        if (fast != 0) { // a coefficient, its code and extra bits in one lookup
            bits <<= fast & 15;
            count -= fast & 15;
            k += (fast >> 4) & 15;
            if (k > 63)
                fail(kJpegCorruptData);
            p[kJpegZigzag[k]] = int16_t((fast >> 8) * q[k]);
            ++k;
            continue;
        }
        entropyBuffer_ = bits, entropyCount_ = count;
        const int symbol = decodeSymbolAndBits(ac, extra);
        bits = entropyBuffer_, count = entropyCount_;
        const int run = symbol >> 4, size = symbol & 15;
        if (size != 0) {
            k += run;
            if (k > 63)
                fail(kJpegCorruptData);
            p[kJpegZigzag[k]] = int16_t(extend(uint32_t(extra), size) * q[k]);
            ++k;
        } else if (run == 15) {
            if (k > 48)
                fail(kJpegCorruptData);
            k += 16;
        } else {
            break; // end of block
        }
    }
    entropyBuffer_ = bits, entropyCount_ = count;
    return k;
}

void Decoder::decodeBaselineMcuRow()
{
    for (int32_t mcu = 0; mcu < mcusPerRow_; ++mcu) {
        if (restartInterval_ != 0 && restartsLeft_ == 0)
            processRestart();
        for (int b = 0; b < blocksPerMcu_; ++b)
            lastCount_[b] = decodeBaselineBlock(mcuOrder_[b], mcuCoefficients_ + b * 64);
        transformMcu(mcu);
        // Cleared whole for the next MCU: cheaper than clearing the positions each block used.
        std::memset(mcuCoefficients_, 0, size_t(blocksPerMcu_) * 64 * sizeof(int16_t));
        --restartsLeft_;
    }
    checkNotTruncated();
}

// ---- Progressive -----------------------------------------------------------------------------

CoefficientBuffer* Decoder::openCoefficientBuffer(int32_t across, int32_t down, int32_t blockWidth, int32_t blockHeight)
{
    auto* buffer = pool_.allocateArray<CoefficientBuffer>(1);
    buffer->blocksAcross = across;
    buffer->blocksDown = down;
    buffer->blockWidth = blockWidth;
    buffer->blockHeight = blockHeight;
    buffer->blockBytes = blockWidth * blockHeight * 2;
    const uint64_t bytes = uint64_t(across) * uint64_t(down) * uint64_t(buffer->blockBytes);
    if (bytes > SIZE_MAX / 2)
        fail(kJpegPoolExhausted);
    buffer->data = static_cast<int16_t*>(pool_.allocate(size_t(bytes)));
    return buffer;
}

// Coefficient buffers are opened as the scans come: a component's DC buffer at its first DC scan,
// its AC buffer only once that scan is complete, so memory grows with the data actually read
// and a short stream that claims a huge image fails before it costs much.
void Decoder::openScanBuffers(bool dcScan)
{
    for (int i = 0; i < scanComponents_; ++i) {
        const int c = scanList_[i];
        const int32_t across = frameMcusPerRow_ * compH_[c], down = frameMcusPerColumn_ * compV_[c];
        if (dcScan && successiveHigh_ == 0 && !dcBuffers_[c])
            dcBuffers_[c] = openCoefficientBuffer(across, down, 1, 1);
        if (!dcComplete_[c] && (!dcScan || successiveHigh_ != 0))
            fail(kJpegCorruptData); // refinements and AC bands come after the component's DC
        if (!dcScan && !acBuffers_[c])
            acBuffers_[c] = openCoefficientBuffer(across, down, 8, 8);
    }
}

void Decoder::decodeProgressiveScans()
{
    while (initScan()) {
        const bool dcScan = spectralStart_ == 0;
        if (spectralEnd_ < spectralStart_ || spectralEnd_ > 63 || (dcScan && spectralEnd_ != 0)
            || (!dcScan && scanComponents_ != 1))
            fail(kJpegBadSpectralRange);
        if (successiveHigh_ != 0 && successiveLow_ != successiveHigh_ - 1)
            fail(kJpegBadRefinement);
        openScanBuffers(dcScan);
        BlockDecoder decoder = dcScan ? (successiveHigh_ == 0 ? &Decoder::decodeDcFirst : &Decoder::decodeDcRefine)
                                      : (successiveHigh_ == 0 ? &Decoder::decodeAcFirst : &Decoder::decodeAcRefine);
        decodeScan(decoder);
        if (dcScan)
            for (int i = 0; i < scanComponents_; ++i)
                dcComplete_[scanList_[i]] = true;
        primeHeaderBits(); // marker processing reads on after the scan
    }
    // The end marker must be in the data, and every component needs at least its DC values:
    // anything less is a stream cut short.
    if (readPastEnd())
        fail(kJpegTruncated);
    for (int c = 0; c < frameComponents_; ++c)
        if (!dcComplete_[c])
            fail(kJpegTruncated);
    scanComponents_ = frameComponents_;
    for (int c = 0; c < frameComponents_; ++c)
        scanList_[c] = c;
    computeMcuOrder();
}

// Moves to the next block of component c inside an MCU: a single-component scan walks the
// component's blocks in raster order; an interleaved one walks its H x V blocks per MCU.
void Decoder::stepBlockPosition(int c, int32_t* blockColumn, int32_t& dx, int32_t& dy) const
{
    if (scanComponents_ == 1) {
        ++blockColumn[c];
    } else if (++dx == compH_[c]) {
        dx = 0;
        if (++dy == compV_[c]) {
            dy = 0;
            blockColumn[c] += compH_[c];
        }
    }
}

// Walks the scan's MCUs, handing each block's position in its component to the block decoder.
void Decoder::decodeScan(BlockDecoder blockDecoder)
{
    int32_t blockRow[kMaxComponents] = {};
    for (int32_t mcuRow = 0; mcuRow < mcusPerColumn_; ++mcuRow) {
        int32_t blockColumn[kMaxComponents] = {};
        for (int32_t mcu = 0; mcu < mcusPerRow_; ++mcu) {
            if (restartInterval_ != 0 && restartsLeft_ == 0)
                processRestart();
            int32_t dx = 0, dy = 0;
            for (int b = 0; b < blocksPerMcu_; ++b) {
                const int c = mcuOrder_[b];
                (this->*blockDecoder)(c, blockColumn[c] + dx, blockRow[c] + dy);
                stepBlockPosition(c, blockColumn, dx, dy);
            }
            --restartsLeft_;
        }
        checkNotTruncated();
        if (scanComponents_ == 1)
            ++blockRow[scanList_[0]];
        else
            for (int i = 0; i < scanComponents_; ++i)
                blockRow[scanList_[i]] += compV_[scanList_[i]];
    }
}

void Decoder::decodeDcFirst(int c, int32_t x, int32_t y)
{
    const int s = decodeSymbol(*huffTables_[dcSelector_[c]]);
    if (s > 15)
        fail(kJpegCorruptData);
    const int32_t diff = s != 0 ? extend(entropyBits(s), s) : 0;
    dcPrediction_[c] = wrapAdd(dcPrediction_[c], diff);
    *dcBuffers_[c]->block(x, y) = wrapShift(dcPrediction_[c], successiveLow_);
}

void Decoder::decodeDcRefine(int c, int32_t x, int32_t y)
{
    if (entropyBits(1)) {
        int16_t& dc = *dcBuffers_[c]->block(x, y);
        dc = int16_t(dc | (1 << successiveLow_));
    }
}

void Decoder::decodeAcFirst(int c, int32_t x, int32_t y)
{
    if (eobRun_ > 0) {
        --eobRun_;
        return;
    }
    int16_t* p = acBuffers_[c]->block(x, y);
    const HuffmanTable& ac = *huffTables_[acSelector_[c]];
    for (int k = spectralStart_; k <= spectralEnd_; ++k) {
        const int symbol = decodeSymbol(ac);
        const int run = symbol >> 4, size = symbol & 15;
        if (size != 0) {
            k += run;
            if (k > 63)
                fail(kJpegCorruptData);
            p[kJpegZigzag[k]] = wrapShift(extend(entropyBits(size), size), successiveLow_);
        } else if (run == 15) {
            k += 15;
            if (k > 63)
                fail(kJpegCorruptData);
        } else {
            eobRun_ = (1 << run) - 1;
            if (run != 0)
                eobRun_ += int32_t(entropyBits(run));
            break;
        }
    }
}

// G.1.2.3: new coefficients of magnitude 1 << Al land on zero positions; every coefficient that is
// already non-zero in the band reads one correction bit on the way.
void Decoder::decodeAcRefine(int c, int32_t x, int32_t y)
{
    const int32_t p1 = 1 << successiveLow_;
    const int32_t m1 = int32_t(0xFFFFFFFFu << successiveLow_);
    int16_t* p = acBuffers_[c]->block(x, y);
    auto refine = [&](int16_t& coef) {
        if (entropyBits(1) && (coef & p1) == 0)
            coef = int16_t(coef >= 0 ? coef + p1 : coef + m1);
    };
    int k = spectralStart_;
    if (eobRun_ == 0) {
        const HuffmanTable& ac = *huffTables_[acSelector_[c]];
        for (; k <= spectralEnd_; ++k) {
            const int symbol = decodeSymbol(ac);
            int run = symbol >> 4;
            const int size = symbol & 15;
            int32_t value = 0;
            if (size != 0) {
                if (size != 1)
                    fail(kJpegCorruptData);
                value = entropyBits(1) ? p1 : m1;
            } else if (run != 15) {
                eobRun_ = 1 << run;
                if (run != 0)
                    eobRun_ += int32_t(entropyBits(run));
                break;
            }
            for (; k <= spectralEnd_; ++k) {
                int16_t& coef = p[kJpegZigzag[k & 63]];
                if (coef != 0)
                    refine(coef);
                else if (--run < 0)
                    break;
            }
            if (size != 0 && k <= 63)
                p[kJpegZigzag[k]] = int16_t(value);
        }
    }
    if (eobRun_ > 0) {
        for (; k <= spectralEnd_; ++k) {
            int16_t& coef = p[kJpegZigzag[k & 63]];
            if (coef != 0)
                refine(coef);
        }
        --eobRun_;
    }
}

void Decoder::loadProgressiveMcuRow()
{
    int32_t blockColumn[kMaxComponents] = {};
    for (int32_t mcu = 0; mcu < mcusPerRow_; ++mcu) {
        int32_t dx = 0, dy = 0;
        for (int b = 0; b < blocksPerMcu_; ++b) {
            const int c = mcuOrder_[b];
            const int32_t x = blockColumn[c] + dx, y = blockRow_[c] + dy;
            int16_t* p = mcuCoefficients_ + b * 64;
            p[0] = *dcBuffers_[c]->block(x, y);
            if (acBuffers_[c]) // a component without AC scans has only its DC values
                std::memcpy(p + 1, acBuffers_[c]->block(x, y) + 1, 63 * sizeof(int16_t));
            else
                std::memset(p + 1, 0, 63 * sizeof(int16_t));
            int k = 63;
            while (k > 0 && p[kJpegZigzag[k]] == 0)
                --k;
            lastCount_[b] = k + 1;
            const int16_t* q = compQuant_[c] < 4 ? quant_[compQuant_[c]] : nullptr;
            for (int i = k; i >= 0; --i) {
                int16_t& coef = p[kJpegZigzag[i]];
                if (coef == 0)
                    continue;
                if (!q) // a component that no scan carried has no table, and no coefficients either
                    fail(kJpegUndefinedQuantTable);
                coef = wrapProduct(coef, q[i]);
            }
            stepBlockPosition(c, blockColumn, dx, dy);
        }
        transformMcu(mcu);
    }
    if (scanComponents_ == 1)
        ++blockRow_[scanList_[0]];
    else
        for (int i = 0; i < scanComponents_; ++i)
            blockRow_[scanList_[i]] += compV_[scanList_[i]];
}

} // namespace norix::jpeg
