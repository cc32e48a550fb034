#pragma once
// Identity codes that stored data carries: the plug-in code appears in every factory bank and in
// the hosts' saved projects, so it never changes.
#include <array>

namespace zarn {

inline constexpr std::array<char, 4> kVendorCode = {'M', 'q', 'r', 'd'};
inline constexpr std::array<char, 4> kPluginCode = {0x40, 0x73, 0x35, 0x31};
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionPatch = 1;

} // namespace zarn
