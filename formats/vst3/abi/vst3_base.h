#pragma once
// Our own declarations of the VST 3 binary interface: basic types, result codes, interface
// identifiers, the reference-counted object model and byte streams.
//
// Every interface is a C-layout object whose first (and only) member points at a table of function
// pointers: the three lookup/reference slots first, then the base interface's slots, then its own,
// in the interface's order. An object implementing an interface hands out a pointer to such a
// record; hosts never look past the table pointer.
//
// Platform conventions: Windows uses COM result codes and COM byte order for identifiers, and
// __stdcall on 32-bit x86; Linux uses its own small result codes, identifiers stored word by word
// most significant byte first, and the System V calling convention.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;

inline constexpr int32_t kString128Units = 128;
using String128 = char16[kString128Units];

#ifdef _WIN32
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte interface or class identifier in the platform's memory order.
struct Uid {
    uint8_t bytes[16];
    bool matches(const char* other) const { return other && std::memcmp(bytes, other, 16) == 0; }
    const char* data() const { return reinterpret_cast<const char*>(bytes); }
};

// The identifier written as four 32-bit words.
constexpr Uid makeUid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    Uid id{};
    auto big = [&id](int at, uint32_t word) {
        for (int i = 0; i < 4; ++i)
            id.bytes[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
    };
#ifdef _WIN32
    // GUID order: the first word little-endian, each half of the second little-endian.
    for (int i = 0; i < 4; ++i)
        id.bytes[i] = static_cast<uint8_t>(l1 >> (8 * i));
    id.bytes[4] = static_cast<uint8_t>(l2 >> 16);
    id.bytes[5] = static_cast<uint8_t>(l2 >> 24);
    id.bytes[6] = static_cast<uint8_t>(l2);
    id.bytes[7] = static_cast<uint8_t>(l2 >> 8);
#else
    big(0, l1);
    big(4, l2);
#endif
    big(8, l3);
    big(12, l4);
    return id;
}

// The three slots every interface table starts with.
#define VST3_UNKNOWN_SLOTS(Self)                                                   \
    ::vst3::tresult(VST3_CALL* queryInterface)(Self * self, const char* iid, void** obj); \
    uint32_t(VST3_CALL* addRef)(Self * self);                                      \
    uint32_t(VST3_CALL* release)(Self * self)

// Checks that slot `member` of a table is entry `index`.
#define VST3_SLOT(Table, member, index) \
    static_assert(offsetof(Table, member) == (index) * sizeof(void*), #Table "::" #member)

struct FUnknown;
struct FUnknownVtbl {
    VST3_UNKNOWN_SLOTS(FUnknown);
};
struct FUnknown {
    const FUnknownVtbl* vtbl;
};
VST3_SLOT(FUnknownVtbl, release, 2);

inline constexpr Uid FUnknown_iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid IPluginBase_iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

// Seek modes of a byte stream.
enum : int32_t { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

struct IBStream;
struct IBStreamVtbl {
    VST3_UNKNOWN_SLOTS(IBStream);
    tresult(VST3_CALL* read)(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesRead);
    tresult(VST3_CALL* write)(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten);
    tresult(VST3_CALL* seek)(IBStream* self, int64_t pos, int32_t mode, int64_t* result);
    tresult(VST3_CALL* tell)(IBStream* self, int64_t* pos);
};
struct IBStream {
    const IBStreamVtbl* vtbl;
};
VST3_SLOT(IBStreamVtbl, tell, 6);
inline constexpr Uid IBStream_iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

} // namespace vst3
