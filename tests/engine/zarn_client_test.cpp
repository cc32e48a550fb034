/*
 * Checks the Zarn client as a host sees it before any audio runs: its description, bus layouts,
 * latency per sample rate, parameter count and factory preset bank. Each test makes its own client
 * through newClient, so no state carries from one test to the next. Presets are selected through
 * the bank and then read back one parameter at a time. plainValue turns any parameter into a
 * double whatever its kind, and expectShown compares that double with the text a preset table
 * publishes, taking its tolerance from the decimals written.
 */
#include "client/parameter_kinds.h"
#include "engine/parameter_list.h"
#include "engine/zarn_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zarn;

namespace {

// Each call gives an independent client, which lets a test compare a client it has changed against
// one it never touched.
std::unique_ptr<ZarnClient> newClient()
{
    return norix::makeClient<ZarnClient>();
}

// Bank order matters: entry i is the expected name of preset i, and the presets test also uses it,
// by preset number, as its failure trace.
const char* const kPresetNames[] = {"Default",    "Over The Top", "Master Smooth", "Master Rock",     "Master Hard",
                                    "Master EDM", "Vocal Slow",   "Vocal Fast",    "HF Density",      "LF Density",
                                    "Linear EQ",  "Low End Control", "Densify"};

// Plain value of any parameter: bools as 0/1, integers and floats in their own units.
double plainValue(const norix::Client& client, int index)
{
    const norix::Parameter& p = client.parameter(index);
    // Kinds are tried in turn, bool first and then integer. Anything else is taken as a float, and
    // the reference dynamic_cast throws std::bad_cast if the parameter is none of the three.
    if (auto* b = dynamic_cast<const norix::BoolParameter*>(&p))
        return b->value() ? 1 : 0;
    if (auto* i = dynamic_cast<const norix::IntegerParameter*>(&p))
        return i->value();
    return dynamic_cast<const norix::FloatParameter&>(p).value();
}

// Expected text as published: "on"/"off", "-inf", or a number whose decimals set the tolerance.
void expectShown(const norix::Client& client, int index, const std::string& expected)
{
    // Names the parameter in any failure, since callers check many indices in a loop.
    SCOPED_TRACE(std::string(client.parameter(index).displayName()) + " (" + std::to_string(index) + ")");
    double actual = plainValue(client, index);
    // Compared exactly, because plainValue gives a bool as exactly 0 or 1.
    if (expected == "on" || expected == "off") {
        EXPECT_EQ(actual, expected == "on" ? 1 : 0);
        return;
    }
    // Checked by sign and infiniteness only, since the distance to an infinite value is not finite
    // and EXPECT_NEAR could not pass.
    if (expected == "-inf") {
        EXPECT_TRUE(std::isinf(actual) && actual < 0) << actual;
        return;
    }
    size_t point = expected.find('.');
    int decimals = point == std::string::npos ? 0 : int(expected.size() - point - 1);
    // Half a unit in the last written decimal: "-48.5" has one decimal and allows 0.05, while
    // "24000" has no point and allows 0.5. The 1e-6 factor widens this slightly, so a value lying
    // exactly half a digit away is not failed by rounding.
    double tolerance = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-6);
    EXPECT_NEAR(actual, std::strtod(expected.c_str(), nullptr), tolerance);
}

} // namespace

TEST(ZarnClient, DescribesThePlugin)
{
    auto client = newClient();
    const norix::PluginDescription& d = client->description();
    // Identity fields are matched exactly. The four-byte codes are built from exactly four bytes
    // of their arrays, so no terminator is needed.
    EXPECT_EQ(d.vendorName, "Pelmar");
    EXPECT_EQ(std::string(d.vendorCode.data(), 4), "Mqrd");
    EXPECT_EQ(d.pluginName, "Zarn");
    EXPECT_EQ(std::string(d.pluginCode.data(), 4), std::string("\x40\x73\x35\x31", 4));
    EXPECT_EQ(d.packedVersion(), 0x10001u);
    EXPECT_TRUE(d.hasEditor);
    EXPECT_FALSE(d.isSynth || d.receivesMidi || d.sendsMidi);
    EXPECT_EQ(d.category, norix::EffectCategory::dynamics);
    // Contact fields are only required to be present, and bundle ids are checked by their suffix
    // alone, so their prefixes are left free.
    EXPECT_FALSE(d.supportEmail.empty());
    EXPECT_FALSE(d.homepageUrl.empty());
    EXPECT_TRUE(d.vstBundleId.ends_with(".vst.Zarn"));
    EXPECT_TRUE(d.auBundleId.ends_with(".audiounit.Zarn"));
    EXPECT_TRUE(d.aaxBundleId.ends_with(".aax.Zarn"));
}

