/*
 * Converts between 8-bit texts and the host's fixed fields. textLength bounds a copy by the first
 * zero byte and by the field size, the copy functions zero-fill whatever remains, and narrowing
 * keeps each UTF-16 unit's low byte.
 */
#include "formats/vst3/vst3_text.h"

#include <algorithm>

namespace norix::vst3text {

namespace {

size_t textLength(std::string_view text, size_t limit)
{
    const size_t zero = text.find('\0');
    return std::min(zero == std::string_view::npos ? text.size() : zero, limit);
}

} // namespace

void copyToField(std::string_view text, char* field, size_t size)
{
    const size_t length = textLength(text, size);
    std::copy_n(text.data(), length, field);
    std::fill(field + length, field + size, '\0');
}

void widenToField(std::string_view text, vst3::char16* field, size_t units)
{
    const size_t length = textLength(text, units);
    for (size_t i = 0; i < length; ++i)
        field[i] = static_cast<vst3::char16>(static_cast<unsigned char>(text[i]));
    std::fill(field + length, field + units, u'\0');
}

void copyToString128(std::string_view text, vst3::char16* string)
{
    // Cutting the text to 127 characters before widening it into 128 units always leaves at least
    // the last unit zero, which widenToField at full size does not.
    widenToField(text.substr(0, textLength(text, vst3::kString128Units - 1)), string, vst3::kString128Units);
}

std::string narrowString128(const vst3::char16* string)
{
    std::string text;
    for (int32_t i = 0; i < vst3::kString128Units && string[i] != 0; ++i)
        text.push_back(static_cast<char>(string[i] & 0xFF));
    return text;
}

} // namespace norix::vst3text
