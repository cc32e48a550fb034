#pragma once
// parseFXB: turns a bank of programs in the VST2 FXB layout into presets.
//
// Bank header (integers big-endian except the two byte-size fields, read little-endian; a positive
// byte size skips that many bytes right after it):
//   0 "CcnK", 4 byte size, 8 "FxBk", 12 format version, 16 fxID (= the plug-in code), 20 fxVersion,
//   24 numPrograms, 28 reserved (128 bytes); programs from 156.
// Program (56 + 4 x numParams bytes):
//   0 "CcnK", 4 byte size, 8 "FxCk", 12 format version (must be 1), 16 fxID (= the bank's),
//   20 fxVersion, 24 numParams (>= 0), 28 name (28 bytes, up to the first zero byte),
//   56 values (float32, normalised, in parameter order).
//
// Each preset starts as makeDefaultPreset(client); a program's values replace the first
// min(numParams, parameter count) of them as stored (no limiting), extra values are skipped.
#include "client/preset.h"
#include "core/byte_reader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace norix {

class Client;

inline constexpr const char* fxbErrorMessage = "Error in parsing FXB";

// [any thread] The first programs of a bank: all of them for maxCount -1, else at most maxCount.
// The caller owns the presets. The client must hold its description and parameters.
// Raises ParseError(fxbErrorMessage) for a wrong magic, program version or fxID, a negative
// numParams or a program count below 1, and ParseError(endOfInputMessage) when the bytes run out.
// Never reads outside the bytes.
std::vector<std::unique_ptr<Preset>> parseFXB(const Client& client, std::span<const uint8_t> bank, int32_t maxCount);

} // namespace norix
