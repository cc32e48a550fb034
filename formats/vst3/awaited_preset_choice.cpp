/*
 * One atomic word holds the awaited choice packed with the generation it started, and each edit is
 * stamped with the generation current when it was made, so the audio thread matches edits to a
 * choice by comparing numbers. choose and restoreState each start a generation; age counts frames
 * against the word it last saw.
 */
#include "formats/vst3/awaited_preset_choice.h"

namespace norix {

AwaitedPresetChoice::AwaitedPresetChoice(int32_t parameterCount)
    : parameterCount_(parameterCount > 0 ? parameterCount : 0),
      editValues_(std::make_unique<std::atomic<double>[]>(static_cast<size_t>(parameterCount_))),
      editGenerations_(std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(parameterCount_))),
      valuesBefore_(std::make_unique<double[]>(static_cast<size_t>(parameterCount_)))
{
    // make_unique value-initialises: every edit starts at generation 0, "no edit".
}

uint64_t AwaitedPresetChoice::pack(Choice choice)
{
    // Worked: generation 3, index 0 packs to 3 << 32 | 1; startGeneration never yields 0, so no
    // choice packs to none.
    return static_cast<uint64_t>(choice.generation) << 32 | static_cast<uint32_t>(choice.index + 1);
}

AwaitedPresetChoice::Choice AwaitedPresetChoice::unpack(uint64_t word)
{
    return {static_cast<uint32_t>(word >> 32), static_cast<int32_t>(static_cast<uint32_t>(word)) - 1};
}

uint32_t AwaitedPresetChoice::startGeneration()
{
    // Generation 0 marks "no edit": skipped when the counter wraps.
    uint32_t generation = generation_.load() + 1;
    if (generation == 0)
        generation = 1;
    generation_.store(generation);
    return generation;
}

void AwaitedPresetChoice::choose(int32_t index)
{
    awaited_.store(pack({startGeneration(), index}));
}

void AwaitedPresetChoice::restoreState()
{
    startGeneration();
    awaited_.store(none);
}

void AwaitedPresetChoice::noteEdit(int32_t parameter, double normalized)
{
    if (parameter < 0 || parameter >= parameterCount_)
        return;
    const auto slot = static_cast<size_t>(parameter);
    editValues_[slot].store(normalized, std::memory_order_relaxed);
    // The value is stored before the release of its generation, so editSince, acquiring the
    // generation first, reads this value when the generation matches.
    editGenerations_[slot].store(generation_.load(), std::memory_order_release);
}

std::optional<AwaitedPresetChoice::Choice> AwaitedPresetChoice::awaited() const
{
    const uint64_t word = awaited_.load();
    if (word == none)
        return std::nullopt;
    return unpack(word);
}

void AwaitedPresetChoice::end(Choice choice)
{
    uint64_t expected = pack(choice);
    // Clears only while the word still equals this choice; a newer choice has another generation
    // and stays.
    awaited_.compare_exchange_strong(expected, none);
}

void AwaitedPresetChoice::age(int64_t frames, int64_t limitFrames)
{
    const uint64_t word = awaited_.load();
    if (word != agedChoice_) {
        agedChoice_ = word;
        agedFrames_ = 0;
    }
    if (word == none)
        return;
    // Worked: a limit of 24000 with 512-frame calls ends the choice on the 47th call, at 24064
    // frames; a new word resets the count.
    agedFrames_ += frames > 0 ? frames : 0;
    if (agedFrames_ >= limitFrames)
        end(unpack(word));
}

} // namespace norix
