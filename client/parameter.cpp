#include "client/parameter.h"

#include "client/client.h"
#include "client/host_command.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace norix {

// Published whole and never changed afterwards, so a notifying thread can walk it without a lock.
struct Parameter::ListenerSnapshot {
    std::vector<IParameterListener*> items;
};

Parameter::Parameter(std::string_view name, std::string_view unit, int32_t index)
    : index_(index), name_(name), unit_(unit)
{
    lock_.ensureCreated();
}

Parameter::~Parameter()
{
    // Listeners are not told: they are owned by an editor that is gone before the parameters.
    delete listeners_.load(std::memory_order_acquire);
}

Parameter& Parameter::markNotAutomatable()
{
    automatable_ = false;
    return *this;
}

Parameter& Parameter::setShortName(std::string_view shortName)
{
    shortName_ = shortName.substr(0, maxShortNameLength);
    return *this;
}

bool Parameter::applyHostNormalizedValue(double normalized)
{
    if (!std::isfinite(normalized))
        return false; // a host's garbage must not reach the DSP; the caller tells the host
    storeNormalized(std::clamp(normalized, 0.0, 1.0));
    broadcastChanged();
    return true;
}

IHostCommand* Parameter::hostCommand() const
{
    return client_ ? client_->hostCommand() : nullptr;
}

void Parameter::openEditGesture()
{
    if (IHostCommand* host = hostCommand())
        host->hostEditBegin(index_);
    forEachListener([this](IParameterListener& listener) { listener.parameterEditBegan(*this); });
}

void Parameter::closeEditGesture()
{
    if (IHostCommand* host = hostCommand())
        host->hostEditEnd(index_);
    forEachListener([this](IParameterListener& listener) { listener.parameterEditEnded(*this); });
}

void Parameter::reportEditorChange(double normalized)
{
    if (IHostCommand* host = hostCommand())
        host->hostAutomate(index_, static_cast<float>(normalized));
    broadcastChanged();
}

void Parameter::broadcastChanged()
{
    // Every stored value passes here (host and editor alike): the count tells the audio thread.
    if (client_)
        client_->noteParameterChanged();
    forEachListener([this](IParameterListener& listener) { listener.parameterValueChanged(*this); });
}

template <typename Notify>
void Parameter::forEachListener(Notify&& notify)
{
    // Announce ourselves before reading the pointer: a detaching thread that swapped the snapshot
    // out then sees us and waits before freeing the one we may have read.
    activeNotifications_.fetch_add(1, std::memory_order_seq_cst);
    const ListenerSnapshot* snapshot = listeners_.load(std::memory_order_seq_cst);
    if (snapshot) {
        for (IParameterListener* listener : snapshot->items)
            notify(*listener);
    }
    activeNotifications_.fetch_sub(1, std::memory_order_release);
}

void Parameter::replaceListeners(ListenerSnapshot* next)
{
    ListenerSnapshot* previous = listeners_.exchange(next, std::memory_order_seq_cst);
    while (activeNotifications_.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    delete previous;
}

void Parameter::attachListener(IParameterListener& listener)
{
    LazyMutexLock guard(lock_);
    auto next = std::make_unique<ListenerSnapshot>();
    if (const ListenerSnapshot* current = listeners_.load(std::memory_order_acquire))
        next->items = current->items;
    next->items.push_back(&listener);
    replaceListeners(next.release());
}

void Parameter::detachListener(IParameterListener& listener)
{
    LazyMutexLock guard(lock_);
    const ListenerSnapshot* current = listeners_.load(std::memory_order_acquire);
    if (!current)
        return;
    auto found = std::find(current->items.begin(), current->items.end(), &listener);
    if (found == current->items.end())
        return;
    auto next = std::make_unique<ListenerSnapshot>();
    next->items = current->items;
    size_t position = static_cast<size_t>(found - current->items.begin());
    next->items[position] = next->items.back();
    next->items.pop_back();
    replaceListeners(next.release());
}

size_t Parameter::listenerCount() const
{
    // The UI thread is the only writer, so the snapshot it reads here stays alive.
    const ListenerSnapshot* current = listeners_.load(std::memory_order_acquire);
    return current ? current->items.size() : 0;
}

} // namespace norix
