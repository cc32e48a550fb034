#include "formats/vst3/unconfirmed_preset_choice.h"

#include "client/client.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace norix {

namespace {

// A value round-tripped through a host's single precision, or through its plain form, still matches.
constexpr double sameValue = 1e-6;

template <typename T>
std::unique_ptr<T[]> makeArray(int32_t count)
{
    return std::make_unique<T[]>(static_cast<size_t>(count)); // value-initialised
}

} // namespace

UnconfirmedPresetChoice::UnconfirmedPresetChoice(Client& client)
    : client_(client),
      parameterCount_(std::max(client.parameterCount(), 0)),
      presetCount_(std::max(client.presetBank().presetCount(), 0)),
      editValues_(makeArray<std::atomic<double>>(parameterCount_)),
      editGenerations_(makeArray<std::atomic<uint32_t>>(parameterCount_)),
      beforeFirst_(makeArray<double>(parameterCount_)),
      beforeLatest_(makeArray<double>(parameterCount_)),
      scratch_(makeArray<double>(parameterCount_)),
      chosenInSequence_(makeArray<bool>(presetCount_)),
      confirmedBeforeFirst_(makeArray<double>(parameterCount_)),
      confirmedBeforeLatest_(makeArray<double>(parameterCount_)),
      confirmedChosen_(makeArray<bool>(presetCount_))
{
}

uint64_t UnconfirmedPresetChoice::pack(Awaited awaited)
{
    const uint32_t low = static_cast<uint32_t>(awaited.index + 1) | (awaited.overtaken ? overtakenBit : 0);
    return static_cast<uint64_t>(awaited.generation) << 32 | low;
}

UnconfirmedPresetChoice::Awaited UnconfirmedPresetChoice::unpack(uint64_t word)
{
    const auto low = static_cast<uint32_t>(word);
    return {static_cast<uint32_t>(word >> 32), static_cast<int32_t>(low & ~overtakenBit) - 1, (low & overtakenBit) != 0};
}

uint32_t UnconfirmedPresetChoice::startGeneration()
{
    // Generation 0 marks "no edit" and "nothing confirmed": skipped when the counter wraps.
    uint32_t generation = generation_.load() + 1;
    if (generation == 0)
        generation = 1;
    generation_.store(generation);
    return generation;
}

void UnconfirmedPresetChoice::keepValues(double* into) const
{
    for (int32_t i = 0; i < parameterCount_; ++i)
        into[i] = client_.parameter(i).hostNormalizedValue();
}

void UnconfirmedPresetChoice::chosen(int32_t index)
{
    const uint64_t word = awaited_.load();
    const auto count = static_cast<size_t>(parameterCount_);
    if (word == none)
        std::fill_n(chosenInSequence_.get(), presetCount_, false);
    // After a restore the host reads the restored values back: they are what it may send from before.
    if (word == none || unpack(word).overtaken)
        std::memcpy(beforeFirst_.get(), scratch_.get(), count * sizeof(double));
    std::memcpy(beforeLatest_.get(), scratch_.get(), count * sizeof(double));
    if (index >= 0 && index < presetCount_)
        chosenInSequence_[static_cast<size_t>(index)] = true;
    awaited_.store(pack({startGeneration(), index, false}));
}

void UnconfirmedPresetChoice::overtakeByRestoredState()
{
    const uint32_t generation = startGeneration();
    uint64_t word = awaited_.load();
    // The audio thread may end the sequence meanwhile (age): then nothing is left to overtake.
    while (word != none && !awaited_.compare_exchange_weak(word, pack({generation, unpack(word).index, true}))) {
    }
}

void UnconfirmedPresetChoice::noteEdit(int32_t parameter, double normalized)
{
    if (parameter < 0 || parameter >= parameterCount_ || !std::isfinite(normalized))
        return;
    const auto slot = static_cast<size_t>(parameter);
    editValues_[slot].store(client_.parameter(parameter).storedNormalizedFor(std::clamp(normalized, 0.0, 1.0)),
                            std::memory_order_relaxed);
    editGenerations_[slot].store(generation_.load(), std::memory_order_release);
}

