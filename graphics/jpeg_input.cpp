// Input side of the JPEG decoder: the read callback's buffer, the end-of-input fill, the two bit
// readers (segment headers and entropy-coded data) and the memory pool.
#include "graphics/jpeg_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace norix {

int32_t readJpegFromMemory(void* context, uint8_t* buffer, int32_t maxBytes, bool* endOfInput)
{
    auto& r = *static_cast<JpegMemoryReader*>(context);
    if (r.position < 0 || uint64_t(r.position) >= r.size) {
        *endOfInput = true;
        return 0;
    }
    const uint64_t count = std::min<uint64_t>(uint64_t(std::max(maxBytes, 0)), r.size - uint64_t(r.position));
    std::memcpy(buffer, r.data + r.position, size_t(count));
    r.position += int64_t(count);
    return int32_t(count);
}

} // namespace norix

namespace norix::jpeg {

void fail(int32_t code)
{
    throw Failure{code};
}

// ---- Pool ------------------------------------------------------------------------------------

struct Pool::Block {
    Block* next;
    size_t used;
    size_t capacity;
};

namespace {
constexpr size_t kBlockHeader = (sizeof(Pool::Block) + 15) & ~size_t(15);
constexpr size_t kMinimumCapacity = 32512;

unsigned char* blockData(Pool::Block* b)
{
    return reinterpret_cast<unsigned char*>(b) + kBlockHeader;
}
} // namespace

// Requests are rounded to 16 bytes, so every table and buffer is aligned for any type.
void* Pool::allocate(size_t bytes)
{
    if (bytes > SIZE_MAX / 2)
        fail(kJpegPoolExhausted);
    bytes = std::max<size_t>((bytes + 15) & ~size_t(15), 16);
    for (Block* b = newest_; b; b = b->next) {
        if (b->capacity - b->used >= bytes) {
            unsigned char* p = blockData(b) + b->used;
            b->used += bytes;
            std::memset(p, 0, bytes);
            return p;
        }
    }
    const size_t capacity = std::max(kMinimumCapacity, (bytes + 2047) & ~size_t(2047));
    if (capacity > SIZE_MAX - kBlockHeader)
        fail(kJpegPoolExhausted);
    auto* b = static_cast<Block*>(std::malloc(kBlockHeader + capacity));
    if (!b)
        fail(kJpegPoolExhausted);
    b->next = newest_;
    b->used = bytes;
    b->capacity = capacity;
    newest_ = b;
    std::memset(blockData(b), 0, bytes);
    return blockData(b);
}

void Pool::release()
{
    while (newest_) {
        Block* next = newest_->next;
        std::free(newest_);
        newest_ = next;
    }
}

// ---- Buffered input --------------------------------------------------------------------------

void Decoder::refillInput()
{
    inputLeft_ = 0;
    inputPos_ = inputStorage_ + kPushBackBytes;
    if (inputEnded_)
        return;
    int32_t total = 0;
    while (total < kInputBufferBytes && !inputEnded_) {
        const int32_t room = kInputBufferBytes - total;
        const int32_t got = reader_.read(reader_.context, inputPos_ + total, room, &inputEnded_);
        if (got < 0 || got > room)
            fail(kJpegReadError);
        total += got;
    }
    inputLeft_ = total;
    // Reads check the byte count, so this fill is never reached; it keeps a stray read harmless.
    for (int i = 0; i < kFillBytes; i += 2) {
        inputPos_[total + i] = 0xFF;
        inputPos_[total + i + 1] = 0xD9;
    }
}

bool Decoder::nextInputByte(uint8_t& byte)
{
    if (inputLeft_ == 0) {
        refillInput();
        if (inputLeft_ == 0)
            return false;
    }
    --inputLeft_;
    byte = *inputPos_++;
    return true;
}

// A stream that ends reads on as an endless row of EOI markers.
uint8_t Decoder::endOfInputByte()
{
    ++bytesPastEnd_;
    endToggle_ ^= 1;
    return endToggle_ ? 0xFF : 0xD9;
}

uint8_t Decoder::headerByte()
{
    uint8_t b;
    return nextInputByte(b) ? b : endOfInputByte();
}

void Decoder::pushBack(uint8_t byte)
{
    // Only bytes just read come back, a handful at a time, so the room in front never runs out.
    if (inputPos_ == inputStorage_)
        fail(kJpegCorruptData);
    *--inputPos_ = byte;
    ++inputLeft_;
}

namespace {

// The bit buffer holds bitsLeft + 16 valid bits, left-aligned. Takes the top n (0-16) bits and,
// when bitsLeft runs out, appends the 16 bits that fetchTwo() delivers.
template <typename FetchTwo>
inline uint32_t takeBits(uint32_t& buffer, int32_t& bitsLeft, int n, FetchTwo fetchTwo)
{
    if (n <= 0)
        return 0;
    const uint32_t bits = buffer >> (32 - n);
    bitsLeft -= n;
    if (bitsLeft > 0) {
        buffer <<= n;
        return bits;
    }
    buffer <<= (n + bitsLeft); // the valid bits left after this take are now the top 16
    buffer = (buffer & 0xFFFF0000u) | fetchTwo();
    buffer <<= -bitsLeft;
    bitsLeft += 16;
    return bits;
}

} // namespace

uint32_t Decoder::headerBits(int n)
{
    return takeBits(bitBuffer_, bitsLeft_, n, [this] {
        const uint32_t hi = headerByte();
        return hi << 8 | headerByte();
    });
}

void Decoder::primeHeaderBits()
{
    bitsLeft_ = 16;
    headerBits(16);
    headerBits(16);
}

// Bytes past the end of the entropy data (at a marker or the end of the input) count as fill: a
// valid scan may look ahead into them but never decodes a symbol from them.
uint8_t Decoder::entropyByte()
{
    uint8_t c;
    if (!nextInputByte(c)) {
        ++fillBytes_;
        return endOfInputByte();
    }
    if (c != 0xFF)
        return c;
    uint8_t next;
    if (!nextInputByte(next)) {
        pushBack(0xFF);
        ++fillBytes_;
        return 0xFF;
    }
    if (next == 0x00)
        return 0xFF; // stuffed byte
    // A marker: leave it in the input, so that every later read sees FF (1-bits) until marker
    // processing consumes it.
    pushBack(next);
    pushBack(0xFF);
    ++fillBytes_;
    return 0xFF;
}

namespace {

// True when one of the eight bytes is FF (a stuffed byte or a marker to look at closely).
inline bool anyByteIsFF(uint64_t v)
{
    const uint64_t inverted = ~v;
    return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

inline uint64_t loadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

// Tops the entropy buffer up to at least 57 valid bits: whole runs of plain bytes straight from
// the input buffer, byte by byte where an FF needs a closer look.
void Decoder::refillEntropy()
{
    while (entropyCount_ <= 56) {
        if (inputLeft_ >= 8) {
            const uint64_t next = loadBigEndian64(inputPos_);
            if (!anyByteIsFF(next)) {
                const int take = (64 - entropyCount_) >> 3;
                entropyBuffer_ |= next >> entropyCount_;
                entropyCount_ += take * 8;
                if (entropyCount_ < 64)
                    entropyBuffer_ &= ~(~uint64_t(0) >> entropyCount_);
                inputPos_ += take;
                inputLeft_ -= take;
                continue;
            }
        }
        entropyBuffer_ |= uint64_t(entropyByte()) << (56 - entropyCount_);
        entropyCount_ += 8;
    }
}

void Decoder::resetEntropyReader()
{
    entropyBuffer_ = 0;
    entropyCount_ = 0;
    fillBytes_ = 0;
    refillEntropy();
}

void Decoder::checkNotTruncated() const
{
    if (consumedFill())
        fail(kJpegTruncated);
}

void Decoder::restartBitReader()
{
    // The header reader has read ahead; hand those bytes back in stream order so the entropy
    // reader sees them with its stuffed-byte handling.
    if (bitsLeft_ == 16)
        pushBack(uint8_t(bitBuffer_));
    if (bitsLeft_ >= 8)
        pushBack(uint8_t(bitBuffer_ >> 8));
    pushBack(uint8_t(bitBuffer_ >> 16));
    pushBack(uint8_t(bitBuffer_ >> 24));
    resetEntropyReader();
}

} // namespace norix::jpeg
