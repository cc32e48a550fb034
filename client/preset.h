#pragma once
// Presets: named sets of normalised parameter values, and the bank of factory presets with the
// index of the current one.
//
// Ownership: the Client owns its PresetBank, the bank owns its presets.
// Threads: the bank and its presets have no lock of their own. Where preset and state operations
// of one instance may come from two threads (a VST 3 host selects presets in the process call and
// saves state on its UI thread), each holds a BankAccess for its whole operation: the audio thread
// only ever tries (tryAccess never waits), other threads wait for it. Values reach the parameters
// through their lock-free host path, so the audio thread sees each value either before or after a
// change.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// Exclusive use of a bank by one thread; given back when it goes. Empty (false) when tryAccess
// found the bank in use.
class BankAccess {
public:
    BankAccess() = default;
    explicit BankAccess(std::atomic_flag& inUse) : inUse_(&inUse) {}
    BankAccess(BankAccess&& other) noexcept : inUse_(std::exchange(other.inUse_, nullptr)) {}
    BankAccess& operator=(BankAccess&&) = delete;
    ~BankAccess()
    {
        if (inUse_)
            inUse_->clear(std::memory_order_release);
    }
    explicit operator bool() const { return inUse_ != nullptr; }

private:
    std::atomic_flag* inUse_ = nullptr;
};

class PresetBank {
public:
    // The client must already hold its parameters; the bank keeps a reference to it.
    PresetBank(Client& client, std::vector<std::unique_ptr<Preset>> presets);

    int32_t presetCount() const { return static_cast<int32_t>(presets_.size()); }
    Preset& preset(int32_t index) { return *presets_[static_cast<size_t>(index)]; }
    const Preset& preset(int32_t index) const { return *presets_[static_cast<size_t>(index)]; }
    // [any thread, lock-free]
    int32_t currentIndex() const { return current_.load(std::memory_order_relaxed); }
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
    // [as selectPreset] The same without step 1: the presets keep the values they hold (where no one
    // else writes them, their factory values).
    bool selectPresetAsStored(int32_t index);
    // [any thread holding the bank] The value step 2 gives a parameter from the preset at index
    // (which must lie in the bank): the stored one, else the parameter's default.
    double storedValue(int32_t index, int32_t parameter) const;

    // [any thread, never waits] The bank for this thread alone, or an empty access when another
    // thread is using it.
    BankAccess tryAccess();
    // [not the audio thread] Waits (yielding) until no other thread uses the bank. The audio thread
    // holds it only for one preset switch and never waits for it.
    BankAccess waitForAccess();

    Client& client() { return client_; }
    const Client& client() const { return client_; }

private:
    // Every parameter gets the preset's value (its default when the preset has none).
    void loadPreset(int32_t index);

    Client& client_;
    std::vector<std::unique_ptr<Preset>> presets_;
    std::atomic<int32_t> current_{0};
    std::atomic_flag inUse_;
};

} // namespace norix
