#include "formats/vst3/host_preset_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
      awaited_(atomicsOf(presetCount_, false)),
      telling_(atomicsOf(parameterCount_, std::numeric_limits<double>::quiet_NaN())),
      heard_(atomicsOf(parameterCount_, std::numeric_limits<double>::quiet_NaN()))
{
}

void HostPresetChoice::chosen(int32_t index)
{
    if (index < 0 || index >= presetCount_)
        return;
    awaited_[static_cast<size_t>(index)].store(true);
    latestChoice_.store(pack(marks_.fetch_add(1) + 1, index));
}

void HostPresetChoice::readBack()
{
    const uint32_t mark = marks_.fetch_add(1) + 1;
    snapshotInto(heard_.get());
    heardMark_.store(mark);
}

uint32_t HostPresetChoice::tellBegins()
{
    // A mark of its own (a switch by automation takes none): taken first, as a choice made meanwhile
    // is newer than what the host then hears of.
    const uint32_t mark = marks_.fetch_add(1) + 1;
    snapshotInto(telling_.get());
    return mark;
}

void HostPresetChoice::toldUntil(uint32_t mark)
{
    if (mark <= heardMark_.load())
        return; // a restore or a newer tell was heard meanwhile
    for (int32_t i = 0; i < parameterCount_; ++i)
        heard_[static_cast<size_t>(i)].store(telling_[static_cast<size_t>(i)].load());
    heardMark_.store(mark);
}

HostPresetChoice::Selector HostPresetChoice::selectorArrived(int32_t index)
{
    Selector selector;
    const uint64_t latest = latestChoice_.load();
    selector.confirms = index >= 0 && index < presetCount_ && awaited_[static_cast<size_t>(index)].load();
    selector.beforeTheHostHeard = selector.confirms && heardMark_.load() < markOf(latest);
    // The latest choice confirmed, or automation: no earlier selector is to come any more.
    if (!selector.confirms || indexOf(latest) == index) {
        for (int32_t i = 0; i < presetCount_; ++i)
            awaited_[static_cast<size_t>(i)].store(false);
    }
    return selector;
}

bool HostPresetChoice::lastHeard(int32_t index, double stored) const
{
    return index >= 0 && index < parameterCount_ &&
           std::abs(stored - heard_[static_cast<size_t>(index)].load()) <= sameValue;
}

uint32_t HostPresetChoice::awaitedChoice() const
{
    const uint64_t latest = latestChoice_.load();
    const int32_t index = indexOf(latest);
    const bool awaits = index >= 0 && index < presetCount_ && awaited_[static_cast<size_t>(index)].load();
    return awaits ? markOf(latest) : 0;
}

void HostPresetChoice::snapshotInto(std::atomic<double>* values) const
{
    for (int32_t i = 0; i < parameterCount_; ++i)
        values[i].store(client_.parameter(i).hostNormalizedValue());
}

} // namespace norix