TEST(ZarnClient, OffersMonoThenStereo)
{
    auto client = newClient();
    // Order matters: mono must be offered first and stereo second.
    auto io = client->ioConfigurations();
    ASSERT_EQ(io.size(), 2u);
    EXPECT_EQ(io[0].numInputs, 1);
    EXPECT_EQ(io[0].numOutputs, 1);
    EXPECT_EQ(io[1].numInputs, 2);
    EXPECT_EQ(io[1].numOutputs, 2);
    EXPECT_EQ(client->maxInputs(), 2);
    EXPECT_EQ(client->maxOutputs(), 2);
}

TEST(ZarnClient, LatencyTailAndChunkSize)
{
    auto client = newClient();
    const struct {
        double rate;
        int32_t frames;
    } cases[] = {{44100, 2381}, {48000, 2592}, {96000, 5184}, {88200, 4763}, {192000, 10368}};
    for (auto c : cases)
        EXPECT_EQ(client->latencyFrames(c.rate), c.frames) << c.rate;
    EXPECT_EQ(client->tailSeconds(), 3.0f);
    EXPECT_EQ(client->maxFramesPerProcessCall(), 512);
    EXPECT_EQ(client->maxFramesPerCall(), 512);
}

TEST(ZarnClient, HasTheParametersAndThirteenNamedPresets)
{
    auto client = newClient();
    // Every preset must hold one value for each of the 132 parameters, and a new bank starts on
    // preset 0.
    EXPECT_EQ(client->parameterCount(), 132);
    const norix::PresetBank& bank = client->presetBank();
    ASSERT_EQ(bank.presetCount(), 13);
    EXPECT_EQ(bank.currentIndex(), 0);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(bank.preset(i).name(), kPresetNames[i]);
        EXPECT_EQ(bank.preset(i).values().size(), 132u);
    }
}

TEST(ZarnClient, DefaultPresetLeavesEveryParameterAtItsDefault)
{
    auto client = newClient();
    for (int i = 0; i < 132; ++i)
        EXPECT_EQ(client->presetBank().preset(0).values()[i], float(client->parameter(i).defaultNormalized())) << i;

    auto fresh = newClient();
    // Selecting another preset first makes the reload of preset 0 actually change values, while
    // fresh is never touched and supplies the defaults.
    ASSERT_TRUE(client->presetBank().selectPreset(5));
    ASSERT_TRUE(client->presetBank().selectPreset(0));
    for (int i = 0; i < 132; ++i) {
        SCOPED_TRACE(i);
        double loaded = plainValue(*client, i);
        double expected = plainValue(*fresh, i);
        // An infinite default, such as a gain at minus infinity, can only be matched by equality.
        // Other values get a 1e-5 relative tolerance with a floor of 1e-5 absolute, so 24000 is
        // allowed 0.24.
        if (std::isinf(expected))
            EXPECT_EQ(loaded, expected);
        else
            EXPECT_NEAR(loaded, expected, 1e-5 * std::max(1.0, std::abs(expected)));
    }
}

