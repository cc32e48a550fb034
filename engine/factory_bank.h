#pragma once
// The factory bank: an FXB bank of 18 programs embedded in the library. The build generates it from
// the readable table engine/factory_presets.csv (tools/factory_bank_gen.cpp); only the first
// kFactoryPresetCount programs become presets, the rest are spare programs no host ever sees.
#include <cstddef>

namespace zarn {

inline constexpr int kFactoryBankPrograms = 18;
inline constexpr int kFactoryPresetCount = 13;
inline constexpr size_t kFxbBankHeaderSize = 156;
inline constexpr size_t kFxbProgramHeaderSize = 56;
inline constexpr size_t kFxbProgramNameSize = 28;
inline constexpr size_t kFactoryBankProgramSize = kFxbProgramHeaderSize + 4 * 132;
inline constexpr size_t kFactoryBankSize = kFxbBankHeaderSize + kFactoryBankPrograms * kFactoryBankProgramSize;
static_assert(kFactoryBankSize == 10668);

// Generated at build time.
extern const unsigned char kFactoryBank[kFactoryBankSize];

} // namespace zarn
