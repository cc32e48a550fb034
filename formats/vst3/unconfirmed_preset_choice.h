#pragma once
// UnconfirmedPresetChoice: the factory presets a host chose on its controller (setParamNormalized of
// the selector) that it has not yet confirmed with the selector in a process call, and what the host
// may still send back from before them.
//
// A host that keeps its controller apart from its processor sends the values it read back to the
// process call (Ardour does), and confirms its choice there with the selector it queued. Values it
// read before its choice may come with the confirmation, in the calls before it, or written back to
// the controller right after the choice; none of them may beat the chosen preset. Values the host or
// the editor set after the choice, on the controller or only in the process call (Ardour's own
// controls), must stand. A value read before the choice is one the parameter had before the
// sequence's first choice or before its latest one (a host may choose twice before it processes).
//
// A sequence starts with a choice while none awaits and lasts until its latest choice is confirmed,
// a selector of the process call chooses another preset, or a span of audio passes without a
// confirmation (age). A restored state overtakes the sequence: no choice awaits any more, and a
// selector the host queued for one of the sequence's choices before the restore is stale and
// changes nothing, so the restored state stands. Each choice and each restore starts a new
// generation: edits are kept per generation, so an edit made before a choice or a restore never
// comes back after it.
//
// The confirmation (confirm): each parameter that holds a value read before the choice gets the value
// set on the controller since the latest choice, unless that is itself a value read before it, else
// the preset's; every other value stands. For the rest of the confirming process call, values that
// come again from before the choice are held back (holdsBack) and its selectors are stale, so no
// later frame of the call brings them back, whether the preset bank is free then or not, and
// whatever the UI side chose or restored meanwhile. Values compare as their parameter stores them.
//
// Threads: choose and overtakeByRestoredState [UI thread, holding the preset bank]; noteEdit [any
// thread, lock-free]; meaningOf and confirm [audio thread, holding the bank]; the rest [audio thread,
// lock-free]. Storage is made at construction only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace norix {

class Client;

class UnconfirmedPresetChoice {
public:
    // What a preset selector that arrives in the process call means.
    enum class SelectorMeaning {
        confirmation, // the host confirms its latest choice
        stale,        // queued before a later choice or a restored state: changes nothing
        choice,       // a choice of its own (automation)
    };

    // The client must hold its parameters and preset bank. Raises std::bad_alloc.
    explicit UnconfirmedPresetChoice(Client& client);

    // [UI thread, holding the bank] The host chooses preset index: switchPreset() switches (true when it
    // did); the values before it are kept for the confirmation.
    template <typename SwitchPreset>
    bool choose(int32_t index, SwitchPreset&& switchPreset)
    {
        keepValues(scratch_.get());
        if (!switchPreset())
            return false;
        chosen(index);
        return true;
    }
    // [UI thread, holding the bank] A state was restored: it stands against the sequence's choices.
    void overtakeByRestoredState();
    // [any thread, lock-free] The host or the editor set a value on the controller.
    void noteEdit(int32_t parameter, double normalized);

    // [audio thread, holding the bank] What a selector for preset index means now.
    SelectorMeaning meaningOf(int32_t index) const;
    // [audio thread, holding the bank] The host confirmed its latest choice (meaningOf gave
    // confirmation): the values read before it give way (above). True when a value changed.
    bool confirm();
    // [any thread, lock-free] A choice awaits the host's confirmation.
    bool awaitsConfirmation() const
    {
        const uint64_t word = awaited_.load();
        return word != none && !unpack(word).overtaken;
    }
    // [audio thread] A selector of the process call chose a preset of its own: the sequence ends.
    void endSequence();
    // [audio thread] A process call begins (ending what the last one confirmed) or has rendered frames
    // of audio; a choice unconfirmed after limitFrames of them ends.
    void beginProcessCall()
    {
        confirmedGeneration_ = none;
        told_ = false;
    }
    void age(int64_t frames, int64_t limitFrames);
    // [audio thread, lock-free] True when this value of the process call must not be applied: it comes
    // from before the choice that this call confirmed, which still stands.
    bool holdsBack(int32_t parameter, double normalized) const;
    // [audio thread] True the first time in a process call: the host is to hear that values it sent
    // were replaced or held back.
    bool claimTell() { return !std::exchange(told_, true); }

private:
    static constexpr uint64_t none = 0;
    static constexpr uint32_t overtakenBit = 1u << 31;
    struct Awaited {
        uint32_t generation;
        int32_t index;
        bool overtaken;
    };
    static uint64_t pack(Awaited awaited);
    static Awaited unpack(uint64_t word);

    void keepValues(double* into) const;
    void chosen(int32_t index);
    uint32_t startGeneration();
    bool matches(int32_t parameter, double stored, double value) const;
    bool readBefore(int32_t parameter, double stored) const;
    std::optional<double> editSince(uint32_t generation, int32_t parameter) const;

    Client& client_;
    int32_t parameterCount_;
    int32_t presetCount_;
    std::atomic<uint32_t> generation_{0};
    std::atomic<uint64_t> awaited_{none}; // generation << 32 | overtakenBit | (index + 1)
    std::unique_ptr<std::atomic<double>[]> editValues_;
    std::unique_ptr<std::atomic<uint32_t>[]> editGenerations_; // 0: no edit
    // Under the bank: the values before the sequence's first and latest choice, the values being
    // kept while a choice switches, and which presets the sequence chose.
    std::unique_ptr<double[]> beforeFirst_, beforeLatest_, scratch_;
    std::unique_ptr<bool[]> chosenInSequence_;
    // [audio thread] The values read before the choices this call confirmed, those choices, and the
    // generation of the confirmed one (none: this call confirmed nothing).
    std::unique_ptr<double[]> confirmedBeforeFirst_, confirmedBeforeLatest_;
    std::unique_ptr<bool[]> confirmedChosen_;
    uint32_t confirmedGeneration_ = none;
    bool told_ = false;
    // [audio thread] The awaited word being aged and the audio counted since it was set.
    uint64_t agedWord_ = none;
    int64_t agedFrames_ = 0;
};

} // namespace norix
