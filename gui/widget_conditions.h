#pragma once
// WidgetConditions: up to two (parameter, required value) pairs that decide whether a conditional
// widget is active. A condition holds when the parameter's plain value (the integer, or 0/1 for a
// switch) equals the required value; empty slots hold; the widget is active when both hold.
//
// `active` is -1 until the first condition is added (drawn and hit-tested as inactive), then 0 or 1,
// changed only by exchange so that re-evaluations racing on two threads each see the value they
// replaced and repaint exactly when it changed.
//
// Threads: add and force [UI thread]; reevaluate and isCondition [any thread] (condition parameters
// notify on whatever thread changed them, and a widget may take a condition while it already
// listens to its own parameter: a slot is published whole by its parameter pointer); active [any
// thread, lock-free].
#include "client/parameter_kinds.h"

#include <atomic>
#include <cstdint>

namespace norix {

class WidgetConditions {
public:
    static constexpr int slotCount = 2;

    // Stores the pair in the first free slot (the parameter is borrowed; it must outlive the
    // widget, which listens to it). False, with nothing stored, when both slots are taken.
    bool add(BoolParameter& parameter, int32_t value);
    bool add(IntegerParameter& parameter, int32_t value);

    bool isCondition(const Parameter& parameter) const;
    bool allHold() const;
    // Stores allHold(); true when that changed `active`.
    bool reevaluate();
    int32_t active() const { return active_.load(std::memory_order_acquire); }
    // Sets every condition parameter whose value differs from its required value, each in a
    // complete edit gesture (integers are clamped to their range, so an unreachable value stays
    // unmet; a switch gets required value > 0).
    void force();

private:
    struct Slot {
        std::atomic<Parameter*> parameter{nullptr}; // stored last: null until the slot is whole
        BoolParameter* boolean = nullptr;
        IntegerParameter* integer = nullptr;
        int32_t value = 0;
        bool holds() const;
    };
    bool store(Parameter& parameter, BoolParameter* boolean, IntegerParameter* integer, int32_t value);

    Slot slots_[slotCount];
    std::atomic<int32_t> active_{-1};
};

} // namespace norix
