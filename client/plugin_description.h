#pragma once
// The plug-in's fixed description and the shapes of audio it accepts.
#include <array>
#include <cstdint>
#include <string_view>

namespace norix {

enum class EffectCategory : int32_t {
    analysis = 0,
    delay = 1,
    distortion = 2,
    dynamics = 3,
    equaliser = 4,
    spatial = 5,
    modulation = 6,
    pitch = 7,
    reverb = 8,
    otherEffect = 9,
    // 10 to 13 are instrument categories.
};

// Four bytes in the order written, e.g. {'F', 'x', 'B', 'k'}.
using FourCharCode = std::array<char, 4>;

// Filled by Client::describePlugin. Every text is static.
struct PluginDescription {
    std::string_view vendorName;
    FourCharCode vendorCode{};
    std::string_view supportEmail;
    std::string_view pluginName;
    std::string_view homepageUrl;
    FourCharCode pluginCode{};
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    int32_t versionPatch = 0;
    bool hasEditor = false;
    bool isSynth = false;
    bool receivesMidi = false;
    bool sendsMidi = false;
    EffectCategory category = EffectCategory::otherEffect;
    std::string_view vstBundleId;
    std::string_view auBundleId;
    std::string_view aaxBundleId;

    // major << 16 | minor << 8 | patch: 1.0.1 gives 0x10001.
    uint32_t packedVersion() const
    {
        return static_cast<uint32_t>(versionMajor) << 16 | static_cast<uint32_t>(versionMinor) << 8 |
               static_cast<uint32_t>(versionPatch);
    }
};

struct IOConfiguration {
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
};

} // namespace norix
