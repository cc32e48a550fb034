#pragma once
// HostPresetChoice: the factory presets the host chose on its controller (setParamNormalized of the
// selector), and what the host has heard of them.
//
// The controller and the processor are one object, so a preset plays and shows from the moment of
// the choice, and the host hears of it (restartComponent) as soon as its own call has returned. A
// host that keeps its controller apart from its processor also queues the selector for its next
// process call, which then applies what the host queued in order of offset:
// - a selector for a preset chosen on the controller (awaited) confirms it and changes nothing;
//   the latest choice's ends the wait for all of them;
// - a selector for any other preset is automation: it switches at its point and ends the wait;
// - every other value applies at its point: an edit made after the choice stands, whenever it
//   comes and whatever it holds.
// One kind of value is told apart, by the choice it belongs to: a host that re-reads every value
// when told of a switch (Ardour does) queues what it read for its next process call; when the next
// choice comes before that call, the call carries the new selector with the values read for the
// choice before. So in a call whose selector confirms a choice the host has not yet heard of, a
// value that is what the host last heard (at the tell of an earlier choice, or a state it restored)
// is that earlier read-back and gives way to the preset; a run of choices ends on the last, whole.
// Once the host has heard of its choice, everything it sends is its own word; where its confirming
// call brings a value other than what it heard (an edit that reached its queue behind what it
// re-read), it is told again, so that what it shows is what plays.
//
// Threads: as tagged on each call. Every call is lock-free; storage is made at construction only.
#include "client/client.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace norix {

class HostPresetChoice {
public:
    // What the selector a process call carries means.
    struct Selector {
        bool confirms = false;           // of a choice made on the controller: it changes nothing
        bool beforeTheHostHeard = false; // and queued before the host heard of the latest choice
    };

    // Raises std::bad_alloc.
    explicit HostPresetChoice(const Client& client);

    // [UI thread, holding the bank] The host chose preset index on the controller.
    void chosen(int32_t index);
    // [UI thread] The host reads every value back (at initialize, and after a state it restored):
    // it knows them.
    void readBack();

    // [any thread, one tell at a time] The host is being told of the values: what it re-reads is
    // what the parameters hold now. Returns the tell's mark, for toldUntil.
    uint32_t tellBegins();
    // [any thread] The host has re-read what it was told at mark: from now on it queues knowing it.
    void toldUntil(uint32_t mark);

    // [audio thread] The selector for preset index that a process call carries (its first point).
    Selector selectorArrived(int32_t index);
    // [audio thread] True when stored is what the host last heard parameter index hold.
    bool lastHeard(int32_t index, double stored) const;
    // [any thread] The mark of the latest choice made on the controller while it awaits its
    // selector; 0 when none does.
    uint32_t awaitedChoice() const;

private:
    // Two stored values that differ by no more are the same (one round-tripped through a host's
    // single precision still matches).
    static constexpr double sameValue = 1e-6;

    // Each choice, restore and tell takes the next mark; the latest choice's mark and index share a word.
    static uint64_t pack(uint32_t mark, int32_t index) { return uint64_t{mark} << 32 | static_cast<uint32_t>(index); }
    static uint32_t markOf(uint64_t choice) { return static_cast<uint32_t>(choice >> 32); }
    static int32_t indexOf(uint64_t choice) { return static_cast<int32_t>(choice & 0xffffffff); }
    void snapshotInto(std::atomic<double>* values) const;

    const Client& client_;
    int32_t presetCount_;
    int32_t parameterCount_;
    std::atomic<uint32_t> marks_{0};           // the newest choice's, restore's or tell's
    std::atomic<uint64_t> latestChoice_{0};    // mark << 32 | index; mark 0: none
    std::atomic<uint32_t> heardMark_{0};       // the newest mark the host has re-read
    std::unique_ptr<std::atomic<bool>[]> awaited_;      // per preset: chosen, not yet confirmed
    std::unique_ptr<std::atomic<double>[]> telling_;    // what the tell in progress shows
    std::unique_ptr<std::atomic<double>[]> heard_;      // what the host last re-read
};

} // namespace norix
