/*
 * Builds the Turtle manifest text from a freshly made client's description, I/O configurations,
 * parameters and presets, through a ManifestModel handed to writeTurtleDocument.
 * generateTurtleManifest checks the name arguments, runs the build inside guardedCall so any error
 * becomes -1, and copies as much of the text as the caller's buffer holds.
 */
#include "core/entry_guard.h"
#include "formats/lv2/lv2_descriptors.h"
#include "formats/lv2/turtle_document.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace norix {

namespace {

// What the document needs of a freshly built client: no preset has been applied yet, so each
// parameter's current value is its default.
ManifestModel manifestModelOf(const Client& client)
{
    const PluginDescription& description = client.description();
    ManifestModel model;
    model.vendorName = description.vendorName;
    model.pluginName = description.pluginName;
    model.homepageUrl = description.homepageUrl;
    model.pluginCode = description.pluginCode;
    model.minorVersion = description.versionMinor;
    model.microVersion = description.versionPatch;
    // The category enum is carried as its integer value.
    model.category = static_cast<int32_t>(description.category);
    model.hasEditor = description.hasEditor;
    model.receivesMidi = description.receivesMidi;
    model.sendsMidi = description.sendsMidi;
    for (const IOConfiguration& io : client.ioConfigurations())
        model.ioConfigurations.push_back({io.numInputs, io.numOutputs});
    for (int32_t i = 0; i < client.parameterCount(); ++i) {
        const Parameter& parameter = client.parameter(i);
        // On a fresh client currentNormalized is the parameter's default, which the manifest
        // states.
        model.parameters.push_back(
            {std::string(parameter.displayName()), parameter.isHostAutomatable(), parameter.currentNormalized()});
    }
    const PresetBank& bank = client.presetBank();
    for (int32_t n = 0; n < bank.presetCount(); ++n) {
        const Preset& preset = bank.preset(n);
        model.presets.push_back({std::string(preset.name()), {preset.values().begin(), preset.values().end()}});
    }
    return model;
}

} // namespace

std::string writeTurtleManifest(const Client& client, std::string_view binaryFileName, Lv2UiClass uiClass)
{
    return writeTurtleDocument(manifestModelOf(client), binaryFileName, uiClass);
}

int32_t generateTurtleManifest(ClientFactory factory, char* outBuffer, int32_t outBufferSize,
                               const char* binaryFileName, int32_t binaryFileNameLength) noexcept
{
    // A length of 0 with a null name is accepted and yields an empty name; a positive length with
    // a null name is refused.
    if (binaryFileNameLength < 0 || (binaryFileNameLength > 0 && !binaryFileName))
        return -1;
    return guardedCall<int32_t>(-1, [&]() -> int32_t {
        // The factory's client lives only until the end of this statement.
        const std::string manifest =
            writeTurtleManifest(*factory(), std::string_view(binaryFileName ? binaryFileName : "",
                                                             static_cast<size_t>(binaryFileNameLength)));
        // The length must fit the int32_t result, or it could not be told apart from -1.
        if (manifest.size() > static_cast<size_t>(INT32_MAX))
            return -1;
        // Never more than the caller said its buffer holds: a short buffer gets a prefix, and the
        // returned length tells the caller it was short.
        if (outBuffer && outBufferSize > 0)
            std::memcpy(outBuffer, manifest.data(), std::min(manifest.size(), static_cast<size_t>(outBufferSize)));
        // The full length comes back even when the copy was cut: a 1000-byte manifest and a
        // 600-byte buffer give 600 bytes copied and 1000 returned, and no terminating zero byte is
        // ever copied.
        return static_cast<int32_t>(manifest.size());
    });
}

} // namespace norix
