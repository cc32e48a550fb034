// Marker and segment parsing of the JPEG decoder, frame and scan set-up.
#include "graphics/jpeg_internal.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace norix::jpeg {

namespace {
// readFrameHeader refuses a height or width of 0 or above this, so a padded colour line is at most
// 16384 x 4 bytes.
constexpr int kMaxSide = 16384;
// initFrame fails with kJpegRowTooWide when one MCU row of the frame would hold more blocks than
// this.
constexpr int kMaxBlocksPerMcuRow = 8192;
// findStart fails once this many bytes past the first two have been read without finding FF D8.
constexpr int kStartSearchBytes = 4095;
} // namespace

void Decoder::readHeaders()
{
    // The header reader must hold its 16 bits ahead before the first headerBits(8) can return the
    // stream's first byte.
    primeHeaderBits();
    // Every block starts with a count of 64, the same value initFrame sets again.
    std::fill(std::begin(lastCount_), std::end(lastCount_), 64);
    findStart();
    // processMarkers stops at the first frame, scan or image marker. Only C0 and C1 (sequential
    // Huffman) and C2 (progressive Huffman) are decoded; a scan or EOI before any frame ends in
    // kJpegUnsupportedFrame.
    switch (processMarkers()) {
    case 0xC0:
    case 0xC1:
        progressive_ = false;
        break;
    case 0xC2:
        progressive_ = true;
        break;
    case 0xC9:
        fail(kJpegArithmeticCoding);
    default:
        fail(kJpegUnsupportedFrame);
    }
    // The frame segment follows its marker directly, so its length is the next 16 bits.
    readFrameHeader();
}

// The start marker may follow a short preamble of other data (up to 4095 bytes).
void Decoder::findStart()
{
    // Two bytes are tracked as a pair, so an FF D8 split anywhere in the preamble is still seen:
    // for "41 FF D8", the pair (41, FF) is followed by (FF, D8).
    uint32_t last = headerBits(8);
    uint32_t current = headerBits(8);
    if (last == 0xFF && current == 0xD8)
        return;
    for (int read = 0;; ++read) {
        if (read == kStartSearchBytes)
            fail(kJpegNoStartMarker);
        last = current;
        current = headerBits(8);
        if (last == 0xFF && current == 0xD8)
            break;
        // An EOI before any SOI means the data holds no image.
        if (last == 0xFF && current == 0xD9)
            fail(kJpegNoStartMarker);
    }
    // A real start marker is followed by the next marker's FF.
    if ((bitBuffer_ >> 24) != 0xFF)
        fail(kJpegNoStartMarker);
}

// Reads table and restart segments and skips the others, up to the next marker that starts a
// frame or a scan or ends the image; returns that marker's code.
int Decoder::processMarkers()
{
    // Bytes before an FF are skipped. Once the input runs out, headerByte yields FF D9 pairs, so
    // this loop ends at an EOI rather than spinning.
    for (;;) {
        uint32_t c;
        do {
            while (headerBits(8) != 0xFF) {
            }
            // Any run of FF fill bytes before the code is skipped.
            do
                c = headerBits(8);
            while (c == 0xFF);
        } while (c == 0x00); // a stuffed zero, not a marker

        switch (c) {
        case 0xC4:
            readHuffmanTables();
            break;
        case 0xDB:
            readQuantTables();
            break;
        case 0xDD:
            // A restart segment is exactly 4 bytes long; an interval of 0 turns restarts off,
            // since initScan only sets up the counters for a non-zero one.
            if (headerBits(16) != 4)
                fail(kJpegBadRestartSegment);
            restartInterval_ = int32_t(headerBits(16));
            break;
        case 0xEE:
            readAdobeSegment();
            break;
        // DAC carries conditioning for arithmetic coding, which is not decoded.
        case 0xCC:
            fail(kJpegArithmeticCoding);
        // TEM, JPG and RST markers have no place between segments.
        case 0x01:
        case 0xC8:
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
            fail(kJpegUnexpectedMarker);
        // Frame starts, SOI, EOI and SOS are left to the caller, which decides which of them it
        // accepts.
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
        case 0xD8:
        case 0xD9:
        case 0xDA:
            return int(c);
        default: { // APPn, COM, DNL, DHP, EXP, JPGn, reserved: skipped by their length
            const uint32_t length = headerBits(16);
            // The length counts its own two bytes: a length of 2 has no body, while 0 or 1 is
            // malformed.
            if (length < 2)
                fail(kJpegBadSegmentLength);
            for (uint32_t i = 2; i < length; ++i)
                headerBits(8);
            break;
        }
        }
    }
}

