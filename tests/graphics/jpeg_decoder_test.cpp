/*
 * Tests decodeJpeg through decode(), which feeds a byte vector to it through a memory reader and
 * collects the pixels, sizes and error code. CraftedJpeg assembles a tiny valid stream from
 * separately editable parts. Each entry in the case tables changes one part and expects either a
 * specific error code or a clean mid-grey decode. Tests on fixture files compare decodes against
 * reference PNM images and check that progressive and restart files match their sequential twins.
 * They also cover channel conversion, colour-transform marks and cut-short data, using scanData
 * and findMarker to locate the bytes to cut or edit.
 */
#include "graphics/jpeg_decoder.h"

#include "fixture_files.h"

#include "test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace norix {
namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    // Each output starts at a value a finished call leaves behind only if it failed to write it,
    // so tests can see that width, height and stored were all set to zero after a failure.
    int32_t width = -1, height = -1, stored = -1, error = 1;
    // The decoder's pixel buffer is released with std::free.
    std::unique_ptr<uint8_t, decltype(&std::free)> pixels{nullptr, &std::free};
    int64_t byteCount = 0;
};

Decoded decode(const Bytes& data, int32_t channels = -1)
{
    JpegMemoryReader memory{data.size(), data.data(), 0};
    Decoded d;
    // A channels value of -1 asks for the stored channel count; the colour test below shows this
    // matches a 3-channel decode.
    const JpegPixels px = decodeJpeg({&memory, readJpegFromMemory}, d.width, d.height, d.stored, channels, &d.error);
    d.pixels.reset(px.pixels);
    d.byteCount = px.byteCount;
    return d;
}

// ---- Crafted streams --------------------------------------------------------------------------

Bytes segment(uint8_t marker, const Bytes& payload)
{
    // The big-endian length field counts its own two bytes plus the payload; the two marker bytes
    // come on top of that.
    const size_t length = payload.size() + 2;
    Bytes s;
    s.reserve(length + 2);
    for (uint8_t b : {uint8_t(0xFF), marker, uint8_t(length >> 8), uint8_t(length)})
        s.push_back(b);
    for (uint8_t b : payload)
        s.push_back(b);
    return s;
}

Bytes dqt(uint8_t slotByte, int entry = 1)
{
    Bytes p{slotByte};
    // A nonzero high nibble selects 16-bit entries written big-endian; otherwise each of the 64
    // entries is one byte. The low nibble is the table slot.
    for (int i = 0; i < 64; ++i) {
        if (slotByte >> 4)
            p.push_back(uint8_t(entry >> 8));
        p.push_back(uint8_t(entry));
    }
    return segment(0xDB, p);
}

// counts[i] = number of codes of length i + 1.
Bytes dht(uint8_t slotByte, Bytes counts, const Bytes& symbols)
{
    // Shorter count lists are padded with zeros up to all 16 code lengths.
    counts.resize(16);
    Bytes p{slotByte};
    test::append(p, counts);
    test::append(p, symbols);
    return segment(0xC4, p);
}

struct Component {
    uint8_t id, sampling, quant;
};
struct ScanComponent {
    uint8_t id, tables;
};

// A small baseline stream (default: 8 x 8 grey; every block codes DC 0 and end-of-block with
// one-bit codes) whose parts the tests change one at a time.
struct CraftedJpeg {
    Bytes prefix;
    Bytes afterStart;
    // One table of each kind in slot 0; the single entropy byte 0x00 holds four two-bit blocks, of
    // which the 8 × 8 image reads only one.
    Bytes tables = concat({dqt(0x00), dht(0x00, {1}, {0x00}), dht(0x10, {1}, {0x00})});
    uint8_t frameMarker = 0xC0;
    uint8_t precision = 8;
    uint16_t width = 8, height = 8;
    std::vector<Component> components{{1, 0x11, 0}};
    // Added to the low byte of the frame length, so a delta corrupts the declared length without
    // moving any bytes.
    int frameLengthDelta = 0;
    Bytes beforeScan;
    bool hasScan = true;
    std::vector<ScanComponent> scan{{1, 0x00}};
    int scanLengthDelta = 0;
    // Spectral selection start and end, then the successive-approximation byte with Ah in the high
    // nibble and Al in the low.
    uint8_t ss = 0, se = 63, ahal = 0;
    Bytes entropy{0x00};
    Bytes afterScan;

