/*
 * Tests the two z-order comparators on elements that expose their z-order as a field and as a
 * method, checking only the sign of each result. compareDrawOrder must sort ascending, and
 * compareZOrder must give the opposite sign for every pair.
 */
#include "core/z_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace norix;

namespace {

struct FieldElement {
    int32_t zOrder;
};

class MethodElement {
public:
    explicit MethodElement(int32_t z) : z_(z) {}
    int32_t zOrder() const { return z_; }

private:
    int32_t z_;
};

int sign(int value)
{
    // Reduces any comparator result to -1, 0 or 1, so any magnitude a comparator returns is
    // accepted.
    return (value > 0) - (value < 0);
}

} // namespace

// Signs for (first z, second z), including the extremes where a subtraction would overflow.
TEST(ZOrderComparators, SignsForDrawOrderAndRoutingOrder)
{
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    const int32_t highest = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t a, b;
        int drawSign; // ascending
    };
    const Case cases[] = {{1, 2, -1}, {2, 1, 1}, {3, 3, 0}, {lowest, highest, -1}, {highest, lowest, 1}, {-5, 0, -1}};
    for (const Case& c : cases) {
        FieldElement fa{c.a}, fb{c.b};
        // The same two values are wrapped in both kinds of element, so each comparator must handle
        // a zOrder field and a zOrder() method alike.
        MethodElement ma(c.a), mb(c.b);
        EXPECT_EQ(sign(compareDrawOrder(&fa, &fb)), c.drawSign) << c.a << " " << c.b;
        EXPECT_EQ(sign(compareDrawOrder(&ma, &mb)), c.drawSign) << c.a << " " << c.b;
        EXPECT_EQ(sign(compareZOrder(&fa, &fb)), -c.drawSign) << c.a << " " << c.b;
        EXPECT_EQ(sign(compareZOrder(&ma, &mb)), -c.drawSign) << c.a << " " << c.b;
    }
}
