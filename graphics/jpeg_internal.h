#pragma once
// State of one JPEG decode, shared by the decoder's source files (jpeg_*.cpp). Not an interface:
// only graphics/jpeg_decoder.h is.
#include "graphics/jpeg_decoder.h"
#include "graphics/jpeg_transform.h"

#include <cstddef>
#include <cstdint>

namespace norix::jpeg {

// Raised by fail() and caught by decodeJpeg: the first error ends the decode at once.
struct Failure {
    int32_t code;
};
[[noreturn]] void fail(int32_t code);

// Every buffer and table of a decode comes from here and goes back in one sweep when the decode
// ends, so a decode makes no allocation per line or per block. Requests come back zeroed.
class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { release(); }

    void* allocate(size_t bytes); // fails with kJpegPoolExhausted
    template <typename T>
    T* allocateArray(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            fail(kJpegPoolExhausted);
        return static_cast<T*>(allocate(count * sizeof(T)));
    }
    void release();

    struct Block; // header in front of each heap block

private:
    Block* newest_ = nullptr;
};

// Decode tables of one Huffman slot: one lookup by the next 8 bits decodes any code of up to
// 8 bits; longer codes continue in the tree. Entries < 0 are tree nodes: node n has its 1-child at
// tree[-n - 1] and its 0-child at tree[-n]. 0 marks "no code" as well as symbol 0.
struct HuffmanTable {
    int32_t lookup[256];
    // As lookup, but an entry of a short code packs symbol (bits 0-7), bits to consume (8-12),
    // 0x8000 when the symbol's extra bits fit in the same byte, and their value (from bit 16).
    int32_t lookahead[256];
    uint8_t codeLength[256]; // by symbol
    int32_t tree[512];
    int32_t symbolZeroCode; // the code of symbol 0, which tree entries cannot tell from "unused"
    // By the next kFastAcBits bits, for AC codes whose code and extra bits fit in them and that
    // carry a coefficient: its value (from bit 8), the zero run before it (bits 4-7) and the bits
    // to consume (bits 0-3). 0 where the bits start anything else.
    static constexpr int kFastAcBits = 10;
    int32_t fastAc[1 << kFastAcBits];
};

// Coefficients of one component for a progressive image: one DC value or one 8 x 8 block per
// block position.
struct CoefficientBuffer {
    int16_t* data = nullptr;
    int32_t blocksAcross = 0, blocksDown = 0;
    int32_t blockWidth = 0, blockHeight = 0, blockBytes = 0;

    int16_t* block(int32_t x, int32_t y) const
    {
        return data + (size_t(y) * size_t(blocksAcross) + size_t(x)) * size_t(blockBytes / 2);
    }
};

enum class Layout : int32_t { Grey, H1V1, H2V1, H1V2, H2V2 };

constexpr int kMaxComponents = 4;
constexpr int kMaxBlocksPerMcu = 10;
constexpr int kInputBufferBytes = 8192;
constexpr int kPushBackBytes = 128;
constexpr int kFillBytes = 128;

class Decoder {
public:
    explicit Decoder(const JpegReadCallback& reader) : reader_(reader) {}

    // Reads the headers up to and including the first frame header.
    void readHeaders();
    // Frame set-up and, for progressive images, every scan; sequential images stop at the first.
    void beginDecode();
    // Next output line: 0 delivered (line, bytes), 1 no lines left.
    int decodeRow(const uint8_t*& line, int32_t& bytes);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t components() const { return frameComponents_; }

    // ---- Input (jpeg_input.cpp) ----
    void refillInput();
    bool nextInputByte(uint8_t& byte); // false when the input is exhausted
    uint8_t endOfInputByte();          // FF, D9, FF, ... once the input is exhausted
    // True when the header reader has taken in a byte from past the end of the input (beyond
    // the bytes it holds ahead), so the marker just read was not in the data.
    bool readPastEnd() const { return bytesPastEnd_ * 8 > bitsLeft_ + 16; }
    uint8_t headerByte();
    void pushBack(uint8_t byte);
    uint32_t headerBits(int n);  // 1-16 bits of marker and segment data
    uint8_t entropyByte(); // stuffed bytes, markers, end of input (counted as fill)

    // Entropy-coded data is read through a 64-bit buffer, valid bits left-aligned.
    void refillEntropy();      // to at least 57 valid bits
    void resetEntropyReader(); // empty buffer, no fill seen, then refill
    void ensureEntropyBits()   // at least 32 valid bits: any code with its extra bits
    {
        if (entropyCount_ < 32)
            refillEntropy();
    }
    uint32_t peekEntropy(int n) const { return uint32_t(entropyBuffer_ >> (64 - n)); } // 1-32 bits
    void skipEntropy(int n)
    {
        entropyBuffer_ <<= n;
        entropyCount_ -= n;
    }
    uint32_t entropyBits(int n) // 0-16 bits
    {
        if (n == 0)
            return 0;
        ensureEntropyBits();
        const uint32_t bits = peekEntropy(n);
        skipEntropy(n);
        return bits;
    }
    // Fill bytes sit behind every data byte in the buffer, so some were decoded exactly when
    // more fill bits were taken in than valid bits are left.
    bool consumedFill() const { return fillBytes_ * 8 > entropyCount_; }
    void checkNotTruncated() const; // fails with kJpegTruncated when consumedFill()
    void primeHeaderBits();      // bits left := 16, then 32 header bits
    void restartBitReader();     // from header bits to entropy data, at a scan's start

    // ---- Markers and segments (jpeg_markers.cpp) ----
    void findStart();
    int processMarkers();
    void readHuffmanTables();
    void readQuantTables();
    void readFrameHeader();
    void readScanHeader();
    void computeMcuOrder();
    bool initScan();
    void initFrame();

