/*
 * Tests random identifiers: the version and variant bits, that the four 32-bit words come from
 * consecutive steps of a xorshift generator, the exact step function, the lower-case hyphenated
 * text form, and that threads drawing at once never get equal identifiers.
 */
#include "core/random_uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace norix;

namespace {

// Builds word index from bytes index*4 to index*4+3 with the last byte most significant, that is,
// little-endian.
uint32_t wordAt(const Uuid& uuid, int index)
{
    uint32_t word = 0;
    for (int b = 3; b >= 0; --b)
        word = (word << 8) | uuid[static_cast<size_t>(index * 4 + b)];
    return word;
}

} // namespace

TEST(RandomUuid, CarriesVersionFourAndTheRfcVariant)
{
    for (int i = 0; i < 100; ++i) {
        Uuid uuid = makeRandomUuid();
        // The high nibble of byte 6 holds the version and the top two bits of byte 8 the variant,
        // binary 10.
        EXPECT_EQ(uuid[6] >> 4, 4);
        EXPECT_EQ(uuid[8] >> 6, 2);
    }
}

// The words are consecutive generator outputs, little-endian, and the next identifier goes on
// from where this one stopped. Bytes 6 and 8 are partly overwritten, so words 1 and 2 are skipped.
TEST(RandomUuid, WordsFollowTheXorshiftGenerator)
{
    Uuid first = makeRandomUuid();
    Uuid second = makeRandomUuid();
    uint32_t w0 = wordAt(first, 0);
    // A zero word would mean a stuck xorshift state, since every step maps zero to zero.
    EXPECT_NE(w0, 0u);
    EXPECT_EQ(wordAt(first, 3), xorshiftStep(xorshiftStep(xorshiftStep(w0))));
    EXPECT_EQ(wordAt(second, 0), xorshiftStep(wordAt(first, 3)));
}

TEST(RandomUuid, XorshiftStepUsesShifts13_17_15)
{
    // 1 -> 0x2001 (<< 13) -> unchanged (>> 17) -> 0x2001 ^ 0x10008000 (<< 15)
    EXPECT_EQ(xorshiftStep(1u), 0x1000A001u);
    EXPECT_EQ(xorshiftStep(0x80000000u), 0xA0004000u); // >> 17 is a logical shift
}

TEST(RandomUuid, TextFormIsLowerCase8_4_4_4_12)
{
    Uuid uuid{};
    for (size_t i = 0; i < uuid.size(); ++i)
        uuid[i] = static_cast<uint8_t>(0xA0 + i);
    EXPECT_EQ(formatUuid(uuid), "a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf");
}

TEST(RandomUuid, ThreadsDrawingAtOnceGetDistinctIdentifiers)
{
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    std::vector<std::vector<Uuid>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&drawn, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[static_cast<size_t>(t)].push_back(makeRandomUuid());
        });
    for (auto& worker : workers)
        worker.join();
    std::set<Uuid> unique;
    for (const auto& list : drawn)
        unique.insert(list.begin(), list.end());
    // The 8000 identifiers leave 8000 set entries only when no two of them are equal.
    EXPECT_EQ(unique.size(), static_cast<size_t>(threads * perThread));
}
