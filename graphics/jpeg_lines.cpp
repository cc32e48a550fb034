// From coefficients to output lines: the transforms of one MCU into the sample buffer, and the
// line converters (grey, colour with chroma shared by 2 pixels across or down, or upsampled).
#include "graphics/jpeg_internal.h"
#include "graphics/jpeg_transform.h"

#include <cstring>

namespace norix::jpeg {

void Decoder::transformMcu(int32_t mcuIndex)
{
    if (frequencyUpsampling_) {
        transformExpandedMcu(mcuIndex);
        return;
    }
    for (int b = 0; b < blocksPerMcu_; ++b)
        idctBlockDispatch(lastCount_[b], mcuCoefficients_ + b * 64,
                          samples_ + (size_t(mcuIndex) * size_t(blocksPerMcu_) + size_t(b)) * 64);
}

// H2V2: four luma blocks, then each chroma block upsampled in the DCT domain into four blocks.
// Sample blocks: Y TL TR BL BR, Cb TL TR BL BR, Cr TL TR BL BR.
void Decoder::transformExpandedMcu(int32_t mcuIndex)
{
    uint8_t* out = samples_ + size_t(mcuIndex) * 12 * 64;
    for (int b = 0; b < 4; ++b)
        idctBlockDispatch(lastCount_[b], mcuCoefficients_ + b * 64, out + b * 64);
    for (int chroma = 0; chroma < 2; ++chroma) {
        int16_t quadrants[4][64];
        upsampleChroma(mcuCoefficients_ + (4 + chroma) * 64, lastCount_[4 + chroma], quadrants);
        for (int q = 0; q < 4; ++q)
            inverseTransform4x4(quadrants[q], out + (4 + chroma * 4 + q) * 64);
    }
}

void Decoder::convertLine(int r)
{
    if (rgbComponents_)
        convertLineWith<jpegRgbToRgba8>(r);
    else
        convertLineWith<jpegYccToRgba8>(r);
}

namespace {

// Each of the first (or last) four samples of row twice: chroma shared by two pixels across.
inline void doubleSamples(const uint8_t* row, uint8_t* doubled)
{
    for (int i = 0; i < 8; ++i)
        doubled[i] = row[i >> 1];
}

} // namespace

// Converts row r of the current MCU row into line buffer 0 (and, for H1V2, line buffer 1 with
// row r + 1), eight pixels at a time. Lines cover whole MCUs; the caller delivers only the
// image's width of them.
template <JpegPixelsFn8 toRgba8>
void Decoder::convertLineWith(int r)
{
    uint8_t* out = lineBuffer_[0];
    if (frequencyUpsampling_) {
        const int pair = r < 8 ? 0 : 2, row = (r & 7) * 8;
        for (int32_t mcu = 0; mcu < frameMcusPerRow_; ++mcu, out += 64) {
            const uint8_t* s = samples_ + size_t(mcu) * 12 * 64 + size_t(pair) * 64 + row;
            toRgba8(s, s + 4 * 64, s + 8 * 64, out);
            toRgba8(s + 64, s + 5 * 64, s + 9 * 64, out + 32);
        }
        return;
    }
    switch (layout_) {
    case Layout::Grey:
        for (int32_t mcu = 0; mcu < frameMcusPerRow_; ++mcu)
            std::memcpy(out + mcu * 8, samples_ + size_t(mcu) * 64 + r * 8, 8);
        break;
    case Layout::H1V1:
        for (int32_t mcu = 0; mcu < frameMcusPerRow_; ++mcu, out += 32) {
            const uint8_t* y = samples_ + size_t(mcu) * 3 * 64 + r * 8;
            toRgba8(y, y + 64, y + 128, out);
        }
        break;
    case Layout::H2V1:
        for (int32_t mcu = 0; mcu < frameMcusPerRow_; ++mcu, out += 64) {
            const uint8_t* y = samples_ + size_t(mcu) * 4 * 64 + r * 8;
            for (int half = 0; half < 2; ++half) {
                uint8_t cb[8], cr[8];
                doubleSamples(y + 128 + half * 4, cb);
                doubleSamples(y + 192 + half * 4, cr);
                toRgba8(y + half * 64, cb, cr, out + half * 32);
            }
        }
        break;
    case Layout::H1V2: {
        uint8_t* out1 = lineBuffer_[1];
        const int lumaBlock = r < 8 ? 0 : 1, lumaRow = r & 7;
        for (int32_t mcu = 0; mcu < frameMcusPerRow_; ++mcu, out += 32, out1 += 32) {
            const uint8_t* base = samples_ + size_t(mcu) * 4 * 64;
            const uint8_t* y0 = base + lumaBlock * 64 + lumaRow * 8;
            const uint8_t* cb = base + 128 + (r / 2) * 8;
            const uint8_t* cr = base + 192 + (r / 2) * 8;
            toRgba8(y0, cb, cr, out);
            toRgba8(y0 + 8, cb, cr, out1);
        }
        break;
    }
    case Layout::H2V2: // always upsampled in the DCT domain, above
        break;
    }
}

int Decoder::decodeRow(const uint8_t*& line, int32_t& bytes)
{
    if (!ready_)
        return -1;
    if (linesLeft_ == 0)
        return 1;
    if (linesLeftInMcuRow_ == 0) {
        if (progressive_) {
            loadProgressiveMcuRow();
        } else {
            decodeBaselineMcuRow();
            if (linesLeft_ <= mcuHeight_) {
                // The last row: read on to the marker after the scan, so that errors there count.
                primeHeaderBits();
                processMarkers();
            }
        }
        linesLeftInMcuRow_ = mcuHeight_;
    }
    const int r = mcuHeight_ - linesLeftInMcuRow_;
    line = lineBuffer_[0];
    if (layout_ == Layout::H1V2 && !frequencyUpsampling_ && (linesLeftInMcuRow_ & 1) != 0)
        line = lineBuffer_[1]; // made together with the line above
    else
        convertLine(r);
    bytes = lineBytes_;
    --linesLeft_;
    --linesLeftInMcuRow_;
    return 0;
}

} // namespace norix::jpeg
