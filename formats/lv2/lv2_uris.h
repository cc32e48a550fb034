#pragma once
// The IRIs under which the LV2 build publishes its plug-ins and UI. The descriptors and the
// manifest form them the same way, so what a host discovers in the manifest is what it finds
// in the library:
//   homepage + the four plug-in code bytes as "%2X" (space-padded hex) + "#mono" | "#stereo" |
//   "#in<I>out<O>" | "#ui".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace norix {

// The plug-in code: four bytes in the order written.
using PluginCodeBytes = std::array<char, 4>;

// The common prefix: homepage + code bytes + "#". At most 255 characters (longer ones are cut).
std::string lv2UriPrefix(std::string_view homepageUrl, const PluginCodeBytes& pluginCode);

// "mono" for 1/1, "stereo" for 2/2, else "in<I>out<O>": the fragment after the prefix.
std::string lv2ConfigurationName(int32_t numInputs, int32_t numOutputs);

// The plug-in URI of one I/O configuration and the UI URI, each at most 255 characters.
std::string lv2PluginUri(std::string_view homepageUrl, const PluginCodeBytes& pluginCode, int32_t numInputs,
                         int32_t numOutputs);
std::string lv2UiUri(std::string_view homepageUrl, const PluginCodeBytes& pluginCode);

} // namespace norix
