#pragma once
// HostPresetChoice: a factory preset the host chose on its controller (setParamNormalized of the
// selector), from the choice until the host confirms it with the selector it queued for its process
// call.
//
// The controller and the processor are one object, so the preset's values play and show from the
// moment of the choice, and every value set after it (on the controller, in the editor, or in a process
// call of its own) simply stands. What must not stand is what the host sends as part of its own
// choice: a host that keeps its controller apart from its processor queues the selector for its next
// process call (the confirmation), together with whatever else it had queued by then. Those are told
// apart by when and how they come:
// - a call that carries the selector of an earlier choice of the sequence, or one queued before a
//   restored state overtook the sequence (stale), holds the host's values from before: all held back;
// - a confirmation the host queued before it heard of the switch holds what its controls held before
//   the choice, beside any edit made since (a script that chooses and then sets a value at once): a
//   value that is what the parameter held before the choice (before the sequence's first or its
//   latest choice) is the host's from before and held back, whole, in every frame of the call;
// - a confirmation the host queued once it had heard of the switch holds what it re-read and the edits
//   made since (Ardour sends the edits made while the plug-in was inactive only there): all apply.
// A selector for any other preset is a choice of its own (automation): it switches the preset and ends
// the sequence.
//
// Values the host writes to the controller in its burst of calls around its choice, before it has
// returned to its own loop, are its own too: Ardour writes back, right after the selector and inside
// the same call, the values it last set one at a time (a reset to default, a typed value), and queues
// none of them. Such a value is kept aside, not applied: it stands only if the call that confirms
// the choice sends it too, as a host's edit would be (a script that chooses and sets a value in one
// go). The burst ends at the notifier's first quiet turn or a view's tick after the choice, or at
// the confirmation; from then on every value written stands at once.
//
// A sequence starts with a choice while none is running and lasts until its latest choice is confirmed,
// automation chooses another preset, or half a second of audio passes without a confirmation. A
// restored state overtakes the sequence: no choice awaits any more, and the sequence's selectors stay
// stale until it ages out, so the restored state stands against them.
//
// A choice made while audio runs awaits a confirmation that comes soon: until then the host is not
// to hear of the switch (holdsTell), as it would re-read the values before the confirming call and
// could show what that call then holds back. Once the wait ends in any way, or audio stops
// (deactivation, setProcessing(false)), and for a choice made while no audio runs, the host hears of
// it at once.
//
// Threads: as tagged on each call. Every call is lock-free; storage is made at construction only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace norix {

class HostPresetChoice {
public:
    // What the selector a process call carries means.
    enum class SelectorMeaning {
        confirmation,          // of the awaited choice, queued before the host heard of it
        confirmationAfterTell, // of the awaited choice, queued once the host had heard of it
        stale,                 // queued for an earlier choice or before a restored state
        automation,            // a choice of its own, applied at its frame
    };

    // Two stored values that differ by no more are the same (one round-tripped through a host's
    // single precision still matches).
    static constexpr double sameValue = 1e-6;

    // Raises std::bad_alloc.
    HostPresetChoice(int32_t presetCount, int32_t parameterCount);

    // [UI thread, holding the bank] The host chose preset index, which now plays; valuesBefore holds
    // every client parameter's stored value from before it.
    void chosen(int32_t index, const double* valuesBefore);
    // [UI thread, holding the bank] A state was restored: it stands against the sequence's selectors.
    void overtakenByRestoredState();
    // [audio thread, holding the bank] Automation switched to another preset: the sequence ends.
    void automationChose() { word_.store(none); }

    // [UI thread] The host writes value to client parameter index: true when it comes in the burst
    // around an awaited choice and is kept aside (not to be applied now).
    bool keptFromBurst(int32_t index, double value);
    // [UI thread, outside the host's calls] The host's burst of calls around its choice is over.
    void endBurst() { burstGeneration_.store(0); }

