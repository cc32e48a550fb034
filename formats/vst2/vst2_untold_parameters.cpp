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

bool UntoldParameters::isMarked(int32_t index) const
{
    return (wordOf(index).load(std::memory_order_relaxed) & bitOf(index)) != 0;
}

bool UntoldParameters::claim(int32_t index)
{
    // Most parameters are unmarked: a plain read spares them the read-modify-write.
    return isMarked(index) && (wordOf(index).fetch_and(~bitOf(index), std::memory_order_acquire) & bitOf(index)) != 0;
}

void UntoldParameters::forget()
{
    // The new generation first: a claim whose teller checks it from here on is stale.
    generation_.fetch_add(1, std::memory_order_seq_cst);
    for (int32_t w = 0; w < wordCount_; ++w)
        words_[static_cast<size_t>(w)].store(0, std::memory_order_relaxed);
}

uint32_t UntoldParameters::generation() const
{
    return generation_.load(std::memory_order_seq_cst);
}

bool UntoldParameters::isCurrent(uint32_t generation) const
{
    return generation_.load(std::memory_order_seq_cst) == generation;
}

void UntoldParameters::owe(uint32_t generation)
{
    // Tags repeat every 2^31 generations; a tell owed that many restores ago is never still waiting.
    const uint32_t tag = owedTag(generation);
    uint32_t owed = owed_.load(std::memory_order_seq_cst);
    while (owed != owedTag(this->generation()) && owed != tag &&
           !owed_.compare_exchange_weak(owed, tag, std::memory_order_seq_cst)) {
    }
}

bool UntoldParameters::isOwed() const
{
    return owed_.load(std::memory_order_relaxed) != noneOwed;
}

bool UntoldParameters::takeOwed()
{
    return owed_.exchange(noneOwed, std::memory_order_seq_cst) == owedTag(generation());
}

std::atomic<uint32_t>& UntoldParameters::wordOf(int32_t index) const
{
    return words_[static_cast<size_t>(index / bitsPerWord)];
}

uint32_t UntoldParameters::bitOf(int32_t index)
{
    return uint32_t{1} << (index % bitsPerWord);
}

} // namespace norix
