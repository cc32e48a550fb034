#pragma once
// The Turtle building blocks of the LV2 manifest: IRIs, string literals and port values.
// All three are pure functions of their input; none depends on the process locale.
#include <cstdint>
#include <string>
#include <string_view>

namespace norix {

// "<" + text + ">", with every byte that may not appear in an IRI reference dropped (not escaped):
// 0x00-0x20 and " < > \ ^ ` { | }. Bytes 0x7F and above stay (UTF-8 passes through).
std::string turtleIri(std::string_view text);

// A double-quoted string literal. Escapes \b \t \n \f \r, both quote characters and the
// backslash; every other byte is copied unchanged.
std::string turtleLiteral(std::string_view text);

// A control port value as a Turtle decimal ("0.0", "1.0", "0.10888136"): the shortest digits that
// read back as the same float, always with a point and never in exponent form. Hosts take an
// integer ("1") or a double ("1e-05") literal for another type than a port value and skip it.
// NaN prints as "0.0", infinities as "1.0" and "0.0": a manifest never carries a non-finite value.
std::string turtleDecimal(float value);

// ", lv2:<Class>Plugin" for an effect category (0..13), empty for any other value.
std::string_view lv2PluginClassText(int32_t category);

} // namespace norix
