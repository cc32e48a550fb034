#pragma once
// SwitchNotice: whether the host still has to hear of values the plug-in changed by itself (a preset
// switch), and which way tells it: a ticking view (its run-loop tick), else the controller's notifier
// while it watches, else the output parameter changes of a process call, which also take a switch
// from a notifier that has stopped turning (a timer that cannot fire). One atomic word holds the
// switch not yet told, whether a component handler is held, whether the notifier watches and the
// number of ticking views: a way claims a switch only while that word shows it is the one to tell,
// so each switch is told exactly once, and a view that stops ticking (or a notifier that stops
// watching) leaves the switch to the next way in line.
//
// Threads: [any thread] every call, lock-free (the audio thread claims too).
#include <atomic>
#include <cstdint>

namespace norix {

class SwitchNotice {
public:
    // Values changed that the host has not heard of yet.
    void markSwitched() { word_.fetch_or(pendingBit); }
    // The host set the values itself (setState) and reads them back: there is nothing to tell.
    void forget() { word_.fetch_and(~pendingBit); }
    bool pending() const { return word_.load() & pendingBit; }
    // A switch waits that the notifier is to tell: no view ticks and a handler is held.
    bool waitsForNotifier() const { return waitsForNotifier(word_.load()); }
    bool notifierWatches() const { return word_.load() & notifierBit; }
    void addTickingView() { word_.fetch_add(viewUnit); }
    void removeTickingView() { word_.fetch_sub(viewUnit); }
    void setHandlerHeld(bool held) { held ? word_.fetch_or(handlerBit) : word_.fetch_and(~handlerBit); }
    void watch() { word_.fetch_or(notifierBit); }
    // The notifier is gone or stopped: whatever waits goes to the process call.
    void stopWatching() { word_.fetch_and(~notifierBit); }
    // The notifier stops watching unless a switch waits for it, in one step with the switch: a switch
    // made meanwhile keeps it watching. True when it stopped.
    bool stopWatchingUnlessWaited()
    {
        uint32_t word = word_.load();
        do {
            if (waitsForNotifier(word))
                return false;
        } while (!word_.compare_exchange_weak(word, word & ~notifierBit));
        return true;
    }

    // Each true when this way is to tell a switch not yet told; the switch then counts as told.
    bool claimForTick() { return claim([](uint32_t) { return true; }); }
    bool claimForNotifier() { return claim([](uint32_t word) { return word < viewUnit; }); }
    bool claimForProcess(bool notifierStalled)
    {
        return claim([=](uint32_t word) { return word < viewUnit && (notifierStalled || !(word & notifierBit)); });
    }

private:
    static constexpr uint32_t pendingBit = 1;
    static constexpr uint32_t notifierBit = 2;
    static constexpr uint32_t handlerBit = 4;
    static constexpr uint32_t viewUnit = 8; // the ticking views are counted above the three flags

    static bool waitsForNotifier(uint32_t word) { return (word & pendingBit) && (word & handlerBit) && word < viewUnit; }

    template <typename IsMine>
    bool claim(IsMine isMine)
    {
        uint32_t word = word_.load();
        do {
            if (!(word & pendingBit) || !isMine(word))
                return false;
        } while (!word_.compare_exchange_weak(word, word & ~pendingBit));
        return true;
    }

    std::atomic<uint32_t> word_{0};
};

} // namespace norix
