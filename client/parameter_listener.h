#pragma once
// IParameterListener: how widgets and adapters hear about a parameter.
#include <cstdint>

namespace norix {

class Parameter;

// A listener is borrowed by the parameters it is attached to: it must detach itself from each of
// them before it dies. Calls arrive on whichever thread caused them (a host automation thread, the
// audio thread when the host sends changes with audio, or the UI thread), never under a lock of the
// parameter, so an implementation must be safe to call from any thread and must not block for long.
// A listener must not attach or detach listeners of the same parameter from inside a call.
class IParameterListener {
public:
    virtual ~IParameterListener() = default;

    // [any thread] The parameter's value has changed (from the host, the editor or a preset).
    virtual void parameterValueChanged(Parameter& parameter) = 0;
    // [UI thread] A user edit gesture on the parameter has started (after the host heard of it).
    virtual void parameterEditBegan(Parameter& parameter) = 0;
    // [UI thread] The user edit gesture has ended (after the host heard of it).
    virtual void parameterEditEnded(Parameter& parameter) = 0;
};

} // namespace norix