// APP14 of Adobe's files: "Adobe", version, two flag words, then the colour transform (0 none,
// so three components are R, G, B; 1 YCbCr). Other APP14 segments are skipped.
void Decoder::readAdobeSegment()
{
    const uint32_t length = headerBits(16);
    if (length < 2)
        fail(kJpegBadSegmentLength);
    // The Adobe body is 12 bytes: "Adobe" (5), version (2), two flag words (4), then the transform
    // byte at body[11].
    uint8_t body[12] = {};
    uint32_t read = 2;
    // At most 12 body bytes are kept and the rest are skipped. A segment shorter than 14 leaves
    // zeros in body but is ignored below.
    for (; read < length && read - 2 < sizeof body; ++read)
        body[read - 2] = uint8_t(headerBits(8));
    for (; read < length; ++read)
        headerBits(8);
    if (length >= 14 && std::memcmp(body, "Adobe", 5) == 0)
        adobeTransform_ = body[11];
}

void Decoder::readHuffmanTables()
{
    // One segment may define several tables, each taking 1 + 16 + total bytes from left.
    int32_t left = int32_t(headerBits(16));
    if (left < 2)
        fail(kJpegBadHuffmanSegment);
    left -= 2;
    while (left > 0) {
        const uint32_t b = headerBits(8);
        uint8_t counts[17] = {};
        int total = 0;
        for (int i = 1; i <= 16; ++i) {
            counts[i] = uint8_t(headerBits(8));
            total += counts[i];
        }
        // More than 255 symbols would not fit the 256-byte symbol table.
        if (total > 255)
            fail(kJpegBadHuffmanCounts);
        uint8_t symbols[256] = {};
        for (int i = 0; i < total; ++i)
            symbols[i] = uint8_t(headerBits(8));
        if (left < 17 + total)
            fail(kJpegBadHuffmanSegment);
        left -= 17 + total;

        // The low nibble is the table id, and the AC class adds 4: DC tables 0-3 use slots 0-3 and
        // AC tables use 4-7, so b = 0x11 gives slot 5. readScanHeader numbers AC selectors the
        // same way.
        const int slot = int(b & 15) + int((b >> 4) & 1) * 4;
        if (slot >= 8)
            fail(kJpegBadHuffmanSlot);
        // Counts that claim more codes of some length than the code space holds are no prefix
        // code: their codes would run past the decode tables.
        uint32_t codes = 0;
        // This counts free code space level by level. If counts[1] = 2, codes becomes 2, which is
        // not above 2, and the shift makes it 4; one 2-bit code then makes 5 > 4 and fails.
        for (int length = 1; length <= 16; ++length) {
            codes += counts[length];
            if (codes > (1u << length))
                fail(kJpegBadHuffmanCounts);
            codes <<= 1;
        }
        // Each slot's storage is allocated once; a later table for the same slot overwrites it in
        // place.
        if (!huffCounts_[slot]) {
            huffCounts_[slot] = pool_.allocateArray<uint8_t>(17);
            huffSymbols_[slot] = pool_.allocateArray<uint8_t>(256);
        }
        std::memcpy(huffCounts_[slot], counts, 17);
        std::memcpy(huffSymbols_[slot], symbols, 256);
    }
}