    static Bytes concat(std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const Bytes& p : parts)
            test::append(all, p);
        return all;
    }

    Bytes bytes() const
    {
        Bytes frame{precision, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width),
                    uint8_t(components.size())};
        for (const Component& c : components)
            test::append(frame, {c.id, c.sampling, c.quant});
        Bytes sof = segment(frameMarker, frame);
        // Only byte 3, the low length byte, changes, so a delta that carries past 255 wraps rather
        // than reaching the high byte.
        sof[3] = uint8_t(sof[3] + frameLengthDelta);
        Bytes sos;
        if (hasScan) {
            Bytes header{uint8_t(scan.size())};
            for (const ScanComponent& c : scan)
                test::append(header, {c.id, c.tables});
            test::append(header, {ss, se, ahal});
            sos = segment(0xDA, header);
            sos[3] = uint8_t(sos[3] + scanLengthDelta);
            test::append(sos, entropy);
        }
        // Stream order: optional junk, start marker, afterStart, tables, frame, beforeScan, scan
        // header with its entropy data, afterScan, end marker.
        return concat({prefix, {0xFF, 0xD8}, afterStart, tables, sof, beforeScan, sos, afterScan, {0xFF, 0xD9}});
    }
};

CraftedJpeg colourJpeg(uint8_t lumaSampling = 0x11)
{
    CraftedJpeg j;
    // All three components share quantisation slot 0 and both Huffman tables in slot 0.
    j.components = {{1, lumaSampling, 0}, {2, 0x11, 0}, {3, 0x11, 0}};
    j.scan = {{1, 0x00}, {2, 0x00}, {3, 0x00}};
    return j;
}

// A progressive 8 x 8 grey stream: a DC scan (DC 0), then a scan of AC band 1-63 whose one-bit
// entropy data 0 repeats the two-bit code 00 of acSymbol (01 is the end of band).
CraftedJpeg progressiveAcScan(uint8_t acSymbol)
{
    CraftedJpeg j;
    j.frameMarker = 0xC2;
    j.tables = CraftedJpeg::concat({dqt(0x00), dht(0x00, {1}, {0x00}), dht(0x10, {2}, {acSymbol, 0x00})});
    // A one-component DC-only scan (Ss 0, Se 0, Ah/Al 0) with one entropy byte comes before the AC
    // scan, so each block gets its DC before its AC band.
    j.beforeScan = CraftedJpeg::concat({segment(0xDA, {1, 1, 0x00, 0, 0, 0}), {0x00}});
    j.ss = 1;
    // Two zero bytes supply sixteen 0-bits for the AC codes.
    j.entropy = {0x00, 0x00};
    return j;
}

bool allBytesAre(const Decoded& d, std::initializer_list<uint8_t> pixel)
{
    // The expected pixel repeats every n bytes, so {128, 128, 128} checks every RGB sample.
    const size_t n = pixel.size();
    for (int64_t i = 0; i < d.byteCount; ++i)
        if (d.pixels.get()[i] != pixel.begin()[size_t(i) % n])
            return false;
    // An empty result never counts as a match.
    return d.byteCount > 0;
}

TEST(JpegDecoder, CraftedStreamDecodesToMidGrey)
{
    const Decoded d = decode(CraftedJpeg().bytes());
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.width, 8);
    EXPECT_EQ(d.height, 8);
    EXPECT_EQ(d.stored, 1);
    // A DC of 0 gives the mid value 128 after the level shift.
    EXPECT_TRUE(allBytesAre(d, {128}));
}

TEST(JpegDecoder, EmptyInputHasNoStartMarker)
{
    const Decoded d = decode({});
    EXPECT_EQ(d.error, kJpegNoStartMarker);
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
    // Even with nothing to read, the dimensions and stored count are written as zeros.
    EXPECT_EQ(d.stored, 0);
}

TEST(JpegDecoder, StartMarkerIsFoundAfterAtMost4095OtherBytes)
{
    CraftedJpeg j;
    j.prefix.assign(4095, 0x00);
    // 4095 zero bytes before the start marker are skipped; with one more, the search gives up.
    EXPECT_EQ(decode(j.bytes()).error, 0);
    j.prefix.assign(4096, 0x00);
    EXPECT_EQ(decode(j.bytes()).error, kJpegNoStartMarker);
}

struct ErrorCase {
    const char* name;
    void (*change)(CraftedJpeg&);
    int32_t expected;
};

