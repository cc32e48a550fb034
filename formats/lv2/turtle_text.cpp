/*
 * Converts text into Turtle forms. IRIs drop forbidden bytes, literals use backslash escapes, and
 * decimals print the shortest fixed-notation float. A separate function maps effect categories to
 * plug-in class names.
 */
#include "formats/lv2/turtle_text.h"

#include <charconv>
#include <cmath>

namespace norix {

namespace {

bool isDroppedFromIri(unsigned char byte)
{
    if (byte <= 0x20)
        return true;
    switch (byte) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return true;
    default:
        return false;
    }
}

// A zero return means "no escape", so a NUL byte is copied into the literal unchanged.
char literalEscape(char c)
{
    switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
    }
}

} // namespace

std::string turtleIri(std::string_view text)
{
    std::string out;
    // Two extra bytes cover the brackets; dropped bytes only make the result shorter.
    out.reserve(text.size() + 2);
    out += '<';
    for (char c : text) {
        if (!isDroppedFromIri(static_cast<unsigned char>(c)))
            out += c;
    }
    out += '>';
    return out;
}

std::string turtleLiteral(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (char escaped = literalEscape(c)) {
            out += '\\';
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string turtleDecimal(float value)
{
    // Non-finite values are handled before to_chars, which would otherwise print "nan" or "inf",
    // neither of which is a Turtle decimal.
    if (std::isnan(value))
        return "0.0";
    if (std::isinf(value))
        return value > 0 ? "1.0" : "0.0";
    // Fixed notation needs at most 39 integer digits or 45 fraction digits (the smallest
    // subnormal), plus the sign and the point. to_chars ignores the process locale.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string out(text, result.ptr);
    // to_chars writes whole values without a point: 1.0f gives "1", which becomes "1.0" here,
    // while 0.25f gives "0.25" and is kept as is.
    if (out.find('.') == std::string::npos)
        out += ".0";
    return out;
}

std::string_view lv2PluginClassText(int32_t category)
{
    static constexpr std::string_view classes[] = {
        ", lv2:AnalyserPlugin", ", lv2:DelayPlugin", ", lv2:DistortionPlugin", ", lv2:DynamicsPlugin",
        ", lv2:EQPlugin", ", lv2:SpatialPlugin", ", lv2:ModulatorPlugin", ", lv2:PitchPlugin",
        ", lv2:ReverbPlugin", ", lv2:UtilityPlugin",
    };
    // Categories 0..9 index the table, so 4 gives ", lv2:EQPlugin", while 12 falls into the
    // instrument range.
    if (category >= 0 && category < 10)
        return classes[category];
    if (category >= 10 && category <= 13)
        return ", lv2:InstrumentPlugin";
    return {};
}

} // namespace norix