    // ---- Entropy decoding (jpeg_entropy.cpp) ----
    void prepareHuffmanTables();
    int decodeSymbol(const HuffmanTable& table);
    int decodeSymbolAndBits(const HuffmanTable& table, int32_t& extra);
    int decodeLongCode(const HuffmanTable& table, int32_t node, uint32_t top);
    [[noreturn]] void noCodeFound() const;
    void decodeBaselineMcuRow();
    int decodeBaselineBlock(int component, int16_t* coefficients);
    void loadProgressiveMcuRow();
    void processRestart();
    void decodeProgressiveScans();
    void openScanBuffers(bool dcScan);

    // ---- Transforms and lines (jpeg_lines.cpp) ----
    void transformMcu(int32_t mcuIndex);
    void transformExpandedMcu(int32_t mcuIndex);
    void convertLine(int row);
    template <JpegPixelsFn8 toRgba8>
    void convertLineWith(int row);
    void readAdobeSegment();

    // Progressive scans (jpeg_entropy.cpp).
    using BlockDecoder = void (Decoder::*)(int component, int32_t x, int32_t y);
    void decodeScan(BlockDecoder blockDecoder);
    void stepBlockPosition(int c, int32_t* blockColumn, int32_t& dx, int32_t& dy) const;
    void decodeDcFirst(int component, int32_t x, int32_t y);
    void decodeDcRefine(int component, int32_t x, int32_t y);
    void decodeAcFirst(int component, int32_t x, int32_t y);
    void decodeAcRefine(int component, int32_t x, int32_t y);
    CoefficientBuffer* openCoefficientBuffer(int32_t across, int32_t down, int32_t blockWidth, int32_t blockHeight);

    Pool pool_;
    JpegReadCallback reader_;

    int32_t width_ = 0, height_ = 0;
    bool progressive_ = false;

    uint8_t* huffCounts_[8] = {};  // 17 bytes per slot, index 1-16
    uint8_t* huffSymbols_[8] = {}; // 256 bytes per slot
    int16_t* quant_[4] = {};       // 64 entries in zigzag order

    Layout layout_ = Layout::Grey;
    int32_t frameComponents_ = 0;
    int32_t compH_[kMaxComponents] = {}, compV_[kMaxComponents] = {};
    int32_t compQuant_[kMaxComponents] = {}, compId_[kMaxComponents] = {};
    int32_t blocksAcross_[kMaxComponents] = {}, blocksDown_[kMaxComponents] = {};

    int32_t scanComponents_ = 0;
    int32_t scanList_[kMaxComponents] = {};
    int32_t dcSelector_[kMaxComponents] = {}, acSelector_[kMaxComponents] = {};
    int32_t spectralStart_ = 0, spectralEnd_ = 0, successiveLow_ = 0, successiveHigh_ = 0;

    int32_t mcuWidth_ = 0, mcuHeight_ = 0;
    int32_t blocksPerMcu_ = 0, blocksPerMcuRow_ = 0;
    int32_t mcusPerRow_ = 0, mcusPerColumn_ = 0;
    int32_t mcuOrder_[kMaxBlocksPerMcu] = {};

    int32_t linesLeft_ = 0, linesLeftInMcuRow_ = 0;
    int32_t lineBytes_ = 0, paddedLineBytes_ = 0, bytesPerPixel_ = 0;

    HuffmanTable* huffTables_[8] = {};
    CoefficientBuffer* dcBuffers_[kMaxComponents] = {};
    CoefficientBuffer* acBuffers_[kMaxComponents] = {};
    int32_t eobRun_ = 0;
    bool dcComplete_[kMaxComponents] = {}; // a first DC scan of the component was decoded
    int32_t blockRow_[kMaxComponents] = {};

    // Input: push-back room | buffer | room for the FF D9 fill.
    uint8_t inputStorage_[kPushBackBytes + kInputBufferBytes + kFillBytes] = {};
    uint8_t* inputPos_ = inputStorage_ + kPushBackBytes;
    int32_t inputLeft_ = 0;
    int32_t endToggle_ = 0;
    int64_t bytesPastEnd_ = 0; // made up by endOfInputByte()
    bool inputEnded_ = false;
    int32_t bitsLeft_ = 0;
    uint32_t bitBuffer_ = 0;
    uint64_t entropyBuffer_ = 0;
    int32_t entropyCount_ = 0; // valid bits in entropyBuffer_
    int64_t fillBytes_ = 0;    // bytes past the entropy data taken into entropyBuffer_

    int32_t restartInterval_ = 0, restartsLeft_ = 0, nextRestart_ = 0;

    int32_t frameMcusPerRow_ = 0, frameMcusPerColumn_ = 0, frameBlocksPerMcu_ = 0;
    int32_t expandedBlocksPerMcu_ = 0, expandedBlocksPerRow_ = 0, expandedBlocksPerComponent_ = 0;
    bool frequencyUpsampling_ = false;
    int32_t adobeTransform_ = -1; // colour transform of an Adobe segment, -1 when none was read
    bool rgbComponents_ = false;  // three components that hold R, G, B rather than Y, Cb, Cr

    int32_t dcPrediction_[kMaxComponents] = {};
    int16_t* mcuCoefficients_ = nullptr; // blocksPerMcu x 64, natural order
    int32_t lastCount_[kMaxBlocksPerMcu] = {};
    uint8_t* samples_ = nullptr; // one MCU row, 64 bytes per block
    uint8_t* lineBuffer_[2] = {};
    bool ready_ = false;
};

} // namespace norix::jpeg
