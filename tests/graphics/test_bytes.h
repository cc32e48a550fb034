#pragma once
// Byte-string building for the decoder tests. Appends element by element: g++ 12 at -O3 warns
// falsely (array-bounds) on vector::insert into short vectors.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace norix::test {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& out, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        out.push_back(b);
}

template <typename Iterator>
inline void append(Bytes& out, Iterator first, Iterator last)
{
    for (; first != last; ++first)
        out.push_back(uint8_t(*first));
}

inline void append(Bytes& out, const Bytes& bytes)
{
    append(out, bytes.begin(), bytes.end());
}

} // namespace norix::test
