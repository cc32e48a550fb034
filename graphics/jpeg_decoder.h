#pragma once
// The framework's own JPEG decoder: baseline, extended sequential and progressive Huffman-coded
// images with 8-bit samples, grey or YCbCr (H1V1, H2V1, H1V2 and H2V2 chroma), sides up to 16384.
// Three components count as R, G, B instead when an Adobe segment says so (transform 0) or, with
// no Adobe segment, when their identifiers are 'R', 'G', 'B'. Arithmetic coding, lossless and
// hierarchical frames, 12-bit samples and CMYK are refused.
//
// Data that ends before the image is complete fails with kJpegTruncated: entropy data cut short
// (with or without an end marker after it), an end of image where a restart marker is due, and a
// progressive stream without its end marker or without a DC scan of every component. Bits that
// start no Huffman code fail as corrupt. Memory for a progressive image's coefficients is taken
// as its scans arrive, so a short stream claiming a huge image fails before it costs much.
//
// Threads: any. A decode keeps its whole state in its own call; calls may run side by side.
#include <cstdint>

namespace norix {

// Input source of a decode. Writes up to maxBytes bytes into buffer and returns how many it wrote
// (0 is allowed), sets *endOfInput once nothing more will come, or returns -1 on a read error.
struct JpegReadCallback {
    void* context = nullptr;
    int32_t (*read)(void* context, uint8_t* buffer, int32_t maxBytes, bool* endOfInput) = nullptr;
};

// Context of readJpegFromMemory: a block in memory, read front to back.
struct JpegMemoryReader {
    uint64_t size = 0;
    const uint8_t* data = nullptr;
    int64_t position = 0; // bytes already delivered
};

// JpegReadCallback::read over a JpegMemoryReader. Sets the end flag on the call after the one that
// delivered the last byte.
int32_t readJpegFromMemory(void* context, uint8_t* buffer, int32_t maxBytes, bool* endOfInput);

// Why a decode failed (0 = it did not, or failed without a code: bad arguments, no memory for
// the output block).
enum JpegError : int32_t {
    kJpegPoolExhausted = -224,
    kJpegReadError = -225,
    kJpegBadRefinement = -226,
    kJpegBadSpectralRange = -227,
    kJpegRowTooWide = -228,
    kJpegBadRestartMarker = -229,
    kJpegCorruptData = -230,
    kJpegTruncated = -233, // the data ends before the image is complete
    kJpegUnsupportedSampling = -231,
    kJpegUnsupportedComponents = -232,
    kJpegUndefinedHuffmanTable = -234,
    kJpegUndefinedQuantTable = -235,
    kJpegShortQuantSegment = -237,
    kJpegUnsupportedFrame = -238,
    kJpegNoStartMarker = -239,
    kJpegUnexpectedMarker = -240,
    kJpegArithmeticCoding = -241,
    kJpegBadScanComponent = -243,
    kJpegBadScanHeader = -244,
    kJpegBadRestartSegment = -245,
    kJpegBadSegmentLength = -246,
    kJpegBadFrameLength = -247,
    kJpegTooManyComponents = -248,
    kJpegBadWidth = -249,
    kJpegBadHeight = -250,
    kJpegBadPrecision = -251,
    kJpegBadQuantSlot = -252,
    kJpegBadQuantSegment = -253,
    kJpegBadHuffmanSegment = -254,
    kJpegBadHuffmanSlot = -255,
    kJpegBadHuffmanCounts = -256,
};

// A decoded block from malloc; the caller frees pixels with free(). Empty (0, null) on failure.
struct JpegPixels {
    int64_t byteCount = 0;
    uint8_t* pixels = nullptr;
};

// Decodes one JPEG stream into width x height pixels of requestedChannels bytes each (1 grey,
// 3 RGB, 4 RGBA with alpha 255, or -1 for the stream's own count), rows packed top to bottom.
// storedChannels receives the frame's component count (1 or 3). On failure every output is 0,
// the result is empty and *errorCode (when given) tells why; on success *errorCode is 0.
JpegPixels decodeJpeg(const JpegReadCallback& reader, int32_t& width, int32_t& height, int32_t& storedChannels,
                      int32_t requestedChannels, int32_t* errorCode = nullptr);

} // namespace norix