TEST(ZarnClient, PresetsCarryTheirMainSettings)
{
    // Columns: Wet, Dry, Selectivity, Comp Enable, Comp Thr, Makeup, Comp Ratio, Atk Lo, Atk Hi,
    // Comp Rel, C. Link Bands, Comp SC Width, Stereo Link, Vintage, Rate Max, Stage, Even.
    const int columns[] = {param::WetGain,       param::DryGain,       param::Selectivity, param::CompEnable,
                           param::CompThreshold, param::Makeup,        param::CompRatio,   param::AttackLo,
                           param::AttackHi,      param::CompRelease,   param::CompLinkBands,
                           param::CompSidechainWidth, param::StereoLink, param::Vintage, param::RateMax,
                           param::Stage,         param::Even};
    // One row per preset in bank order, one cell per entry of columns, written as the value is
    // published. For example, row 1 gives Dry as "-1.0", which allows 0.05 either way.
    const std::vector<std::vector<std::string>> table = {
        {"0", "-inf", "3", "on", "-25", "3", "1.8", "0.6", "0.6", "200", "50", "100", "100", "off", "24000", "6", "6"},
        {"6.6", "-1.0", "3", "on", "-48.5", "20", "100", "1.19", "1.41", "5", "38", "100", "60", "off", "19263", "6", "6"},
        {"0", "-30.6", "5", "on", "-26.2", "6.8", "1.8", "0.6", "0.2", "452", "91", "88", "100", "on", "24000", "2", "0"},
        {"0", "-inf", "5", "on", "-25", "6.4", "2.0", "240", "0.42", "415", "69", "0", "100", "on", "24000", "6", "6"},
        {"0", "-41.4", "5", "on", "-24.9", "13", "5.0", "0.2", "0.3", "19", "47", "34", "0", "on", "24000", "0", "0"},
        {"0", "-9.1", "5", "on", "-23", "8.5", "4.14", "1.11", "2.31", "14", "21", "30", "37", "on", "24000", "0", "0"},
        {"0", "-inf", "4", "on", "-36.7", "9.8", "1.8", "0.22", "0.22", "275", "74", "100", "0", "on", "19263", "6", "0"},
        {"0", "-60.1", "3", "on", "-30", "7.4", "2.2", "0.2", "0.2", "250", "30", "100", "0", "on", "19263", "3", "6"},
        {"0", "-inf", "4", "on", "-20.2", "0", "100", "0.6", "0.53", "19", "0", "100", "100", "on", "24000", "6", "0"},
        {"18", "-inf", "5", "on", "-29.3", "0", "100", "0.2", "0.2", "5", "0", "100", "100", "on", "24000", "0", "0"},
        {"0", "-inf", "3", "off", "-26.7", "0", "100", "0.6", "0.6", "200", "50", "100", "100", "off", "24000", "6", "6"},
        {"0", "-inf", "5", "on", "-12", "0", "3.12", "0.46", "0.2", "60", "0", "100", "100", "off", "24000", "0", "6"},
        {"0", "-inf", "5", "on", "-44.1", "1.0", "1.1", "0.2", "0.2", "5", "67", "100", "100", "on", "24000", "4", "2"},
    };
    auto client = newClient();
    for (int preset = 0; preset < 13; ++preset) {
        SCOPED_TRACE(kPresetNames[preset]);
        ASSERT_TRUE(client->presetBank().selectPreset(preset));
        for (size_t c = 0; c < std::size(columns); ++c)
            expectShown(*client, columns[c], table[preset][c]);
        // Only preset 9 (LF Density) lowers the input gain, and only preset 10 (Linear EQ) turns
        // the sidechain EQ off.
        expectShown(*client, param::InputGain, preset == 9 ? "-18" : "0");
        expectShown(*client, param::ExpandEnable, "off");
        expectShown(*client, param::Listen, "off");
        expectShown(*client, param::RateMin, "5");
        expectShown(*client, param::SidechainEqEnable, preset == 10 ? "off" : "on");
        expectShown(*client, param::OutputEqEnable, "on");

        int sidechainBands = 0;
        int outputBands = 0;
        for (int k = 0; k < kEqBandCount; ++k) {
            // Each comparison adds 1 per enabled band. Only upper bounds are checked, so a preset
            // may enable fewer bands.
            sidechainBands += plainValue(*client, param::sidechainBand(k, param::BandEnable)) != 0;
            outputBands += plainValue(*client, param::outputBand(k, param::BandEnable)) != 0;
        }
        EXPECT_LE(sidechainBands, 7);
        EXPECT_LE(outputBands, 5);
    }
}

TEST(ZarnClient, NewClientsHaveNoEditorUntilOneIsAsked)
{
    // Checked for three clients in a row, each without ever asking for an editor.
    for (int i = 0; i < 3; ++i) {
        auto client = newClient();
        EXPECT_EQ(client->editor(), nullptr);
    }
}