const ErrorCase kErrorCases[] = {
    {"searched start marker not followed by a marker",
     [](CraftedJpeg& j) {
         // A non-empty prefix makes the decoder search for the start marker, and the 0x00 that
         // follows it is not a marker.
         j.prefix = {0x00};
         j.afterStart = {0x00};
     },
     kJpegNoStartMarker},
    {"end marker before the start", [](CraftedJpeg& j) { j.prefix = {0x12, 0xFF, 0xD9}; }, kJpegNoStartMarker},
    {"lossless frame", [](CraftedJpeg& j) { j.frameMarker = 0xC3; }, kJpegUnsupportedFrame},
    {"scan before any frame", [](CraftedJpeg& j) { test::append(j.tables, {0xFF, 0xDA}); }, kJpegUnsupportedFrame},
    {"arithmetic frame", [](CraftedJpeg& j) { j.frameMarker = 0xC9; }, kJpegArithmeticCoding},
    {"DAC segment", [](CraftedJpeg& j) { j.tables = CraftedJpeg::concat({segment(0xCC, {0, 0}), j.tables}); }, kJpegArithmeticCoding},
    {"TEM marker", [](CraftedJpeg& j) { test::append(j.tables, {0xFF, 0x01}); }, kJpegUnexpectedMarker},
    {"RST marker in the headers", [](CraftedJpeg& j) { j.beforeScan = {0xFF, 0xD3}; }, kJpegUnexpectedMarker},
    {"sequential image without a scan", [](CraftedJpeg& j) { j.hasScan = false; }, kJpegUnexpectedMarker},
    {"DRI length 5", [](CraftedJpeg& j) { j.beforeScan = segment(0xDD, {0, 1, 0}); }, kJpegBadRestartSegment},
    {"APP0 length 1", [](CraftedJpeg& j) { j.afterStart = {0xFF, 0xE0, 0x00, 0x01}; }, kJpegBadSegmentLength},
    {"SOF length off by one", [](CraftedJpeg& j) { j.frameLengthDelta = 1; }, kJpegBadFrameLength},
    {"five components", [](CraftedJpeg& j) { j.components.assign(5, {1, 0x11, 0}); }, kJpegTooManyComponents},
    {"width 0", [](CraftedJpeg& j) { j.width = 0; }, kJpegBadWidth},
    {"width 16385", [](CraftedJpeg& j) { j.width = 16385; }, kJpegBadWidth},
    {"height 0", [](CraftedJpeg& j) { j.height = 0; }, kJpegBadHeight},
    {"height 16385", [](CraftedJpeg& j) { j.height = 16385; }, kJpegBadHeight},
    {"12-bit samples", [](CraftedJpeg& j) { j.precision = 12; }, kJpegBadPrecision},
    {"DQT slot 4", [](CraftedJpeg& j) { j.tables = dqt(0x04); }, kJpegBadQuantSlot},
    {"DQT length 1", [](CraftedJpeg& j) { j.afterStart = {0xFF, 0xDB, 0x00, 0x01}; }, kJpegBadQuantSegment},
    {"DQT shorter than its table",
     [](CraftedJpeg& j) {
         Bytes s = dqt(0x00);
         // Lowering the declared length by one leaves the table one byte short.
         s[3] = uint8_t(s[3] - 1);
         j.afterStart = s;
     },
     kJpegShortQuantSegment},
    {"DHT length 1", [](CraftedJpeg& j) { j.afterStart = {0xFF, 0xC4, 0x00, 0x01}; }, kJpegBadHuffmanSegment},
    {"DHT shorter than its table",
     [](CraftedJpeg& j) {
         Bytes s = dht(0x00, {1}, {0x00});
         s[3] = uint8_t(s[3] - 1);
         j.afterStart = s;
     },
     kJpegBadHuffmanSegment},
    {"DHT slot 8", [](CraftedJpeg& j) { j.afterStart = dht(0x08, {1}, {0}); }, kJpegBadHuffmanSlot},
    {"DHT class 1 table 15", [](CraftedJpeg& j) { j.afterStart = dht(0x1F, {1}, {0}); }, kJpegBadHuffmanSlot},
    {"DHT with 256 codes",
     [](CraftedJpeg& j) {
         Bytes counts(16, 0);
         // 1 code of length 15 plus 255 of length 16 makes 256 codes, one more than the accepted
         // case further down.
         counts[14] = 1;
         counts[15] = 255;
         j.afterStart = dht(0x00, counts, Bytes(256, 0));
     },
     kJpegBadHuffmanCounts},
    {"DHT over-subscribing the code space", [](CraftedJpeg& j) { j.afterStart = dht(0x00, {3}, {0, 1, 2}); },
     kJpegBadHuffmanCounts},
    {"two components", [](CraftedJpeg& j) { j.components = {{1, 0x11, 0}, {2, 0x11, 0}}; }, kJpegUnsupportedComponents},
    {"grey sampled 2x2", [](CraftedJpeg& j) { j.components = {{1, 0x22, 0}}; }, kJpegUnsupportedSampling},
    {"luma sampled 3x1", [](CraftedJpeg& j) { j = colourJpeg(0x31); }, kJpegUnsupportedSampling},
    {"chroma sampled 2x1",
     [](CraftedJpeg& j) {
         j = colourJpeg(0x22);
         j.components[2].sampling = 0x21;
     },
     kJpegUnsupportedSampling},
    {"scan names an unknown component", [](CraftedJpeg& j) { j.scan = {{7, 0x00}}; }, kJpegBadScanComponent},
    {"scan with no component",
     [](CraftedJpeg& j) {
         j.scan = {};
     },
     kJpegBadScanHeader},
    {"scan length off by one", [](CraftedJpeg& j) { j.scanLengthDelta = 1; }, kJpegBadScanHeader},
    {"scan names a component twice",
     [](CraftedJpeg& j) {
         j = colourJpeg();
         // Component 1 appears twice, still three entries for a frame of three components.
         j.scan = {{1, 0x00}, {1, 0x00}, {2, 0x00}};
     },
     kJpegBadScanHeader},
    {"scan with more components than the frame", [](CraftedJpeg& j) { j.scan = {{1, 0x00}, {1, 0x00}}; },
     kJpegBadScanHeader},
    {"sequential first scan without every component",
     [](CraftedJpeg& j) {
         j = colourJpeg(0x22);
         // With luma sampled 2 × 2, a first sequential scan that lists only luma is still
         // rejected.
         j.scan = {{1, 0x00}};
     },
     kJpegBadScanHeader},
    {"undefined Huffman table", [](CraftedJpeg& j) { j.scan = {{1, 0x11}}; }, kJpegUndefinedHuffmanTable},
    {"undefined quantisation table", [](CraftedJpeg& j) { j.components[0].quant = 1; }, kJpegUndefinedQuantTable},
    {"quantisation selector out of range", [](CraftedJpeg& j) { j.components[0].quant = 9; },
     kJpegUndefinedQuantTable},
    {"progressive Ss above Se",
     [](CraftedJpeg& j) {
         j.frameMarker = 0xC2;
         // Ss 2 lies above Se 1.
         j.ss = 2, j.se = 1;
     },
     kJpegBadSpectralRange},
    {"progressive DC scan with AC band",
     [](CraftedJpeg& j) {
         j.frameMarker = 0xC2;
         j.ss = 0, j.se = 5;
     },
     kJpegBadSpectralRange},
    {"progressive AC scan of three components",
     [](CraftedJpeg& j) {
         j = colourJpeg();
         j.frameMarker = 0xC2;
         j.ss = 1, j.se = 5;
     },
     kJpegBadSpectralRange},
    {"progressive refinement skipping a bit",
     [](CraftedJpeg& j) {
         j.frameMarker = 0xC2;
         j.ss = j.se = 0;
         // Ah 2 and Al 0 differ by two bits, whereas a refinement scan refines by one.
         j.ahal = 0x20;
     },
     kJpegBadRefinement},
    {"AC run past coefficient 63",
     [](CraftedJpeg& j) {
         // AC symbol 0xF1 is a run of 15 zeros followed by one coefficient with one extra bit.
         // Code 0 plus that bit takes two bits and covers 16 coefficients, so starting from index
         // 1 the fourth code reaches index 64.
         j.tables = CraftedJpeg::concat({dqt(0x00), dht(0x00, {1}, {0x00}), dht(0x10, {2}, {0xF1, 0x00})});
         j.entropy = {0x00, 0x00};
     },
     kJpegCorruptData},
    {"run of 16 zeros past coefficient 63",
     [](CraftedJpeg& j) {
         // Symbol 0xF0 skips 16 zeros per one-bit code; starting from index 1, the fourth run
         // passes 63.
         j.tables = CraftedJpeg::concat({dqt(0x00), dht(0x00, {1}, {0x00}), dht(0x10, {2}, {0xF0, 0x00})});
         j.entropy = {0x00, 0x00};
     },
     kJpegCorruptData},
    {"progressive AC run past coefficient 63",
     [](CraftedJpeg& j) {
         j = progressiveAcScan(0xF1);
     },
     kJpegCorruptData},
    {"progressive run of 16 zeros past coefficient 63", [](CraftedJpeg& j) { j = progressiveAcScan(0xF0); },
     kJpegCorruptData},
    {"progressive AC scan before the component's DC",
     [](CraftedJpeg& j) {
         j = progressiveAcScan(0xF0);
         // Without the DC scan, the AC band is the first thing the component sees.
         j.beforeScan.clear();
     },
     kJpegCorruptData},
    {"bits that start no code, well before the end of the data",
     [](CraftedJpeg& j) {
         // The 0x00 after 0xFF makes it a stuffed data byte rather than a marker, and 15 more
         // bytes follow, so the error is not truncation.
         j.entropy.assign(16, 0x00);
         j.entropy[0] = 0xFF; // eight 1-bits: no code of the one-code table starts with 1
     },
     kJpegCorruptData},
    {"progressive image without any scan",
     [](CraftedJpeg& j) {
         j.frameMarker = 0xC2;
         // A progressive stream with no scan is reported as truncated, whereas the sequential case
         // above gives an unexpected marker.
         j.hasScan = false;
     },
     kJpegTruncated},
    {"entropy data that ends inside the image",
     [](CraftedJpeg& j) {
         j.width = 64; // 8 blocks need 16 bits
         j.entropy = {0x00};
     },
     kJpegTruncated},
    {"16384 x 16384 from a few hundred bytes",
     [](CraftedJpeg& j) {
         j.width = j.height = 16384;
         // 2048 × 2048 blocks at two bits each need about a megabyte of entropy data; 300 bytes
         // run out long before.
         j.entropy.assign(300, 0x00);
     },
     kJpegTruncated},
    {"progressive 16384 x 16384 from a few hundred bytes",
     [](CraftedJpeg& j) {
         j = progressiveAcScan(0x01);
         j.width = j.height = 16384;
         // The 300 bytes go to the DC scan, which runs out before covering the image.
         j.beforeScan = CraftedJpeg::concat({segment(0xDA, {1, 1, 0x00, 0, 0, 0}), Bytes(300, 0x00)});
     },
     kJpegTruncated},
    {"DC category 16", [](CraftedJpeg& j) { j.tables = CraftedJpeg::concat({dqt(0x00), dht(0x00, {1}, {0x10}), dht(0x10, {1}, {0x00})}); },
     kJpegCorruptData},
};

