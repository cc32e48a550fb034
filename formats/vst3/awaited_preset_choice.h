#pragma once
// AwaitedPresetChoice: a factory preset the host chose on its UI side (setParamNormalized of the
// selector), awaiting the host's confirmation with the selector in a process call, and the values set
// on the controller since that choice.
//
// A host that keeps its controller apart from its processor sends the values it read back to the
// process call (Ardour does). Values it read before its choice may arrive with the confirmation, or in
// the calls before it, and must not beat the chosen preset; values the host or the editor set after
// the choice, on the controller or only in the process call (Ardour's own controls), must stand. A
// value read before the choice is the value the parameter had then (valueBefore), whichever way it
// comes back (a host may also write what it held back to the controller right after its choice): at
// the confirmation, a parameter that holds that value again gets the value set on the controller
// since the choice if that one differs from it (editSince), else the preset's; every other value
// stands. A value the user sets back to exactly what it was before the choice counts as read before it.
//
// A choice awaits until it is confirmed, replaced by a newer choice, overtaken by a restored state,
// or until age() has counted the given span of audio without a confirmation. Each choice and each
// restored state starts a new generation: edits are kept per generation, so an edit made before a
// choice or a restore never comes back after it.
//
// Threads: choose and restoreState [UI thread, holding the preset bank]; noteEdit [UI thread, any
// thread, lock-free]; the rest [audio thread, lock-free]. Storage is made at construction only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace norix {

class AwaitedPresetChoice {
public:
    struct Choice {
        uint32_t generation;
        int32_t index;
    };

    // Raises std::bad_alloc.
    explicit AwaitedPresetChoice(int32_t parameterCount);

    // [UI thread, holding the bank] The host is about to switch presets: valueOf(parameter) gives each
    // value as it is before the switch.
    template <typename ValueOf>
    void keepValuesBefore(ValueOf&& valueOf)
    {
        for (int32_t i = 0; i < parameterCount_; ++i)
            valuesBefore_[static_cast<size_t>(i)] = valueOf(i);
    }
    // [UI thread, holding the bank] The host chose this preset: it awaits its confirmation.
    void choose(int32_t index);
    // [UI thread, holding the bank] A state was restored: no choice awaits and earlier edits go.
    void restoreState();
    // [any thread, lock-free] The host or the editor set a value on the controller.
    void noteEdit(int32_t parameter, double normalized);

    // [audio thread] The choice awaiting confirmation, if any.
    std::optional<Choice> awaited() const;
    // [audio thread] Ends the awaited choice if it is still this one (a newer one stays).
    void end(Choice choice);
    // [audio thread] True while no choice and no restored state came after this generation's.
    bool isLatest(uint32_t generation) const { return generation_.load() == generation; }
    // [audio thread, holding the bank] A parameter's value before the latest choice.
    double valueBefore(int32_t parameter) const { return valuesBefore_[static_cast<size_t>(parameter)]; }
    // [audio thread] The value set on the controller since the choice of generation, if any.
    std::optional<double> editSince(uint32_t generation, int32_t parameter) const
    {
        const auto slot = static_cast<size_t>(parameter);
        if (editGenerations_[slot].load(std::memory_order_acquire) != generation)
            return std::nullopt;
        return editValues_[slot].load(std::memory_order_relaxed);
    }
    // [audio thread] frames of audio passed; a choice unconfirmed after limitFrames of them ends.
    void age(int64_t frames, int64_t limitFrames);

private:
    static constexpr uint64_t none = 0;
    static uint64_t pack(Choice choice);
    static Choice unpack(uint64_t word);
    uint32_t startGeneration();

    int32_t parameterCount_;
    std::atomic<uint32_t> generation_{0};
    std::atomic<uint64_t> awaited_{none}; // generation << 32 | (index + 1)
    std::unique_ptr<std::atomic<double>[]> editValues_;
    std::unique_ptr<std::atomic<uint32_t>[]> editGenerations_; // 0: no edit
    std::unique_ptr<double[]> valuesBefore_;                    // under the bank
    // [audio thread] The choice being aged and the audio counted since it was chosen.
    uint64_t agedChoice_ = none;
    int64_t agedFrames_ = 0;
};

} // namespace norix