void Decoder::readQuantTables()
{
    int32_t left = int32_t(headerBits(16));
    if (left < 2)
        fail(kJpegBadQuantSegment);
    left -= 2;
    while (left > 0) {
        const uint32_t b = headerBits(8);
        // The low nibble is the slot and a non-zero high nibble means 16-bit entries: each table
        // takes 65 or 129 bytes of the segment.
        const uint32_t slot = b & 15;
        if (slot >= 4)
            fail(kJpegBadQuantSlot);
        if (!quant_[slot])
            quant_[slot] = pool_.allocateArray<int16_t>(64);
        const bool sixteenBit = (b >> 4) != 0;
        for (int i = 0; i < 64; ++i)
            quant_[slot][i] = int16_t(sixteenBit ? headerBits(16) : headerBits(8)); // > 32767 wraps
        const int32_t size = sixteenBit ? 129 : 65;
        if (left < size)
            fail(kJpegShortQuantSegment);
        left -= size;
    }
}

void Decoder::readFrameHeader()
{
    // The length is checked once the component count is known: 8 + 3 per component, so 17 for
    // three components.
    const uint32_t length = headerBits(16);
    if (headerBits(8) != 8)
        fail(kJpegBadPrecision);
    height_ = int32_t(headerBits(16));
    if (height_ == 0 || height_ > kMaxSide)
        fail(kJpegBadHeight);
    width_ = int32_t(headerBits(16));
    if (width_ == 0 || width_ > kMaxSide)
        fail(kJpegBadWidth);
    // A count of 0 or 2 passes here; initFrame accepts only 1 or 3.
    frameComponents_ = int32_t(headerBits(8));
    if (frameComponents_ > kMaxComponents)
        fail(kJpegTooManyComponents);
    if (length != uint32_t(frameComponents_ * 3 + 8))
        fail(kJpegBadFrameLength);
    for (int i = 0; i < frameComponents_; ++i) {
        compId_[i] = int32_t(headerBits(8));
        // The horizontal and vertical sampling factors share one byte, read as two 4-bit fields.
        compH_[i] = int32_t(headerBits(4));
        compV_[i] = int32_t(headerBits(4));
        compQuant_[i] = int32_t(headerBits(8));
    }
}

// Scans that name a component twice, or more components than the frame has, are refused: their
// MCUs would not fit the decoder's block lists.
void Decoder::readScanHeader()
{
    // The length is 6 + 2 per scan component, for example 12 for three.
    const uint32_t length = headerBits(16);
    scanComponents_ = int32_t(headerBits(8));
    if (scanComponents_ < 1 || scanComponents_ > kMaxComponents || length != uint32_t(scanComponents_ * 2 + 6))
        fail(kJpegBadScanHeader);
    if (scanComponents_ > frameComponents_)
        fail(kJpegBadScanHeader);
    for (int i = 0; i < scanComponents_; ++i) {
        const int32_t id = int32_t(headerBits(8));
        const uint32_t tables = headerBits(8);
        int c = 0;
        while (c < frameComponents_ && compId_[c] != id)
            ++c;
        if (c == frameComponents_)
            fail(kJpegBadScanComponent);
        // scanList_ holds frame component indices, so naming a component twice is caught here.
        if (std::find(scanList_, scanList_ + i, c) != scanList_ + i)
            fail(kJpegBadScanHeader);
        scanList_[i] = c;
        dcSelector_[c] = int32_t(tables >> 4);
        acSelector_[c] = int32_t(tables & 15) + 4;
    }
    spectralStart_ = int32_t(headerBits(8));
    spectralEnd_ = int32_t(headerBits(8));
    successiveHigh_ = int32_t(headerBits(4));
    successiveLow_ = int32_t(headerBits(4));
    // For sequential frames the spectral range is always the whole block, whatever the header
    // says.
    if (!progressive_) {
        spectralStart_ = 0;
        spectralEnd_ = 63;
    }
}

