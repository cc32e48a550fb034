#pragma once
// The state chunk: the plug-in's one persistent format. The VST2, VST3 and AAX adapters hand it to
// the host to save and give it back to restore (each wraps it in its own way). It records the
// current preset index and every parameter's normalised value; the presets themselves are not saved.
//
// Layout (integers little-endian, N parameters, 24 + 4N bytes):
//   offset  size  field                       written          checked on reading
//   0       4     magic                       0B 20 BA 92      byte for byte
//   4       4     format version (int32)      0                must be <= 0
//   8       4     reserved                    0                skipped
//   12      4     plug-in version (uint32)    major<<16 | minor<<8 | patch   skipped
//   16      4     current preset index        bank's index     0 <= index < preset count
//   20      4     value count (int32)         N                <= 0: nothing more is read
//   24      4 x count  values (float32)       currentNormalized of each parameter; the first N are used
//
// Threads: a host thread (possibly while audio runs); the audio thread sees each value either before
// or after the change. Not concurrently with another preset or state operation of the same client.
#include "client/preset.h"
#include "core/byte_reader.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace norix {

inline constexpr std::array<uint8_t, 4> stateChunkMagic = {0x0B, 0x20, 0xBA, 0x92};
inline constexpr int32_t stateChunkFormatVersion = 0;

inline constexpr const char* badMagicMessage = "Can not load, magic number didn't match";
inline constexpr const char* newerVersionMessage = "Can not load chunk done with a newer, incompatible norix library";
inline constexpr const char* badPresetIndexMessage = "Invalid preset index in state chunk";

// The chunk of the bank's client as it is now. The caller owns the bytes.
std::vector<uint8_t> saveStateChunk(const PresetBank& bank);
// The chunk a factory preset stands for: its own index and its stored values (not the parameters'
// current values). presetIndex must be in [0, presetCount()).
std::vector<uint8_t> savePresetStateChunk(const PresetBank& bank, int32_t presetIndex);

// Reads and checks magic and format version, then skips the reserved word and the plug-in version.
// Raises ParseError.
void readStateChunkHeader(ByteReader& reader);

// A chunk read and checked whole, not yet applied.
struct StateChunkContents {
    int32_t presetIndex = 0;
    std::vector<float> values; // at most one per parameter of the client
};

// Reads and checks the whole chunk for this bank; changes nothing. Raises ParseError (one of the
// messages above, or endOfInputMessage).
StateChunkContents readStateChunk(const PresetBank& bank, std::span<const uint8_t> chunk);
// Applies contents read for this bank; nothing can fail. Values go through the parameters' host
// path (limited to [0, 1], NaN ignored, listeners notified once per value); parameters beyond the
// stored count keep their values.
void applyStateChunk(PresetBank& bank, const StateChunkContents& contents);
// Restores a chunk: readStateChunk, then applyStateChunk. On a ParseError no parameter and not the
// preset index has changed.
void loadStateChunk(PresetBank& bank, std::span<const uint8_t> chunk);

} // namespace norix