TEST(JpegDecoder, EachMalformedStreamFailsWithItsCode)
{
    for (const ErrorCase& c : kErrorCases) {
        CraftedJpeg j;
        // Each case starts from the default stream and changes only its own part.
        c.change(j);
        const Decoded d = decode(j.bytes());
        EXPECT_EQ(d.error, c.expected) << c.name;
        EXPECT_EQ(d.pixels, nullptr) << c.name;
        // All three outputs are ORed together, so any one left nonzero fails the check.
        EXPECT_EQ(d.width | d.height | d.stored, 0) << c.name;
    }
}

const ErrorCase kAcceptedCases[] = {
    {"extended sequential frame", [](CraftedJpeg& j) { j.frameMarker = 0xC1; }, 0},
    {"DHT with 255 codes",
     [](CraftedJpeg& j) {
         Bytes counts(16, 0);
         counts[15] = 255;
         // 255 codes all of length 16 fit the code space; the table sits in class 1, table 1,
         // which the scan never references.
         j.tables = CraftedJpeg::concat({j.tables, dht(0x11, counts, Bytes(255, 7))}); // built, never used
     },
     0},
    {"large APP1, COM and reserved segments",
     [](CraftedJpeg& j) {
         // 65533 payload bytes plus the 2-byte length give 65535, the largest length a segment can
         // declare. Marker 0x02 is reserved and is skipped like the others.
         j.afterStart = CraftedJpeg::concat({segment(0xE1, Bytes(65533, 0xFF)), segment(0xFE, Bytes(100, 0x00)),
                                             segment(0x02, {1, 2, 3})});
     },
     0},
    {"restart interval without markers in a one-MCU image", [](CraftedJpeg& j) { j.beforeScan = segment(0xDD, {0, 1}); },
     0},
    {"second scan, never read",
     [](CraftedJpeg& j) { j.afterScan = CraftedJpeg::concat({segment(0xDA, {9, 9, 9}), Bytes(50, 0x5A)}); }, 0},
};

