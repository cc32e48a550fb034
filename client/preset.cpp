/*
 * Builds presets and switches the bank between them by writing each stored normalised value into
 * the client's parameters through applyHostNormalizedValue. selectPreset first copies the current
 * parameter values into the outgoing preset and then loads; selectPresetAsStored only loads.
 * Exclusive use is an atomic_flag handed out as a BankAccess, which clears it when destroyed.
 */
#include "client/preset.h"

#include "client/client.h"
#include "client/parameter.h"

#include <thread>

namespace norix {

Preset::Preset(std::string_view name, std::vector<float> values) : name_(name), values_(std::move(values)) {}

std::unique_ptr<Preset> makeDefaultPreset(const Client& client)
{
    // One slot per parameter in index order; each default is narrowed to float.
    std::vector<float> values(static_cast<size_t>(client.parameterCount()));
    for (int32_t i = 0; i < client.parameterCount(); ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(client.parameter(i).defaultNormalized());
    return std::make_unique<Preset>("Default", std::move(values));
}

PresetBank::PresetBank(Client& client, std::vector<std::unique_ptr<Preset>> presets)
    : client_(client), presets_(std::move(presets))
{
}

Preset* PresetBank::currentPreset()
{
    const int32_t current = currentIndex();
    // Null when the bank is empty or the index lies outside it.
    return current >= 0 && current < presetCount() ? presets_[static_cast<size_t>(current)].get() : nullptr;
}

bool PresetBank::setCurrentIndex(int32_t index)
{
    if (index < 0 || index >= presetCount())
        return false;
    current_.store(index, std::memory_order_relaxed);
    return true;
}

BankAccess PresetBank::tryAccess()
{
    // test_and_set returns the previous state, so true means another holder and gives an empty
    // access; acquire pairs with the release in ~BankAccess.
    return inUse_.test_and_set(std::memory_order_acquire) ? BankAccess() : BankAccess(inUse_);
}

BankAccess PresetBank::waitForAccess()
{
    // Spins, yielding between tries, until the holder releases the flag.
    while (inUse_.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    return BankAccess(inUse_);
}

bool PresetBank::selectPreset(int32_t index)
{
    if (index < 0 || index >= presetCount())
        return false;
    const int32_t count = client_.parameterCount();
    if (Preset* current = currentPreset()) {
        std::span<float> values = current->values();
        // Bounded by both counts, so a preset shorter than the parameter list saves only its first
        // values.
        for (int32_t i = 0; i < count && static_cast<size_t>(i) < values.size(); ++i)
            values[static_cast<size_t>(i)] = static_cast<float>(client_.parameter(i).currentNormalized());
    }
    loadPreset(index);
    // The index changes only after every value has been loaded.
    current_.store(index, std::memory_order_relaxed);
    return true;
}

bool PresetBank::selectPresetAsStored(int32_t index)
{
    if (index < 0 || index >= presetCount())
        return false;
    loadPreset(index);
    current_.store(index, std::memory_order_relaxed);
    return true;
}

double PresetBank::storedValue(int32_t index, int32_t parameter) const
{
    std::span<const float> values = preset(index).values();
    const auto slot = static_cast<size_t>(parameter);
    // Slots beyond the preset's size fall back to the parameter's default, so a parameter index
    // must still lie within the client.
    return slot < values.size() ? values[slot] : client_.parameter(parameter).defaultNormalized();
}

void PresetBank::loadPreset(int32_t index)
{
    for (int32_t i = 0; i < client_.parameterCount(); ++i)
        client_.parameter(i).applyHostNormalizedValue(storedValue(index, i));
}

} // namespace norix
