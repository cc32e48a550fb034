#include "formats/vst3/host_preset_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace norix {

namespace {

template <typename T>
std::unique_ptr<std::atomic<T>[]> atomicsOf(int32_t count, T value)
{
    auto atomics = std::make_unique<std::atomic<T>[]>(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        atomics[static_cast<size_t>(i)].store(value);
    return atomics;
}

} // namespace

HostPresetChoice::HostPresetChoice(const Client& client)
    : client_(client),
      presetCount_(std::max(client.presetBank().presetCount(), 0)),
      parameterCount_(std::max(client.parameterCount(), 0)),
      awaited_(atomicsOf(presetCount_, uint32_t{0})),
      snapshots_(atomicsOf(slots * parameterCount_, std::numeric_limits<double>::quiet_NaN()))
{
}

void HostPresetChoice::chosen(int32_t index)
{
    if (index < 0 || index >= presetCount_)
        return;
    const uint32_t mark = marks_.fetch_add(1) + 1;
    awaited_[static_cast<size_t>(index)].store(mark);
    latestChoice_.store(pack(mark, index));
}

void HostPresetChoice::readBack()
{
    const uint32_t mark = marks_.fetch_add(1) + 1;
    const int32_t taken = takeSlot();
    if (taken < 0)
        return;
    snapshotInto(taken);
    publish(mark, taken);
}

bool HostPresetChoice::tryToTell()
{
    bool idle = false;
    return telling_.compare_exchange_strong(idle, true);
}

uint32_t HostPresetChoice::tellBegins()
{
    // A mark of its own (a switch by automation takes none): taken first, as a choice made meanwhile
    // is newer than what the host then hears of.
    const uint32_t mark = marks_.fetch_add(1) + 1;
    const int32_t taken = takeSlot();
    if (taken >= 0)
        snapshotInto(taken);
    tellSlot_.store(taken);
    return mark;
}

void HostPresetChoice::tellAbandoned()
{
    telling_.store(false);
}

void HostPresetChoice::toldUntil(uint32_t mark)
{
    if (const int32_t taken = tellSlot_.exchange(-1); taken >= 0)
        publish(mark, taken);
    telling_.store(false);
}

HostPresetChoice::Selector HostPresetChoice::selectorArrived(int32_t index) const
{
    Selector selector;
    const uint64_t latest = latestChoice_.load();
    const uint64_t heard = heard_.load();
    const bool preset = index >= 0 && index < presetCount_;
    const uint32_t awaited = preset ? awaited_[static_cast<size_t>(index)].load() : 0;
    selector.confirms = awaited != 0;
    selector.beforeTheHostHeard = selector.confirms && markOf(heard) < markOf(latest);
    selector.heard = indexOf(heard);
    selector.latestChoice = markOf(latest);
    if (selector.confirms)
        selector.endsUpTo = awaited; // later choices still await theirs
    else if (preset || markOf(heard) >= markOf(latest))
        selector.endsUpTo = markOf(latest); // automation, or a host that sends no selector
    return selector;
}

bool HostPresetChoice::beginFrame(const Selector& selector)
{
    // The count rises before the choice is read, and a choice is published before the count is read
    // (writtenOverSince): of a frame and a choice at once, at least one sees the other.
    applying_.fetch_add(1);
    return markOf(latestChoice_.load()) == selector.latestChoice;
}

bool HostPresetChoice::writtenOverSince(uint32_t since) const
{
    const uint32_t now = applying_.load();
    if (now == since && now % 2 == 0)
        return false; // no frame was applied while the preset was written
    // A frame begun before the choice was published may not have seen it: it is let finish.
    while (now % 2 == 1 && applying_.load() == now)
        std::this_thread::yield();
    return true;
}

void HostPresetChoice::endWait(const Selector& selector)
{
    if (selector.endsUpTo == 0)
        return;
    for (int32_t i = 0; i < presetCount_; ++i) {
        std::atomic<uint32_t>& awaited = awaited_[static_cast<size_t>(i)];
        uint32_t mark = awaited.load();
        // A choice made during the call keeps its wait.
        while (mark != 0 && mark <= selector.endsUpTo && !awaited.compare_exchange_weak(mark, 0)) {
        }
    }
}

bool HostPresetChoice::lastHeard(const Selector& selector, int32_t index, double stored) const
{
    return index >= 0 && index < parameterCount_ &&
           std::abs(stored - slot(selector.heard)[index].load()) <= sameValue;
}

uint32_t HostPresetChoice::awaitedChoice() const
{
    const uint64_t latest = latestChoice_.load();
    const int32_t index = indexOf(latest);
    const bool awaits = index >= 0 && index < presetCount_ && awaited_[static_cast<size_t>(index)].load() == markOf(latest);
    return awaits ? markOf(latest) : 0;
}

int32_t HostPresetChoice::takeSlot()
{
    // At most a tell and a restore write at once: of the four slots two are always free.
    for (int32_t round = 0; round < 2 * slots; ++round) {
        const int32_t candidate = round % slots;
        const uint32_t bit = 1u << candidate;
        if (candidate == indexOf(heard_.load()) || (writing_.fetch_or(bit) & bit))
            continue;
        if (candidate != indexOf(heard_.load()))
            return candidate; // no one publishes a slot another writer holds
        writing_.fetch_and(~bit); // published just before it was taken
    }
    return -1;
}

void HostPresetChoice::snapshotInto(int32_t taken) const
{
    std::atomic<double>* values = slot(taken);
    for (int32_t i = 0; i < parameterCount_; ++i)
        values[i].store(client_.parameter(i).hostNormalizedValue());
}

void HostPresetChoice::publish(uint32_t mark, int32_t taken)
{
    uint64_t heard = heard_.load();
    while (markOf(heard) < mark && !heard_.compare_exchange_weak(heard, pack(mark, taken))) {
    }
    writing_.fetch_and(~(1u << taken));
}

} // namespace norix
