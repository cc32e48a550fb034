#include "formats/vst3/host_preset_choice.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norix {

namespace {

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

HostPresetChoice::HostPresetChoice(int32_t presetCount, int32_t parameterCount)
    : presetCount_(std::max(presetCount, 0)),
      parameterCount_(std::max(parameterCount, 0)),
      chosenInSequence_(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(presetCount_))),
      burstWrites_(std::make_unique<std::atomic<double>[]>(static_cast<size_t>(parameterCount_))),
      burstWriteGenerations_(std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(parameterCount_))),
      beforeFirst_(std::make_unique<double[]>(static_cast<size_t>(parameterCount_))),
      beforeLatest_(std::make_unique<double[]>(static_cast<size_t>(parameterCount_)))
{
}

uint64_t HostPresetChoice::pack(uint32_t generation, State state, int32_t index)
{
    return static_cast<uint64_t>(generation) << 32 | static_cast<uint64_t>(state) << 24 |
           static_cast<uint32_t>(index & 0xffffff);
}

uint32_t HostPresetChoice::nextGeneration()
{
    // Each choice and restore makes a word of its own, so the audio side's ageing starts again; 0
    // stays "none" for the burst's generations.
    uint32_t generation = generation_.fetch_add(1) + 1;
    if (generation == 0)
        generation = generation_.fetch_add(1) + 1;
    return generation;
}

void HostPresetChoice::chosen(int32_t index, const double* valuesBefore)
{
    if (index < 0 || index >= presetCount_)
        return;
    const State state = stateOf(word_.load());
    if (state == State::none) {
        for (int32_t i = 0; i < presetCount_; ++i)
            chosenInSequence_[static_cast<size_t>(i)].store(false);
    }
    // After a restore the host reads the restored values back: they are what it holds from before.
    const auto count = static_cast<size_t>(parameterCount_);
    if (state != State::awaiting)
        std::copy_n(valuesBefore, count, beforeFirst_.get());
    std::copy_n(valuesBefore, count, beforeLatest_.get());
    chosenInSequence_[static_cast<size_t>(index)].store(true);
    const uint32_t generation = nextGeneration();
    burstGeneration_.store(generation);
    // The process calls are counted from the choice on: none within a gap's time means none comes.
    seenCalls_.store(audioCalls_.load(std::memory_order_relaxed));
    seenAtMs_.store(steadyMs());
    word_.store(pack(generation, State::awaiting, index) | (audioRuns_.load() ? madeWhileAudioRan : 0));
}

bool HostPresetChoice::keptFromBurst(int32_t index, double value)
{
    if (index < 0 || index >= parameterCount_)
        return false;
    const auto slot = static_cast<size_t>(index);
    const uint64_t word = word_.load();
    const uint32_t generation = generationOf(word);
    if (stateOf(word) != State::awaiting || burstGeneration_.load() != generation) {
        burstWriteGenerations_[slot].store(0); // an edit after the burst: nothing older is to come back
        return false;
    }
    burstWrites_[slot].store(value);
    burstWriteGenerations_[slot].store(generation);
    return true;
}

void HostPresetChoice::overtakenByRestoredState()
{
    endBurst();
    const uint32_t generation = nextGeneration();
    uint64_t word = word_.load();
    // The audio side may end the sequence meanwhile (confirmation, age): then nothing is left to overtake.
    while (stateOf(word) != State::none &&
           !word_.compare_exchange_weak(word, pack(generation, State::overtaken, indexOf(word)))) {
    }
}

void HostPresetChoice::hostHeard()
{
    uint64_t word = word_.load();
    while (stateOf(word) == State::awaiting && !(word & told) && !word_.compare_exchange_weak(word, word | told)) {
    }
}

HostPresetChoice::SelectorMeaning HostPresetChoice::selectorArrived(int32_t index)
{
    confirmedGeneration_ = 0;
    uint64_t word = word_.load();
    while (stateOf(word) == State::awaiting && indexOf(word) == index) {
        if (word_.compare_exchange_weak(word, none)) {
            confirmedGeneration_ = generationOf(word);
            uint32_t open = confirmedGeneration_;
            burstGeneration_.compare_exchange_strong(open, 0); // a later choice's burst stays open
            return (word & told) ? SelectorMeaning::confirmationAfterTell : SelectorMeaning::confirmation;
        }
    }
    // The word was read before the flags: they are as new as the sequence it shows.
    if (stateOf(word) != State::none && index >= 0 && index < presetCount_ &&
        chosenInSequence_[static_cast<size_t>(index)].load())
        return SelectorMeaning::stale;
    return SelectorMeaning::automation;
}

bool HostPresetChoice::heldBefore(int32_t index, double stored) const
{
    if (index < 0 || index >= parameterCount_)
        return false;
    const auto slot = static_cast<size_t>(index);
    return std::abs(stored - beforeFirst_[slot]) <= sameValue || std::abs(stored - beforeLatest_[slot]) <= sameValue;
}

void HostPresetChoice::expectBlocks(int32_t maxFrames, double sampleRate)
{
    if (!(sampleRate > 0.0) || maxFrames <= 0)
        return;
    // One and a half blocks and a margin for a busy machine, between 40 ms and a second.
    const double ms = 1.5 * 1000.0 * std::min(maxFrames, 1 << 20) / sampleRate + 20.0;
    stallMs_.store(static_cast<int64_t>(std::clamp(ms, 40.0, 1000.0)));
}

bool HostPresetChoice::audioStalled() const
{
    const int64_t nowMs = steadyMs();
    const uint64_t calls = audioCalls_.load(std::memory_order_relaxed);
    if (seenCalls_.exchange(calls) != calls) {
        seenAtMs_.store(nowMs);
        return false;
    }
    return nowMs - seenAtMs_.load() >= stallMs_.load();
}

void HostPresetChoice::age(int64_t frames, int64_t limitFrames)
{
    uint64_t word = word_.load();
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
    word_.compare_exchange_strong(word, none); // a newer choice or restore stays
}

} // namespace norix
