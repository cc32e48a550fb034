#pragma once
// HostPresetChoice: the factory presets the host chose on its controller (setParamNormalized of the
// selector), and what the host has heard of them.
//
// The controller and the processor are one object, so a preset plays and shows from the moment of
// the choice, and the host hears of it (restartComponent) as soon as its own call has returned. A
// host that keeps its controller apart from its processor also queues the selector for its next
// process call, which then applies what the host queued in order of offset:
// - a selector for a preset chosen on the controller (awaited) confirms it and changes nothing; it
//   ends the wait for that choice and every earlier one;
// - a selector for any other preset is automation: it switches at its point and ends every wait;
// - a call that carries no selector, begun once the host had heard of its latest choice, ends every
//   wait too: that host never sends its choices on (else the selector would be in that call);
// - every other value applies at its point: an edit made after the choice stands, whenever it
//   comes and whatever it holds.
// A wait ends when the call that ends it is over (endWait), so that whatever the call asks the
// host to hear is marked while the choice still awaits.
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
// A choice made on the controller while a process call runs wins over every value the call still
// brings (all were queued before it): the call's later frames apply none but the bypass, and drop a
// switch by automation not yet made. Frames being applied while the choice writes its values may
// still write theirs over it: the choice then waits until such a frame is over, and writes its
// preset again; the audio thread never waits.
//
// What the host heard is a snapshot of every value, published with the mark of the tell or restore
// that showed it; a newer mark always wins, so what the host heard never goes back. A snapshot is
// written into a slot other than the one heard, and a process call reads the one heard at its start:
// it mixes no two snapshots (unless two more were published during that one call). One tell at a
// time: a way that finds a tell in progress leaves its switch for later.
//
// Threads: as tagged on each call. Every call is lock-free; storage is made at construction only.
#include "client/client.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace norix {

class HostPresetChoice {
public:
    // What the selector a process call carries (or its lack) means; taken once at the call's start.
    struct Selector {
        bool confirms = false;           // of a choice made on the controller: it changes nothing
        bool beforeTheHostHeard = false; // and queued before the host heard of the latest choice
        uint32_t endsUpTo = 0;           // the waits of choices up to this mark end with the call
        int32_t heard = 0;               // the snapshot of what the host had heard at the call's start
        uint32_t latestChoice = 0;       // the mark of the latest choice at the call's start
    };

    // Raises std::bad_alloc.
    explicit HostPresetChoice(const Client& client);

    // [UI thread, holding the bank] Before a choice writes its preset's values: the frames applied
    // so far (for writtenOverSince).
    uint32_t framesApplied() const { return applying_.load(); }
    // [UI thread, holding the bank] The host chose preset index on the controller, whose values were
    // written since framesApplied() gave since.
    void chosen(int32_t index);
    // [UI thread, holding the bank] After chosen: true when a process call may have written values
    // of its own over the preset's since then; the frame doing so is over on return, and every later
    // one leaves the preset's values alone. May wait for the audio thread's frame (never the reverse).
    bool writtenOverSince(uint32_t since) const;
    // [UI thread] The host reads every value back (at initialize, and after a state it restored):
    // it knows them.
    void readBack();

    // [any thread] A tell may begin: true when none is in progress; the caller then either begins it
    // (tellBegins) or gives it up (tellAbandoned).
    bool tryToTell();
    // [the teller] The host is being told of the values: what it re-reads is what the parameters
    // hold now. Returns the tell's mark, for toldUntil.
    uint32_t tellBegins();
    void tellAbandoned();
    // [the teller] The host has re-read what it was told at mark: from now on it queues knowing it.
    // Ends the tell.
    void toldUntil(uint32_t mark);

    // [audio thread] At a process call's start: the selector for preset index that it carries (its
    // first point), or none (index -1).
    Selector selectorArrived(int32_t index) const;
    // [audio thread] Around the values applied at one frame of a process call. beginFrame is false
    // when a choice was made on the controller since the call began: the frame applies none of its
    // values but the bypass.
    bool beginFrame(const Selector& selector);
    void endFrame() { applying_.fetch_add(1); }
    // [audio thread] At the call's end: the waits the call ends are over.
    void endWait(const Selector& selector);
    // [audio thread] True when stored is what the host had heard parameter index hold (per selector).
    bool lastHeard(const Selector& selector, int32_t index, double stored) const;
    // [any thread] The mark of the latest choice made on the controller while it awaits its
    // selector; 0 when none does.
    uint32_t awaitedChoice() const;

private:
    // Two stored values that differ by no more are the same (one round-tripped through a host's
    // single precision still matches).
    static constexpr double sameValue = 1e-6;
    // Room for what the host heard, a tell's and a restore's snapshots in the making, and one spare.
    static constexpr int32_t slots = 4;

    // Each choice, restore and tell takes the next mark; a mark and an index (a preset's or a
    // snapshot slot's) share a word.
    static uint64_t pack(uint32_t mark, int32_t index) { return uint64_t{mark} << 32 | static_cast<uint32_t>(index); }
    static uint32_t markOf(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
    static int32_t indexOf(uint64_t word) { return static_cast<int32_t>(word & 0xffffffff); }
    std::atomic<double>* slot(int32_t index) const { return &snapshots_[static_cast<size_t>(index * parameterCount_)]; }
    // A slot that is neither heard nor being written, taken for writing; -1 when none is free.
    int32_t takeSlot();
    void snapshotInto(int32_t slot) const;
    // The slot becomes what the host heard, unless something newer was heard meanwhile; either way
    // it is free again.
    void publish(uint32_t mark, int32_t slot);

    const Client& client_;
    int32_t presetCount_;
    int32_t parameterCount_;
    std::atomic<uint32_t> marks_{0};           // the newest choice's, restore's or tell's
    std::atomic<uint64_t> latestChoice_{0};    // mark << 32 | preset; mark 0: none
    std::atomic<uint64_t> heard_{0};           // mark << 32 | slot: the newest the host re-read
    std::atomic<uint32_t> writing_{0};         // one bit per slot being written
    std::atomic<bool> telling_{false};         // a tell is in progress
    std::atomic<uint32_t> applying_{0};        // frames begun and ended by process calls: odd within one
    std::atomic<int32_t> tellSlot_{-1};        // the slot of the tell in progress (-1: none)
    std::unique_ptr<std::atomic<uint32_t>[]> awaited_;  // per preset: the mark of its awaited choice, or 0
    std::unique_ptr<std::atomic<double>[]> snapshots_;  // slots x parameters
};

} // namespace norix