TEST(JpegDecoder, OddButValidStreamsDecode)
{
    for (const ErrorCase& c : kAcceptedCases) {
        CraftedJpeg j;
        c.change(j);
        // The bogus {9, 9, 9} scan header in afterScan does not fail the decode, since the first
        // sequential scan has already produced the whole image.
        const Decoded d = decode(j.bytes());
        EXPECT_EQ(d.error, 0) << c.name;
        EXPECT_TRUE(allBytesAre(d, {128})) << c.name;
    }
}

TEST(JpegDecoder, WidestH1V2RowIsAccepted)
{
    // Luma sampled H1V2 makes each MCU 8 wide and 16 tall, holding two luma blocks and one of each
    // chroma. 16384 columns give 2048 MCUs of 4 blocks each.
    CraftedJpeg j = colourJpeg(0x12);
    j.width = 16384;
    j.height = 16;
    j.entropy.assign(2048, 0x00); // 8192 blocks of two one-bit codes
    const Decoded d = decode(j.bytes(), 3);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.byteCount, 16384 * 16 * 3);
    EXPECT_TRUE(allBytesAre(d, {128, 128, 128}));
}

TEST(JpegDecoder, SixteenBitQuantisationEntriesWrapToInt16)
{
    CraftedJpeg j;
    // DC difference +1 (category 1, extra bit 1), then end of block: bits 0 1 0, padded with 1s.
    j.tables = CraftedJpeg::concat({dqt(0x10, 40000), dht(0x00, {1}, {0x01}), dht(0x10, {1}, {0x00})});
    j.entropy = {0x5F};
    const Decoded d = decode(j.bytes());
    ASSERT_EQ(d.error, 0);
    EXPECT_TRUE(allBytesAre(d, {0})); // 40000 - 65536: a large negative DC, not a bright one
}

