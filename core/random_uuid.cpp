#include "core/random_uuid.h"

#include "platform/system_info.h"

#include <atomic>

namespace norix {

// 0 until seeded: a seeded xorshift generator never returns to 0.
static std::atomic<uint32_t> generatorWord{0};

uint32_t readTimeStampCounter()
{
    return static_cast<uint32_t>(platform::timeStampCounter());
}

static uint32_t seedWord()
{
    uint32_t s = readTimeStampCounter();
    s = 1812433253u * (s ^ (s >> 30)) + 1u;
    if (s == 0)
        s = 1;
    return xorshiftStep(s);
}

static uint32_t currentWord()
{
    uint32_t word = generatorWord.load(std::memory_order_relaxed);
    if (word != 0)
        return word;
    uint32_t expected = 0;
    uint32_t seeded = seedWord();
    // A thread that loses the race to seed uses the winner's word.
    return generatorWord.compare_exchange_strong(expected, seeded, std::memory_order_relaxed) ? seeded : expected;
}

Uuid makeRandomUuid()
{
    uint32_t words[4];
    uint32_t start = currentWord();
    for (;;) {
        uint32_t x = start;
        for (uint32_t& word : words) {
            word = x;
            x = xorshiftStep(x);
        }
        // Claim all four words at once, so that no two identifiers share any of them.
        if (generatorWord.compare_exchange_weak(start, x, std::memory_order_relaxed))
            break;
    }
    Uuid uuid{};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            uuid[static_cast<size_t>(w * 4 + b)] = static_cast<uint8_t>(words[w] >> (8 * b));
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40);
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);
    return uuid;
}

std::string formatUuid(const Uuid& uuid)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[uuid[i] >> 4];
        text += digits[uuid[i] & 0x0F];
    }
    return text;
}

} // namespace norix
