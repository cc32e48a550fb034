#pragma once
// What the unwinder knows of a function of a loaded library: whether its frame has a table of
// handlers (an LSDA: cleanups, try blocks, a noexcept specification). An asynchronous cancellation
// that lands in such a frame outside a call ends the process; one that lands in a frame without
// one unwinds through it. Read from the frame description the unwinder itself finds (.eh_frame).
#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
struct dwarf_eh_bases {
    void* tbase;
    void* dbase;
    void* func;
};
// libgcc's own lookup, as the unwinder does it.
const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases);
}

namespace unwindtables {

enum class Frame { undescribed, plain, withHandlers };

inline uint64_t readUleb(const uint8_t*& at)
{
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = *at++;
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

// The size of a pointer of DWARF encoding `encoding` (its low four bits).
inline size_t encodedSize(uint8_t encoding)
{
    switch (encoding & 0x0F) {
    case 0x02:
    case 0x0A:
        return 2;
    case 0x03:
    case 0x0B:
        return 4;
    default:
        return 8;
    }
}

// The frame of the function that `function` points into.
inline Frame frameOf(const void* function)
{
    dwarf_eh_bases bases{};
    const auto* fde = static_cast<const uint8_t*>(_Unwind_Find_FDE(const_cast<void*>(function), &bases));
    if (!fde)
        return Frame::undescribed;
    int32_t ciePointer = 0;
    std::memcpy(&ciePointer, fde + 4, 4);
    const uint8_t* cie = fde + 4 - ciePointer;
    const std::string augmentation(reinterpret_cast<const char*>(cie + 9));
    if (augmentation.find('L') == std::string::npos)
        return Frame::plain;
    // The CIE's augmentation data: the FDE's pointer encoding, and the LSDA's.
    const uint8_t* at = cie + 9 + augmentation.size() + 1;
    readUleb(at); // code alignment
    readUleb(at); // data alignment (signed: only its length matters here)
    readUleb(at); // return register
    readUleb(at); // augmentation length
    uint8_t fdeEncoding = 0, lsdaEncoding = 0;
    for (char letter : augmentation.substr(1)) {
        if (letter == 'P') {
            const uint8_t personalityEncoding = *at++;
            at += encodedSize(personalityEncoding);
        } else if (letter == 'L') {
            lsdaEncoding = *at++;
        } else if (letter == 'R') {
            fdeEncoding = *at++;
        }
    }
    // The FDE: length, CIE pointer, start and range, augmentation length, the LSDA pointer.
    at = fde + 8 + 2 * encodedSize(fdeEncoding);
    readUleb(at);
    for (size_t i = 0; i < encodedSize(lsdaEncoding); ++i)
        if (at[i])
            return Frame::withHandlers;
    return Frame::plain;
}

} // namespace unwindtables
