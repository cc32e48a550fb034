#pragma once
// Presets: named sets of normalised parameter values, and the bank of factory presets with the
// index of the current one.
//
// Ownership: the Client owns its PresetBank, the bank owns its presets.
// Threads: the bank and its presets have no lock. Callers (the adapters) run preset and state
// operations of one instance on one thread at a time; values reach the parameters through their
// lock-free host path, so the audio thread sees each value either before or after a change.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norix {

class Client;

class Preset {
public:
    // Invariant kept by the framework: one value per parameter of the client, in parameter order.
    // Values are stored as given (a bank may hold values outside [0, 1]; parameters limit them).
    Preset(std::string_view name, std::vector<float> values);

    std::string_view name() const { return name_; }
    // Replaces the name by a copy of the text.
    void rename(std::string_view name) { name_.assign(name); }
    std::span<float> values() { return values_; }
    std::span<const float> values() const { return values_; }

private:
    std::string name_;
    std::vector<float> values_;
};

// A preset named "Default" holding every parameter's default, normalised and rounded to float.
std::unique_ptr<Preset> makeDefaultPreset(const Client& client);

class PresetBank {
public:
    // The client must already hold its parameters; the bank keeps a reference to it.
    PresetBank(Client& client, std::vector<std::unique_ptr<Preset>> presets);

    int32_t presetCount() const { return static_cast<int32_t>(presets_.size()); }
    Preset& preset(int32_t index) { return *presets_[static_cast<size_t>(index)]; }
    const Preset& preset(int32_t index) const { return *presets_[static_cast<size_t>(index)]; }
    int32_t currentIndex() const { return current_; }
    Preset* currentPreset();
    // Sets the current index without touching any value (restoring a saved state). Out-of-range
    // indices are ignored and return false.
    bool setCurrentIndex(int32_t index);

    // [UI thread or a host thread] Switches to a factory preset:
    //   1. the current preset takes every parameter's current value, so it keeps the user's edits;
    //   2. every parameter gets the new preset's value (its default when the preset has none),
    //      through the host path, which notifies listeners;
    //   3. the new index becomes current.
    // Returns false (and changes nothing) for an index outside the bank.
    bool selectPreset(int32_t index);

    Client& client() { return client_; }
    const Client& client() const { return client_; }

private:
    Client& client_;
    std::vector<std::unique_ptr<Preset>> presets_;
    int32_t current_ = 0;
};

} // namespace norix
