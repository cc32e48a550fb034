#pragma once
// Comparators of GUI elements by z-order, for stableBlockSort. They take element references
// (pointers) to anything that has a z-order, as a field `zOrder` or a method `zOrder()`.
// Both answer only with the sign, computed without subtraction so extreme z-orders can't overflow.
#include <cstdint>

namespace norix {

template <typename Element>
int32_t zOrderOf(const Element& element)
{
    if constexpr (requires { element.zOrder(); })
        return element.zOrder();
    else
        return element.zOrder;
}

// Sorts from the highest z-order down: the topmost element is asked first for pointer input.
// Positive when a's z-order is lower than b's, negative when higher, zero when equal.
template <typename Element>
int compareZOrder(const Element* a, const Element* b)
{
    int32_t za = zOrderOf(*a);
    int32_t zb = zOrderOf(*b);
    return (za < zb) - (za > zb);
}

// Sorts from the lowest z-order up: the draw order. Equal z-orders keep their gathering order
// under a stable sort.
template <typename Element>
int compareDrawOrder(const Element* a, const Element* b)
{
    int32_t za = zOrderOf(*a);
    int32_t zb = zOrderOf(*b);
    return (za > zb) - (za < zb);
}

} // namespace norix
