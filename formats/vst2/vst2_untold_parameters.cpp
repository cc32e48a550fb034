#include "formats/vst2/vst2_untold_parameters.h"

#include <cstddef>

namespace norix {

UntoldParameters::UntoldParameters(int32_t parameterCount)
    : wordCount_((parameterCount + bitsPerWord - 1) / bitsPerWord),
      words_(std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(wordCount_)))
{
}

void UntoldParameters::mark(int32_t index)
{
    wordOf(index).fetch_or(bitOf(index), std::memory_order_release);
}

bool UntoldParameters::claim(int32_t index)
{
    std::atomic<uint32_t>& word = wordOf(index);
    const uint32_t bit = bitOf(index);
    // Most parameters are unmarked: a plain read spares them the read-modify-write.
    return (word.load(std::memory_order_relaxed) & bit) != 0 && (word.fetch_and(~bit, std::memory_order_acquire) & bit) != 0;
}

void UntoldParameters::clear()
{
    for (int32_t w = 0; w < wordCount_; ++w)
        words_[static_cast<size_t>(w)].store(0, std::memory_order_relaxed);
}

std::atomic<uint32_t>& UntoldParameters::wordOf(int32_t index)
{
    return words_[static_cast<size_t>(index / bitsPerWord)];
}

uint32_t UntoldParameters::bitOf(int32_t index)
{
    return uint32_t{1} << (index % bitsPerWord);
}

} // namespace norix
