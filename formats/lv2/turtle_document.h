#pragma once
// The Turtle document that describes the LV2 build: namespace prefixes, one plug-in subject per
// I/O configuration with its ports (and a port group per stereo side), one preset subject per
// factory preset and the UI subject.
// The document is a pure function of a ManifestModel, which the manifest writer collects from a
// freshly built client; port indices follow the order LV2Client binds them in.
#include "formats/lv2/lv2_uris.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norix {

struct ManifestParameter {
    std::string displayName;
    bool hostAutomatable = true;
    double defaultNormalized = 0.0; // the value of a fresh client, 0..1
};

struct ManifestPreset {
    std::string name;
    std::vector<float> normalizedValues; // value j belongs to the control port "p<j>"
};

struct ManifestIO {
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
};

struct ManifestModel {
    std::string vendorName;
    std::string pluginName;
    std::string homepageUrl;
    PluginCodeBytes pluginCode{};
    // LV2 keeps the major version in the plug-in's URI; these are 1.0.1's 0 and 1.
    int32_t minorVersion = 0;
    int32_t microVersion = 0;
    int32_t category = 0; // EffectCategory
    bool hasEditor = false;
    bool receivesMidi = false;
    bool sendsMidi = false;
    std::vector<ManifestIO> ioConfigurations;
    std::vector<ManifestParameter> parameters;
    std::vector<ManifestPreset> presets;
};

// The UI class the editor's window belongs to: an X11 child window or a Win32 child window.
enum class Lv2UiClass { X11, Windows };

#ifdef _WIN32
inline constexpr Lv2UiClass nativeLv2UiClass = Lv2UiClass::Windows;
#else
inline constexpr Lv2UiClass nativeLv2UiClass = Lv2UiClass::X11;
#endif

// The whole document; lines end with "\n", no terminating NUL. binaryFileName is the library's
// file name inside the bundle (written as lv2:binary and ui:binary).
std::string writeTurtleDocument(const ManifestModel& model, std::string_view binaryFileName,
                                Lv2UiClass uiClass = nativeLv2UiClass);

// The "    lv2:port" line and the port blocks of one configuration.
std::string turtlePortDescriptions(const ManifestIO& io, const std::vector<ManifestParameter>& parameters,
                                   bool receivesMidi, bool sendsMidi);

} // namespace norix