void Decoder::computeMcuOrder()
{
    int32_t hMax = 1, vMax = 1;
    for (int i = 0; i < frameComponents_; ++i) {
        hMax = std::max(hMax, compH_[i]);
        vMax = std::max(vMax, compV_[i]);
    }
    for (int i = 0; i < frameComponents_; ++i) {
        // Each component's size is scaled by its share of the largest factors, rounded up, then
        // counted in 8-pixel blocks. For width 100 with hMax 2, luma (H 2) gets 13 blocks across
        // and chroma (H 1) gets 50 pixels, or 7 blocks.
        blocksAcross_[i] = ((width_ * compH_[i] + hMax - 1) / hMax + 7) / 8;
        blocksDown_[i] = ((height_ * compV_[i] + vMax - 1) / vMax + 7) / 8;
    }
    // A single-component scan is not interleaved: one block per MCU, walking that component's own
    // block grid.
    if (scanComponents_ == 1) {
        const int c = scanList_[0];
        mcusPerRow_ = blocksAcross_[c];
        mcusPerColumn_ = blocksDown_[c];
        blocksPerMcu_ = 1;
        mcuOrder_[0] = c;
        return;
    }
    // Interleaved MCUs cover hMax x vMax blocks of the frame: width 100 is 13 blocks, so (13 + 1)
    // / 2 = 7 MCUs with hMax 2.
    mcusPerRow_ = ((width_ + 7) / 8 + hMax - 1) / hMax;
    mcusPerColumn_ = ((height_ + 7) / 8 + vMax - 1) / vMax;
    blocksPerMcu_ = 0;
    // Each scan component adds its H x V blocks in scan order; H2V2 YCbCr gives Y Y Y Y Cb Cr.
    for (int i = 0; i < scanComponents_; ++i) {
        const int c = scanList_[i];
        for (int j = 0; j < compH_[c] * compV_[c]; ++j) {
            if (blocksPerMcu_ == kMaxBlocksPerMcu)
                fail(kJpegBadScanHeader);
            mcuOrder_[blocksPerMcu_++] = c;
        }
    }
}

bool Decoder::initScan()
{
    const int marker = processMarkers();
    if (marker == 0xD9)
        return false;
    if (marker != 0xDA)
        fail(kJpegUnexpectedMarker);
    readScanHeader();
    computeMcuOrder();
    prepareHuffmanTables();
    for (int i = 0; i < scanComponents_; ++i) {
        const int32_t q = compQuant_[scanList_[i]];
        // Quantisation selectors come unchecked from the frame header, so they are checked here,
        // only for the components this scan codes.
        if (q < 0 || q > 3 || !quant_[q])
            fail(kJpegUndefinedQuantTable);
    }
    std::fill(std::begin(dcPrediction_), std::end(dcPrediction_), 0);
    eobRun_ = 0;
    if (restartInterval_ != 0) {
        restartsLeft_ = restartInterval_;
        nextRestart_ = 0;
    }
    // This must come last: after it the bytes the header reader holds ahead belong to the entropy
    // reader, so no header field may be read from here on.
    restartBitReader();
    return true;
}

namespace {

// Picks a colour layout by the luma sampling factors. blocksPerMcu is H x V luma blocks plus one
// Cb and one Cr block, and the MCU measures 8H x 8V pixels.
struct LayoutRow {
    int32_t h, v;
    Layout layout;
    int32_t blocksPerMcu, mcuWidth, mcuHeight;
};
constexpr LayoutRow kColourLayouts[] = {
    {1, 1, Layout::H1V1, 3, 8, 8},
    {2, 1, Layout::H2V1, 4, 16, 8},
    {1, 2, Layout::H1V2, 4, 8, 16},
    {2, 2, Layout::H2V2, 6, 16, 16},
};

} // namespace