TEST(JpegDecoder, UnsupportedChannelRequestsReadNothing)
{
    struct Counter {
        int calls = 0;
    } counter;
    JpegReadCallback reader{&counter, [](void* c, uint8_t*, int32_t, bool* end) {
                                ++static_cast<Counter*>(c)->calls;
                                *end = true;
                                return 0;
                            }};
    // Channel counts 0, 2 and 5 are rejected before the first read, and the outputs and error all
    // come back zero.
    for (int32_t channels : {0, 2, 5}) {
        int32_t w = 1, h = 1, n = 1, error = 1;
        const JpegPixels px = decodeJpeg(reader, w, h, n, channels, &error);
        EXPECT_EQ(px.pixels, nullptr);
        // The error is 0 here even though no image is decoded, and counter.calls below confirms
        // the callback was never invoked.
        EXPECT_EQ(w | h | n | error, 0);
    }
    EXPECT_EQ(counter.calls, 0);
}

TEST(JpegDecoder, ReadErrorFails)
{
    // A callback returning -1 reports a read failure.
    JpegReadCallback reader{nullptr, [](void*, uint8_t*, int32_t, bool*) { return -1; }};
    int32_t w, h, n, error;
    EXPECT_EQ(decodeJpeg(reader, w, h, n, 4, &error).pixels, nullptr);
    EXPECT_EQ(error, kJpegReadError);
}

// ---- Files made by cjpeg, against djpeg's decodes ---------------------------------------------

struct Difference {
    int maximum = 0;
    double mean = 0;
};

Difference compare(const Decoded& d, const test::Pnm& reference)
{
    EXPECT_EQ(d.width, reference.width);
    EXPECT_EQ(d.height, reference.height);
    Difference diff;
    if (d.byteCount != int64_t(reference.pixels.size())) {
        ADD_FAILURE() << "size " << d.byteCount << " vs " << reference.pixels.size();
        // 256 exceeds any difference between two bytes, so every tolerance check on the result
        // fails as well.
        diff.maximum = 256;
        return diff;
    }
    double sum = 0;
    for (size_t i = 0; i < reference.pixels.size(); ++i) {
        const int delta = std::abs(int(d.pixels.get()[i]) - int(reference.pixels[i]));
        diff.maximum = std::max(diff.maximum, delta);
        sum += delta;
    }
    diff.mean = sum / double(reference.pixels.size());
    return diff;
}

TEST(JpegDecoder, MatchesDjpegForEveryLayout)
{
    // Box-upsampled layouts differ from djpeg only by its colour conversion's rounding.
    for (const char* name : {"s444", "s422", "s440", "restart444"}) {
        const Decoded d = decode(test::readFixture(std::string(name) + ".jpg"), 3);
        ASSERT_EQ(d.error, 0) << name;
        EXPECT_EQ(d.stored, 3) << name;
        EXPECT_LE(compare(d, test::readPnmFixture(std::string(name) + ".ref.ppm")).maximum, 2) << name;
    }
    const Decoded grey = decode(test::readFixture("grey.jpg"), 1);
    ASSERT_EQ(grey.error, 0);
    EXPECT_EQ(grey.stored, 1);
    EXPECT_LE(compare(grey, test::readPnmFixture("grey.ref.pgm")).maximum, 1);

    // 4:2:0 chroma is upsampled in the DCT domain, djpeg interpolates between samples: close on
    // average, a few levels apart at block edges.
    const Decoded s420 = decode(test::readFixture("s420.jpg"), 3);
    ASSERT_EQ(s420.error, 0);
    const Difference diff = compare(s420, test::readPnmFixture("s420.ref.ppm"));
    EXPECT_LE(diff.maximum, 10);
    EXPECT_LT(diff.mean, 1.5);
}