    // [audio thread] What the selector for preset index that a process call carries (its first point)
    // means; a confirmation ends the wait and the burst.
    SelectorMeaning selectorArrived(int32_t index);
    // [audio thread, holding the bank, after a confirmation in this call] True when stored is what
    // parameter index held before the choices this call confirmed.
    bool heldBefore(int32_t index, double stored) const;
    // [audio thread, after a confirmation in this call] The value the host wrote to parameter index in
    // its burst, if any is kept and the host sends sent (as the parameter stores it, by sameValue) in
    // the confirming call: it is taken, to be applied.
    template <typename SameValue>
    std::optional<double> takeFromBurst(int32_t index, SameValue&& sameValue)
    {
        if (index < 0 || index >= parameterCount_)
            return std::nullopt;
        const auto slot = static_cast<size_t>(index);
        uint32_t generation = burstWriteGenerations_[slot].load();
        if (confirmedGeneration_ == 0 || generation != confirmedGeneration_)
            return std::nullopt;
        const double kept = burstWrites_[slot].load();
        if (!sameValue(kept) || !burstWriteGenerations_[slot].compare_exchange_strong(generation, 0))
            return std::nullopt;
        return kept;
    }
    // [audio thread] frames of audio were rendered: a sequence unconfirmed after limitFrames of them ends.
    void age(int64_t frames, int64_t limitFrames);

    // [audio thread] A process call rendered frames: audio runs.
    void audioRendered()
    {
        audioCalls_.store(++renderedCalls_, std::memory_order_relaxed);
        if (!audioRuns_.load(std::memory_order_relaxed))
            audioRuns_.store(true);
    }
    // [UI thread] Audio stopped: deactivation, or processing switched off.
    void audioStopped() { audioRuns_.store(false); }
    // [any thread] The host has been told of the values its choice switched (restartComponent, or the
    // output changes of a process call): what it queues from now on it queued knowing them.
    void hostHeard();
    // [any thread but the audio thread] The host is not to hear of its choice yet: it awaits a
    // confirmation that audio brings. A host that stops calling process without saying so (Ardour
    // with a track made inactive) brings none: no process call for one and a half blocks' time
    // (since the choice, or since the calls were last seen to go on) means audio has stopped.
    bool holdsTell() const { return holdsTellWhileAudioRuns() && !audioStalled(); }
    // [UI thread] The host's set-up: its largest block at its rate sets how long a gap between
    // process calls may last while audio runs.
    void expectBlocks(int32_t maxFrames, double sampleRate);
    // [audio thread, inside a process call] The same.
    bool holdsTellWhileAudioRuns() const
    {
        const uint64_t word = word_.load();
        return stateOf(word) == State::awaiting && (word & madeWhileAudioRan) && audioRuns_.load();
    }

private:
    enum class State : uint32_t { none, awaiting, overtaken };
    // generation << 32 | madeWhileAudioRan | told | state << 24 | index: one word, so a choice, a
    // restore, a tell and a confirmation never interleave.
    static constexpr uint64_t none = 0;
    static constexpr uint64_t madeWhileAudioRan = uint64_t{1} << 31;
    static constexpr uint64_t told = uint64_t{1} << 28;
    static uint64_t pack(uint32_t generation, State state, int32_t index);
    static uint32_t generationOf(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
    static State stateOf(uint64_t word) { return static_cast<State>((word >> 24) & 0xf); }
    static int32_t indexOf(uint64_t word) { return static_cast<int32_t>(word & 0xffffff); }
    uint32_t nextGeneration();
    bool audioStalled() const;

    int32_t presetCount_;
    int32_t parameterCount_;
    std::atomic<uint64_t> word_{none};
    std::atomic<uint32_t> generation_{0};
    std::unique_ptr<std::atomic<bool>[]> chosenInSequence_;
    // The generation of the choice whose burst is open (0: none), and the values written in it, each
    // with the generation it was written in (0: none kept).
    std::atomic<uint32_t> burstGeneration_{0};
    std::unique_ptr<std::atomic<double>[]> burstWrites_;
    std::unique_ptr<std::atomic<uint32_t>[]> burstWriteGenerations_;
    uint32_t confirmedGeneration_ = 0; // [audio thread] the choice this process call confirmed (0: none)
    // Under the bank: every parameter's value before the sequence's first and its latest choice.
    std::unique_ptr<double[]> beforeFirst_, beforeLatest_;
    std::atomic<bool> audioRuns_{false};
    std::atomic<uint64_t> audioCalls_{0};
    uint64_t renderedCalls_ = 0; // [audio thread]
    // Where the askers last saw the count of process calls change (steady clock).
    mutable std::atomic<uint64_t> seenCalls_{0};
    mutable std::atomic<int64_t> seenAtMs_{0};
    std::atomic<int64_t> stallMs_{1000}; // until the host's set-up says otherwise
    // [audio thread] The sequence being aged and the audio counted since it started.
    uint64_t agedWord_ = none;
    int64_t agedFrames_ = 0;
};

} // namespace norix