void Decoder::initFrame()
{
    if (frameComponents_ != 1 && frameComponents_ != 3)
        fail(kJpegUnsupportedComponents);
    int32_t blocksPerMcu = 1;
    if (frameComponents_ == 1) {
        if (compH_[0] != 1 || compV_[0] != 1)
            fail(kJpegUnsupportedSampling);
        layout_ = Layout::Grey;
        mcuWidth_ = mcuHeight_ = 8;
        bytesPerPixel_ = 1;
    } else {
        const LayoutRow* row = nullptr;
        for (const LayoutRow& r : kColourLayouts)
            if (r.h == compH_[0] && r.v == compV_[0])
                row = &r;
        if (!row || compH_[1] != 1 || compV_[1] != 1 || compH_[2] != 1 || compV_[2] != 1)
            fail(kJpegUnsupportedSampling);
        layout_ = row->layout;
        // An Adobe segment decides when one was read (transform 0 means RGB); otherwise component
        // ids 'R', 'G', 'B' do.
        rgbComponents_ = adobeTransform_ >= 0 ? adobeTransform_ == 0
                                              : compId_[0] == 'R' && compId_[1] == 'G' && compId_[2] == 'B';
        blocksPerMcu = row->blocksPerMcu;
        mcuWidth_ = row->mcuWidth;
        mcuHeight_ = row->mcuHeight;
        bytesPerPixel_ = 4;
    }
    frameBlocksPerMcu_ = blocksPerMcu;
    blocksPerMcu_ = blocksPerMcu;
    // Rounded up, so width 100 with 16-pixel MCUs gives 7 MCUs, covering 112 pixels.
    frameMcusPerRow_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
    frameMcusPerColumn_ = (height_ + mcuHeight_ - 1) / mcuHeight_;
    lineBytes_ = width_ * bytesPerPixel_;
    // Converters write whole MCUs, and rounding the width up to 16 pixels covers both 8- and
    // 16-pixel MCUs: width 100 gives 112 x 4 = 448 bytes.
    paddedLineBytes_ = ((width_ + 15) & ~15) * bytesPerPixel_;
    lineBuffer_[0] = pool_.allocateArray<uint8_t>(size_t(paddedLineBytes_));
    // H1V2 converts two lines at once, the second into this buffer.
    if (layout_ == Layout::H1V2)
        lineBuffer_[1] = pool_.allocateArray<uint8_t>(size_t(paddedLineBytes_));
    blocksPerMcuRow_ = frameMcusPerRow_ * blocksPerMcu;
    if (blocksPerMcuRow_ > kMaxBlocksPerMcuRow)
        fail(kJpegRowTooWide);
    mcuCoefficients_ = pool_.allocateArray<int16_t>(size_t(blocksPerMcu) * 64);
    std::fill(std::begin(lastCount_), std::end(lastCount_), 64);
    expandedBlocksPerComponent_ = compH_[0] * compV_[0];
    expandedBlocksPerMcu_ = expandedBlocksPerComponent_ * frameComponents_;
    expandedBlocksPerRow_ = expandedBlocksPerMcu_ * frameMcusPerRow_;
    // Only colour H2V2 gives 12 (4 blocks x 3 components). H2V1 and H1V2 give 6 and grey gives 1,
    // so only H2V2 upsamples in the DCT domain.
    frequencyUpsampling_ = expandedBlocksPerMcu_ == 12;
    const int32_t sampleBlocks = frequencyUpsampling_ ? expandedBlocksPerRow_ : blocksPerMcuRow_;
    samples_ = pool_.allocateArray<uint8_t>(size_t(sampleBlocks) * 64);
    linesLeft_ = height_;
    // With no lines left in the current MCU row, the first decodeRow decodes one.
    linesLeftInMcuRow_ = 0;
}

void Decoder::beginDecode()
{
    initFrame();
    if (progressive_) {
        // Progressive images decode every scan here; sequential images decode their MCU rows later
        // in decodeRow.
        decodeProgressiveScans();
    } else {
        if (!initScan())
            fail(kJpegUnexpectedMarker);
        // Only the first scan is read, and the line loop takes its MCUs for the frame's: a scan
        // without every component would not fill the rows.
        if (scanComponents_ != frameComponents_)
            fail(kJpegBadScanHeader);
    }
    // decodeRow returns -1 until this is set.
    ready_ = true;
}

} // namespace norix::jpeg
