#pragma once
// Parameter: one host-automatable value of the plug-in.
//
// Hosts always see a parameter normalised to [0, 1]; the plug-in, the editor and the texts use the
// parameter's own units. The concrete kinds live in client/parameter_kinds.h.
//
// Ownership: the Client owns its parameters (created by Client::createParameterList, destroyed by
// the Client destructor). Widgets and adapters hold borrowed references and listeners.
//
// Threads:
//   - Values are std::atomic: every read and write is one atomic operation, so the host side, the
//     editor side and the audio engine may use a parameter at the same time without any lock. The
//     audio engine reads values with relaxed loads (value() of each kind).
//   - Listeners are notified on the thread that caused the change, never under a lock.
//   - The listener list is an immutable snapshot replaced on attach/detach; notifying threads never
//     lock or allocate, and detachListener returns only once no thread can still call the detached
//     listener, so a listener may be destroyed right after detaching.
#include "client/parameter_listener.h"
#include "core/lazy_mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norix {

class Client;
class IHostCommand;
class BoolParameter;
class IntegerParameter;
class FloatParameter;

// Largest text (in characters, excluding the terminator) that parseToNormalized accepts.
inline constexpr size_t maxParameterTextLength = 63;
// Longest short name: the 8-byte short labels of hosts, their terminator included.
inline constexpr size_t maxShortNameLength = 7;

class Parameter {
public:
    // name and unit must outlive the parameter (static text).
    Parameter(std::string_view name, std::string_view unit, int32_t index);
    virtual ~Parameter();
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    // --- Identity ------------------------------------------------------------------------------
    Client* client() const { return client_; }
    // Set once by the Client that takes ownership.
    void setClient(Client* client) { client_ = client; }
    int32_t indexInClient() const { return index_; }
    std::string_view displayName() const { return name_; }
    // The name for displays that hold only a few characters (hosts' short labels): at most
    // maxShortNameLength characters, the display name itself when none was given.
    std::string_view shortName() const { return shortName_.empty() ? name_ : shortName_; }
    std::string_view unitLabel() const { return unit_; }
    bool isHostAutomatable() const { return automatable_; }
    // Returns the parameter itself, for chaining while a parameter list is built.
    Parameter& markNotAutomatable();
    // shortName must outlive the parameter (static text). Returns the parameter itself.
    Parameter& setShortName(std::string_view shortName);

    // --- Host side -----------------------------------------------------------------------------
    // [any thread, lock-free] Stores a normalised value from outside, then notifies the listeners.
    // The value is limited to [0, 1]. NaN and infinities are refused: false, with the value and the
    // listeners untouched. True when the value was stored.
    bool applyHostNormalizedValue(double normalized);
    // [any thread, lock-free]
    double hostNormalizedValue() const { return currentNormalized(); }
    // [any thread, lock-free] The current value as text, cut to size - 1 characters and terminated.
    void formatCurrentForHost(char* buffer, size_t size) const { formatCurrent(buffer, size); }

    // [any thread, lock-free] The current value, normalised to [0, 1].
    virtual double currentNormalized() const = 0;
    // [any thread, lock-free] The default value, normalised to [0, 1].
    virtual double defaultNormalized() const = 0;
    // [any thread, lock-free] Text of the value a normalised value would store (limited to [0, 1]).
    virtual void formatNormalized(double normalized, char* buffer, size_t size) const = 0;
    // [any thread, lock-free] Parses a text in the parameter's units. On success writes the
    // normalised value and returns true; on failure writes NaN and returns false. Never stores.
    // Texts longer than maxParameterTextLength, "nan", "inf" and out-of-range numbers fail.
    virtual bool parseToNormalized(std::string_view text, double& normalized) const = 0;
    // True for booleans and integers (hosts show them as steps), false for the float kinds.
    virtual bool isSteppedValue() const = 0;
    // [any thread, lock-free] The normalised value that storing this finite one (limited to [0, 1])
    // would leave: steps rounded as the kind rounds them. Never stores.
    virtual double storedNormalizedFor(double normalized) const = 0;
    // [any thread, lock-free] The current value as text (the kind's own format).
    virtual void formatCurrent(char* buffer, size_t size) const = 0;
    // [any thread, lock-free] This parameter as its kind, or null when it is another kind. The
    // audio thread reads every value each block: a virtual call costs far less there than a cast
    // through the type information, which compares names across the plug-in's boundary.
    virtual const BoolParameter* asBool() const { return nullptr; }
    virtual const IntegerParameter* asInteger() const { return nullptr; }
    virtual const FloatParameter* asFloat() const { return nullptr; }

    // --- Editor side ---------------------------------------------------------------------------
    // [UI thread] Starts a user edit: tells the host (IHostCommand::hostEditBegin), then every
    // listener. Each kind's setFromEditor must be called only between openEditGesture and
    // closeEditGesture. Without a client or host command only the listeners hear of it.
    void openEditGesture();
    // [UI thread] Ends a user edit: IHostCommand::hostEditEnd, then every listener.
    void closeEditGesture();

    // --- Listeners -----------------------------------------------------------------------------
    // [UI thread] Appends a listener (the same listener may be attached twice and then hears twice).
    void attachListener(IParameterListener& listener);
    // [UI thread] Removes the first occurrence (the last one takes its place; an absent listener is
    // ignored). Waits until no notification that could still see the listener is running, so the
    // caller must not hold a lock that a listener of this parameter takes while it is notified.
    void detachListener(IParameterListener& listener);
    // [any thread, lock-free] parameterValueChanged on every listener, in list order.
    void broadcastChanged();
    // [UI thread]
    size_t listenerCount() const;

protected:
    // [any thread, lock-free] Stores a normalised value already limited to [0, 1].
    virtual void storeNormalized(double normalized) = 0;
    // Tells the host about an edit from the editor (hostAutomate), then the listeners.
    void reportEditorChange(double normalized);

private:
    struct ListenerSnapshot;
    IHostCommand* hostCommand() const;
    template <typename Notify>
    void forEachListener(Notify&& notify);
    void replaceListeners(ListenerSnapshot* next);

    Client* client_ = nullptr;
    int32_t index_;
    std::string_view name_;
    std::string_view shortName_;
    std::string_view unit_;
    bool automatable_ = true;
    std::atomic<ListenerSnapshot*> listeners_{nullptr};
    // Number of notifications running right now; detach waits for it before it frees a snapshot.
    std::atomic<int32_t> activeNotifications_{0};
    // Serialises listener-list changes (never taken by notifications or value access).
    LazyMutex lock_;
};

} // namespace norix
