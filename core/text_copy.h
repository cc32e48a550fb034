#pragma once
// Copying text into a caller's fixed-size buffer (a host's, or a widget's).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace norix {

// Copies min(text length, size - 1) characters and a terminating zero. A null buffer or a size of
// 0 receives nothing.
inline void copyTextTruncated(std::string_view text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    const size_t length = std::min(text.size(), size - 1);
    if (length)
        std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace norix
