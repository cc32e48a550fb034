/*
 * Builds the bundle's URIs as text: one prefix from the homepage and the code bytes, then a
 * fragment per I/O configuration or for the UI, with each result cut to 255 characters.
 */
#include "formats/lv2/lv2_uris.h"

#include <cstdio>

namespace norix {

namespace {

// Hosts keep URIs in fixed 256-byte buffers in older code paths; ours never exceed that.
constexpr size_t maxUriLength = 255;

std::string cutToUriLength(std::string text)
{
    if (text.size() > maxUriLength)
        text.resize(maxUriLength);
    return text;
}

} // namespace

std::string lv2UriPrefix(std::string_view homepageUrl, const PluginCodeBytes& pluginCode)
{
    char code[16];
    // The cast to unsigned char comes first, so a byte above 0x7F prints as two hex digits rather
    // than as a sign-extended int.
    auto byte = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(pluginCode[i])); };
    // Eight digits, the '#' and the NUL take 10 of the 16 bytes; bytes 0x5A 0x61 0x72 0x6E print
    // "5A61726E#".
    std::snprintf(code, sizeof code, "%2X%2X%2X%2X#", byte(0), byte(1), byte(2), byte(3));
    return cutToUriLength(std::string(homepageUrl) + code);
}

std::string lv2ConfigurationName(int32_t numInputs, int32_t numOutputs)
{
    if (numInputs == 1 && numOutputs == 1)
        return "mono";
    if (numInputs == 2 && numOutputs == 2)
        return "stereo";
    char name[64];
    std::snprintf(name, sizeof name, "in%dout%d", static_cast<int>(numInputs), static_cast<int>(numOutputs));
    return name;
}

std::string lv2PluginUri(std::string_view homepageUrl, const PluginCodeBytes& pluginCode, int32_t numInputs,
                         int32_t numOutputs)
{
    // The cut is repeated after the fragment is added: a full 255-character prefix plus "stereo"
    // would reach 261.
    return cutToUriLength(lv2UriPrefix(homepageUrl, pluginCode) + lv2ConfigurationName(numInputs, numOutputs));
}

std::string lv2UiUri(std::string_view homepageUrl, const PluginCodeBytes& pluginCode)
{
    return cutToUriLength(lv2UriPrefix(homepageUrl, pluginCode) + "ui");
}

} // namespace norix