std::optional<double> UnconfirmedPresetChoice::editSince(uint32_t generation, int32_t parameter) const
{
    const auto slot = static_cast<size_t>(parameter);
    if (editGenerations_[slot].load(std::memory_order_acquire) != generation)
        return std::nullopt;
    return editValues_[slot].load(std::memory_order_relaxed);
}

UnconfirmedPresetChoice::SelectorMeaning UnconfirmedPresetChoice::meaningOf(int32_t index) const
{
    const uint64_t word = awaited_.load();
    if (word != none && !unpack(word).overtaken && unpack(word).index == index)
        return SelectorMeaning::confirmation;
    if (index < 0 || index >= presetCount_)
        return SelectorMeaning::choice;
    // The sequence's choices, queued before a later one or a restore, while it lasts; and the choices
    // of the sequence this call confirmed, which each later frame of the call samples again.
    const auto slot = static_cast<size_t>(index);
    const bool queuedBefore = (word != none && chosenInSequence_[slot]) ||
                              (confirmedGeneration_ != none && confirmedChosen_[slot]);
    return queuedBefore ? SelectorMeaning::stale : SelectorMeaning::choice;
}

bool UnconfirmedPresetChoice::matches(int32_t parameter, double stored, double value) const
{
    return std::abs(stored - client_.parameter(parameter).storedNormalizedFor(value)) <= sameValue;
}

bool UnconfirmedPresetChoice::readBefore(int32_t parameter, double stored) const
{
    const auto slot = static_cast<size_t>(parameter);
    return std::abs(stored - confirmedBeforeFirst_[slot]) <= sameValue ||
           std::abs(stored - confirmedBeforeLatest_[slot]) <= sameValue;
}

bool UnconfirmedPresetChoice::confirm()
{
    const uint64_t word = awaited_.load();
    if (word == none || unpack(word).overtaken)
        return false;
    const uint32_t generation = unpack(word).generation;
    awaited_.store(none); // under the bank: no choice or restore comes between
    const auto count = static_cast<size_t>(parameterCount_);
    std::memcpy(confirmedBeforeFirst_.get(), beforeFirst_.get(), count * sizeof(double));
    std::memcpy(confirmedBeforeLatest_.get(), beforeLatest_.get(), count * sizeof(double));
    std::copy_n(chosenInSequence_.get(), presetCount_, confirmedChosen_.get());
    confirmedGeneration_ = generation;
    const PresetBank& bank = client_.presetBank();
    const int32_t current = bank.currentIndex();
    bool changed = false;
    for (int32_t i = 0; i < parameterCount_; ++i) {
        Parameter& parameter = client_.parameter(i);
        const double now = parameter.hostNormalizedValue();
        if (!readBefore(i, now))
            continue; // the preset's value, or one set since the choice: it stands
        const std::optional<double> edit = editSince(generation, i);
        const double shown = edit && !readBefore(i, *edit) ? *edit : bank.storedValue(current, i);
        if (!matches(i, now, shown)) {
            parameter.applyHostNormalizedValue(shown);
            changed = true;
        }
    }
    return changed;
}

void UnconfirmedPresetChoice::endSequence()
{
    awaited_.store(none); // under the bank: no choice or restore comes between
    confirmedGeneration_ = none;
}

bool UnconfirmedPresetChoice::holdsBack(int32_t parameter, double normalized) const
{
    // Whatever the UI side chose or restored since, within the call these values are older still.
    if (confirmedGeneration_ == none || parameter < 0 || parameter >= parameterCount_ || !std::isfinite(normalized))
        return false;
    return readBefore(parameter, client_.parameter(parameter).storedNormalizedFor(std::clamp(normalized, 0.0, 1.0)));
}

void UnconfirmedPresetChoice::age(int64_t frames, int64_t limitFrames)
{
    uint64_t word = awaited_.load();
    if (word != agedWord_) {
        agedWord_ = word;
        agedFrames_ = 0;
    }
    if (word == none)
        return;
    // Counted without overflow, whatever span a far-out rate gives.
    const int64_t counted = std::max<int64_t>(frames, 0);
    if (counted < limitFrames - agedFrames_) {
        agedFrames_ += counted;
        return;
    }
    awaited_.compare_exchange_strong(word, none); // a newer choice or restore stays
}

} // namespace norix
