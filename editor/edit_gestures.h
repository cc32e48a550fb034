#pragma once
// The parameter edit gestures a widget's press has opened, so that exactly those are closed when
// the drag ends, whatever happened to selections or states in between (keys reaching another
// widget, a second press, capture loss).
//
// Opening a parameter that is already open is skipped, so the host hears one begin and one end
// per parameter and press. The capacity covers the largest press of the editor (three parameters
// of each of the twenty EQ bands); a request beyond it is refused rather than left unclosed.
//
// Also: the one-shot edit (open, set, close) that every click-like change of a value uses.
//
// Threads: [UI thread].
#include "client/client.h"
#include "client/parameter_kinds.h"

#include <array>
#include <cstddef>

namespace zarn {

class EditGestureSet {
public:
    static constexpr size_t capacity = 64;

    EditGestureSet() = default;
    EditGestureSet(const EditGestureSet&) = delete;
    EditGestureSet& operator=(const EditGestureSet&) = delete;
    ~EditGestureSet() { closeAll(); }

    // Opens the parameter's edit gesture unless it is open already; true when it is open after
    // the call.
    bool open(norix::Parameter& parameter);
    // Takes over the parameter's gesture when owner holds it open (the host hears nothing: one
    // gesture runs on from one widget's drag into the next), otherwise opens it.
    bool openOrTakeOver(norix::Parameter& parameter, EditGestureSet& owner);
    bool contains(const norix::Parameter& parameter) const;
    // Closes every recorded gesture in the order opened and forgets them.
    void closeAll();
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    void forget(const norix::Parameter& parameter);

    std::array<norix::Parameter*, capacity> open_{};
    size_t count_ = 0;
};

// Open, set, close: one complete edit.
void editOnce(norix::FloatParameter& parameter, double value);
void editOnce(norix::BoolParameter& parameter, bool value);
void editOnce(norix::IntegerParameter& parameter, int32_t value);
// A complete edit, or only the set when one of the sets already holds the parameter's gesture
// open (a host never sees a gesture nested in another of the same parameter).
void editOnceUnlessHeld(norix::FloatParameter& parameter, double value, const EditGestureSet& held,
                        const EditGestureSet* alsoHeld = nullptr);

// The client's parameter at index as the kind a widget binds it as. Raises std::logic_error when
// the parameter list doesn't have that kind there (a programming error caught at construction).
[[noreturn]] void throwWrongParameterKind(int32_t index);

template <typename Kind>
Kind& parameterAs(norix::Client& client, int32_t index)
{
    auto* parameter = dynamic_cast<Kind*>(&client.parameter(index));
    if (!parameter)
        throwWrongParameterKind(index);
    return *parameter;
}

} // namespace zarn
