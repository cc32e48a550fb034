#pragma once
// Our own declarations of the ACF component model and the AAX host interfaces, as far as this
// plug-in uses them. Every object that crosses the boundary (ours or the host's) starts with a
// pointer to a table of plain functions; every function takes the object itself first. Entries
// 0, 1 and 2 of every table are lookup, retain and release.
//
// Nothing here is a C++ class with virtual functions: the tables are arrays of function pointers
// at fixed indices, so the layout is the same on every compiler and platform.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace norix::acf {

using Result = int32_t;

// A 16-byte interface or class identifier, compared byte for byte. Aligned like the host's GUID
// struct (a 32-bit field first), so that an identifier we hand over is one it may read as such.
struct alignas(4) Uid {
    std::array<uint8_t, 16> bytes{};
    friend bool operator==(const Uid&, const Uid&) = default;
};
static_assert(sizeof(Uid) == 16 && alignof(Uid) == 4);

// Any object behind the boundary: a pointer to its table of entries.
struct Object {
    const void* const* table;
};

// Calls table entry `entry` of `object` with the object first. The signature is the caller's
// promise about that entry (Result, a count, a pointer...).
template <typename R, typename... Args>
R callEntry(const void* object, size_t entry, Args... args)
{
    auto* self = const_cast<void*>(object);
    using Function = R (*)(void*, Args...);
    const void* slot = static_cast<const Object*>(object)->table[entry];
    Function function;
    std::memcpy(&function, &slot, sizeof function);
    return function(self, args...);
}

// A function as a table entry.
template <typename Function>
const void* tableEntry(Function function)
{
    return reinterpret_cast<const void*>(function);
}

// --- The base interface (entries 0-2 of every ACF table) ------------------------------------------
inline constexpr size_t findInterfaceEntry = 0;
inline constexpr size_t retainEntry = 1;
inline constexpr size_t releaseEntry = 2;

using FindInterfaceFunction = Result (*)(void* self, const Uid* id, void** outInterface);
using RetainFunction = uint32_t (*)(void* self);
using ReleaseFunction = uint32_t (*)(void* self);

// --- Results ----------------------------------------------------------------------------------------
inline constexpr Result success = 0;
inline constexpr Result noSuchInterface = static_cast<Result>(0x80000004u);

// The negative AAX results this plug-in gives or receives.
namespace aax {
inline constexpr Result invalidParameterId = -20001;
inline constexpr Result invalidValueText = -20002;
inline constexpr Result nullObject = -20004; // a host interface (or object) is missing
inline constexpr Result invalidChunkIndex = -20006;
inline constexpr Result invalidChunk = -20007; // unknown chunk identifier, or a chunk that can't be read
inline constexpr Result unimplemented = -20009;
inline constexpr Result invalidParameterIndex = -20010;
inline constexpr Result notInitialized = -20011;
inline constexpr Result invalidArgument = -20043; // e.g. a value that is NaN or infinite
inline constexpr Result arrayTooSmall = -20046;
} // namespace aax

// --- Records the host and the plug-in share ----------------------------------------------------------

// A view size: vertical first.
struct Point {
    float vertical;
    float horizontal;
};
static_assert(sizeof(Point) == 8);

// The host's chunk record: a 56-byte header the host fills, then the chunk's data.
struct ChunkRecord {
    int32_t dataSize; // bytes of data behind the header
    uint32_t version;
    uint32_t manufacturerId;
    uint32_t productId;
    uint32_t typeId;
    uint32_t chunkId;
    char name[32];
    // the data follows
};
inline constexpr size_t chunkHeaderSize = 56;
static_assert(sizeof(ChunkRecord) == chunkHeaderSize);
inline uint8_t* chunkData(ChunkRecord* record) { return reinterpret_cast<uint8_t*>(record) + chunkHeaderSize; }
inline const uint8_t* chunkData(const ChunkRecord* record)
{
    return reinterpret_cast<const uint8_t*>(record) + chunkHeaderSize;
}

// One MIDI packet of a host MIDI node.
struct MidiPacket {
    uint32_t timestamp; // frame offset within the call
    uint32_t length;
    uint8_t data[4];
    uint8_t reserved[4];
};
static_assert(sizeof(MidiPacket) == 16);

// One plug-in identity (manufacturer, product, type) in a property holding a list of them.
struct PluginIdTriad {
    uint32_t manufacturerId;
    uint32_t productId;
    uint32_t typeId;
};
static_assert(sizeof(PluginIdTriad) == 12);

// What a MIDI node's entry 1 returns.
struct MidiBuffer {
    uint32_t packetCount;
    const MidiPacket* packets;
};

// Host string object: entry 1 length, entry 3 text, entry 4 replaces the text.
namespace hoststring {
inline constexpr size_t lengthEntry = 1;
inline constexpr size_t textEntry = 3;
inline constexpr size_t setEntry = 4;
} // namespace hoststring

// MIDI node object: entry 1 gives the incoming buffer, entry 2 posts one packet.
namespace midinode {
inline constexpr size_t bufferEntry = 1;
inline constexpr size_t postEntry = 2;
} // namespace midinode

// The instance context: one pointer per field declared in the component description.
namespace context {
inline constexpr int32_t audioInputs = 0;
inline constexpr int32_t audioOutputs = 1;
inline constexpr int32_t bufferLength = 2;
inline constexpr int32_t midiInput = 3;
inline constexpr int32_t midiOutput = 4;
inline constexpr int32_t spareA = 5; // 4 bytes of private data, unused
inline constexpr int32_t transportNode = 6;
inline constexpr int32_t instance = 7; // 8 bytes of private data: the instance's address
inline constexpr int32_t spareB = 8; // 4 bytes of private data, unused
} // namespace context

// Callbacks registered with the host.
using CreateCallback = void* (*)();
using ProcessProcedure = void (*)(void* const* firstContext, void* const* lastContext);
using InstanceInitProcedure = int32_t (*)(const void* context, int32_t action);
using BackgroundProcedure = int32_t (*)();

// Create-callback kinds.
inline constexpr int32_t effectParametersKind = 0;
inline constexpr int32_t effectGuiKind = 1;

// Component-factory entry that creates host objects: (class, outer, interface, out object).
inline constexpr size_t factoryCreateEntry = 3;

} // namespace norix::acf
