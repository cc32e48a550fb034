/*
 * Supplies ZarnClient's fixed answers to the framework's queries and construction steps: one
 * constant description, the mono and stereo layouts, the parameter list and factory presets built
 * elsewhere, and a latency taken from the spectral engine so the reported figure is the one the
 * audio path uses.
 */
#include "engine/zarn_client.h"

#include "client/fxb_parser.h"
#include "engine/factory_bank.h"
#include "engine/parameter_list.h"
#include "engine/plugin_identity.h"

#include <algorithm>
#include <cstring>

namespace zarn {

namespace {

// The placeholder domain stands for the maker's site until release packaging fills in the real one.
constexpr norix::PluginDescription kDescription = {
    .vendorName = "Pelmar",
    .vendorCode = kVendorCode,
    .supportEmail = "support@pelmar.example",
    .pluginName = "Zarn",
    .homepageUrl = "https://pelmar.example/zarn/",
    .pluginCode = kPluginCode,
    .versionMajor = kVersionMajor,
    .versionMinor = kVersionMinor,
    .versionPatch = kVersionPatch,
    .hasEditor = true,
    .isSynth = false,
    .receivesMidi = false,
    .sendsMidi = false,
    .category = norix::EffectCategory::dynamics,
    .vstBundleId = "example.pelmar.vst.Zarn",
    .auBundleId = "example.pelmar.audiounit.Zarn",
    .aaxBundleId = "example.pelmar.aax.Zarn",
};

} // namespace

ZarnClient::~ZarnClient() = default;

int32_t ZarnClient::latencyFrames(double sampleRate) const
{
    // Delegating keeps the reported latency and the engine's dry delay on one computation, so
    // changing one changes both.
    return SpectralEngine::latencyFor(sampleRate);
}

float ZarnClient::tailSeconds() const
{
    return 3.0f;
}

int32_t ZarnClient::maxFramesPerProcessCall() const
{
    return 512;
}

void ZarnClient::describePlugin(norix::PluginDescription& description)
{
    description = kDescription;
}

std::vector<norix::IOConfiguration> ZarnClient::listIOConfigurations()
{
    // Mono is listed before stereo, and each layout has as many outputs as inputs.
    return {{1, 1}, {2, 2}};
}

std::vector<std::unique_ptr<norix::Parameter>> ZarnClient::createParameterList()
{
    return buildParameterList();
}

std::vector<std::unique_ptr<norix::Preset>> ZarnClient::createFactoryPresets()
{
    // Parsed with this client passed in; only the first kFactoryPresetCount programs of the bank
    // become presets.
    return norix::parseFXB(*this, {kFactoryBank, kFactoryBankSize}, kFactoryPresetCount);
}

} // namespace zarn