bool samePixels(const Decoded& a, const Decoded& b)
{
    // A nonzero byte count is required so that two failed decodes never compare equal.
    return a.byteCount > 0 && a.byteCount == b.byteCount
           && std::memcmp(a.pixels.get(), b.pixels.get(), size_t(a.byteCount)) == 0;
}

TEST(JpegDecoder, ProgressiveAndRestartFilesDecodeLikeTheirSequentialTwins)
{
    // cjpeg codes the same quantised coefficients either way, so identical pixels mean identical
    // coefficients after every DC/AC first and refinement scan.
    const Decoded s420 = decode(test::readFixture("s420.jpg"), 4);
    const Decoded p420 = decode(test::readFixture("progressive420.jpg"), 4);
    const Decoded p420r = decode(test::readFixture("progressive420_restart.jpg"), 4);
    EXPECT_EQ(p420.error, 0);
    EXPECT_EQ(p420r.error, 0);
    EXPECT_TRUE(samePixels(s420, p420));
    EXPECT_TRUE(samePixels(s420, p420r));
    EXPECT_TRUE(samePixels(decode(test::readFixture("grey.jpg")), decode(test::readFixture("progressive_grey.jpg"))));
    EXPECT_TRUE(samePixels(decode(test::readFixture("s444.jpg")), decode(test::readFixture("restart444.jpg"))));
}

TEST(JpegDecoder, ConvertsToTheRequestedChannels)
{
    const Bytes colour = test::readFixture("s444.jpg");
    const Decoded rgba = decode(colour, 4), rgb = decode(colour, 3), grey = decode(colour, 1);
    const Decoded asStored = decode(colour, -1);
    ASSERT_TRUE(rgba.pixels && rgb.pixels && grey.pixels && asStored.pixels);
    // For this three-component file, the stored layout equals a 3-channel request.
    EXPECT_TRUE(samePixels(rgb, asStored));
    const int pixels = rgba.width * rgba.height;
    for (int i = 0; i < pixels; ++i) {
        const uint8_t* p = rgba.pixels.get() + i * 4;
        ASSERT_EQ(p[3], 255);
        ASSERT_EQ(0, std::memcmp(p, rgb.pixels.get() + i * 3, 3));
        // The fixed-point weights sum to 65536 and 32768 rounds to nearest; for example, white
        // (255, 255, 255) gives (65536 × 255 + 32768) >> 16 = 255.
        ASSERT_EQ(grey.pixels.get()[i], (19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
    }
    const Decoded g1 = decode(test::readFixture("grey.jpg"), 1), g4 = decode(test::readFixture("grey.jpg"), 4);
    ASSERT_TRUE(g1.pixels && g4.pixels);
    for (int i = 0; i < g1.width * g1.height; ++i) {
        const uint8_t v = g1.pixels.get()[i];
        // Grey expanded to four channels repeats its value in r, g and b with opaque alpha.
        const uint8_t* p = g4.pixels.get() + i * 4;
        ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v && p[3] == 255);
    }
}

// Offset of the first marker FF code in the entropy data after the scan header.
size_t findMarker(const Bytes& data, uint8_t code)
{
    // The search starts at byte 0, not after a scan header, and returns data.size() when the pair
    // is absent.
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == code)
            return i;
    return data.size();
}

TEST(JpegDecoder, RestartMarkerOutOfSequenceFails)
{
    Bytes data = test::readFixture("restart444.jpg");
    const size_t at = findMarker(data, 0xD2);
    ASSERT_LT(at, data.size());
    data[at + 1] = 0xD3; // RST3 where RST2 is due
    EXPECT_EQ(decode(data).error, kJpegBadRestartMarker);
}

