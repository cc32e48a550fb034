#pragma once
// Texts at the VST 3 boundary: fixed-size 8-bit fields, and the hosts' 128-unit UTF-16 strings.
// Our texts are ASCII; they are widened one byte per unit, and host texts are narrowed by taking
// each unit's low byte.
#include "formats/vst3/abi/vst3_base.h"

#include <string>
#include <string_view>

namespace norix::vst3text {

// Copies text into a field of `size` bytes, stopping at a zero byte and zero-filling the rest; a
// text that fills the field is left without terminator.
void copyToField(std::string_view text, char* field, size_t size);
// The same into a UTF-16 field of `units` units.
void widenToField(std::string_view text, vst3::char16* field, size_t units);
// Writes at most 127 characters and a zero unit into a host string, zero-filling the rest.
void copyToString128(std::string_view text, vst3::char16* string);
// The low bytes of a host string up to its first zero unit or 128 units.
std::string narrowString128(const vst3::char16* string);

} // namespace norix::vst3text
