#pragma once
// ParameterLinks: the parameter listeners of one element, recorded while the element is built and
// attached only once it is whole.
//
// A parameter notifies its listeners on whichever thread changes it (a preset switch on the audio
// thread reaches every widget at once). A widget that attached itself in a base constructor would
// be called there through the base part while its derived parts are still being built, and one
// that detached itself in a base destructor would be called while they are taken apart. So the
// element tree attaches a child's links once the child is whole and adopted, and detaches them
// before it destroys the child (gui/ui_element.h).
//
// Threads: [UI thread], all of it.
#include "client/parameter.h"
#include "core/grow_array.h"

namespace norix {

class ParameterLinks {
public:
    ParameterLinks() = default;
    // Detaches what is still attached: the last resort for an element destroyed without
    // stopListening (its derived parts may then already be gone while a notification runs).
    ~ParameterLinks() { detach(); }
    ParameterLinks(const ParameterLinks&) = delete;
    ParameterLinks& operator=(const ParameterLinks&) = delete;

    // Records that listener hears parameter (both borrowed: the parameter must outlive the links,
    // the listener must live until they are detached); attached at once when the links are live.
    void add(Parameter& parameter, IParameterListener& listener);
    // Attaches every recorded link; nothing happens when they are live already.
    void attach();
    // Detaches every link; returns once no thread can still call a listener. Recorded links stay,
    // so that attach brings them back.
    void detach();

private:
    struct Link {
        Parameter* parameter;
        IParameterListener* listener;
    };
    GrowArray<Link> links_;
    bool live_ = false;
};

} // namespace norix