TEST(JpegDecoder, RgbCodedComponentsAreNotColourConverted)
{
    // cjpeg -rgb marks its components both ways: identifiers R, G, B and an Adobe segment with
    // transform 0. Either mark alone must do.
    const Bytes file = test::readFixture("rgb444.jpg");
    const test::Pnm reference = test::readPnmFixture("rgb444.ref.ppm");
    // The Adobe segment must sit right after the start marker, at offset 2, for the offsets below
    // to hold.
    ASSERT_EQ(findMarker(file, 0xEE), 2u);
    Bytes idsOnly(file.begin(), file.begin() + 2);
    // Skips the 2 marker bytes and the 14 bytes of the segment they introduce.
    test::append(idsOnly, file.begin() + 2 + 2 + 14, file.end()); // without the 14-byte APP14
    // Every 'R', 'G' or 'B' after the frame marker that is followed by a sampling byte 0x11 or a
    // table byte 0x00 becomes 1, 2 or 3, leaving only the Adobe mark.
    Bytes adobeOnly = file;
    for (size_t i = 0; i + 1 < adobeOnly.size(); ++i)
        for (const char id : {'R', 'G', 'B'}) // component identifiers in the frame and scan headers
            if (adobeOnly[i] == uint8_t(id) && (adobeOnly[i + 1] == 0x11 || adobeOnly[i + 1] == 0x00)
                && i > findMarker(file, 0xC0))
                adobeOnly[i] = uint8_t(1 + (id == 'G') + 2 * (id == 'B'));
    for (const Bytes* data : {&file, static_cast<const Bytes*>(&idsOnly), static_cast<const Bytes*>(&adobeOnly)}) {
        const Decoded d = decode(*data, 3);
        ASSERT_EQ(d.error, 0);
        EXPECT_LE(compare(d, reference).maximum, 1); // djpeg's IDCT rounds a few samples otherwise
    }
    // An Adobe transform 1 says YCbCr whatever the identifiers: colours change completely.
    Bytes ycc = file;
    // The segment's bytes run from offset 4 to 17, and its last byte, the transform flag, is set
    // to 1.
    ycc[2 + 2 + 13] = 1;
    EXPECT_GT(compare(decode(ycc, 3), reference).mean, 20.0);
}

// Where the entropy data of scan number index begins and ends (at the next marker other than a
// restart marker).
std::pair<size_t, size_t> scanData(const Bytes& data, int index)
{
    size_t at = 0;
    // seen starts at -1, so the loop stops at the (index + 1)-th scan marker; the loop's ++at then
    // leaves at on the 0xDA byte.
    for (int seen = -1; seen < index; ++at)
        if (data.at(at) == 0xFF && data.at(at + 1) == 0xDA)
            ++seen;
    // The two length bytes follow 0xDA, and the length counts itself, so at + 1 + length is the
    // first entropy byte.
    const size_t start = at + 1 + (size_t(data[at + 1]) << 8 | data[at + 2]);
    size_t end = start;
    // Stuffed FF 00 pairs and restart markers FF D0 to FF D7, matched by the 0xF8 mask, count as
    // entropy data; any other marker ends it.
    while (!(data[end] == 0xFF && data[end + 1] != 0x00 && (data[end + 1] & 0xF8) != 0xD0))
        ++end;
    return {start, end};
}

TEST(JpegDecoder, EntropyDataCutShortIsReportedAsTruncated)
{
    // Cut inside a scan's entropy data, with or without an end marker after the cut.
    struct Cut {
        const char* file;
        int scan;
        double kept; // fraction of the scan's data
    };
    const Cut cuts[] = {{"s444.jpg", 0, 0.1},           {"s420.jpg", 0, 0.5},
                        {"grey.jpg", 0, 0.95},          {"restart444.jpg", 0, 0.6},
                        {"progressive420.jpg", 0, 0.5}, {"progressive420.jpg", 5, 0.7},
                        {"progressive420_restart.jpg", 2, 0.5}};
    for (const Cut& c : cuts) {
        const Bytes whole = test::readFixture(c.file);
        const auto [start, end] = scanData(whole, c.scan);
        // Keeps every byte before the scan's data plus the given fraction of that data.
        const size_t length = start + size_t(double(end - start) * c.kept);
        Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(decode(cut).error, kJpegTruncated) << c.file << " cut at " << length;
        // Even with the end marker appended, the stream is still short of entropy data.
        test::append(cut, {0xFF, 0xD9});
        EXPECT_EQ(decode(cut).error, kJpegTruncated) << c.file << " cut at " << length << " with EOI";
    }
    // A progressive file that ends between two scans, without its end marker.
    const Bytes progressive = test::readFixture("progressive420.jpg");
    // Ends exactly where scan 2's data ends, before the next marker.
    const Bytes betweenScans(progressive.begin(), progressive.begin() + std::ptrdiff_t(scanData(progressive, 2).second));
    EXPECT_EQ(decode(betweenScans).error, kJpegTruncated);
}

TEST(JpegDecoder, TruncatedStreamsNeverReadOutOfBounds)
{
    // Cut anywhere, a stream either fails with a code or decodes (a cut in the bytes after the
    // image data). The sanitizer builds check the bounds.
    for (const char* name : {"s420.jpg", "progressive420_restart.jpg", "restart444.jpg", "grey.jpg"}) {
        const Bytes whole = test::readFixture(name);
        // Cuts every 7 bytes, from an empty stream up to, but not including, the whole file.
        for (size_t length = 0; length < whole.size(); length += 7) {
            const Decoded d = decode(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)), 4);
            // Pixels are returned exactly when the error is 0.
            EXPECT_EQ(d.pixels != nullptr, d.error == 0) << name << " cut at " << length;
        }
    }
}

} // namespace
} // namespace norix
