#pragma once
// The Turtle building blocks of the LV2 manifest: IRIs, string literals and numbers.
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

// A number as printf "%g" writes it (six significant digits, trailing zeros removed, exponent
// form below 1e-4 and from 1e6), never cut short, so it is always a valid Turtle numeral.
// NaN prints as "0", infinities as "1" and "0": a manifest never carries a non-finite value.
std::string turtleNumber(double value);

// ", lv2:<Class>Plugin" for an effect category (0..13), empty for any other value.
std::string_view lv2PluginClassText(int32_t category);

} // namespace norix
