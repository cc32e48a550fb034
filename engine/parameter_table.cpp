// The parameter table as data. The twenty equaliser bands share one five-row template each; every
// band parameter's name carries its equaliser and band number, since hosts that keep settings by
// name (presets, scripts) would otherwise fold the twenty bands into one.
#include "engine/parameter_list.h"

#include <limits>

namespace zarn {
namespace {

using K = ParameterKind;
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();
constexpr std::string_view kFloatFormat = "%2.2f";
constexpr std::string_view kTenthFormat = "%2.1f";

constexpr ParameterRow gain(std::string_view name, double defaultDb)
{
    return {K::Gain, name, "dB", kMinusInf, 18, defaultDb, kTenthFormat, true, 3};
}
constexpr ParameterRow integer(std::string_view name, double minimum, double maximum, double defaultValue)
{
    return {K::Integer, name, "", minimum, maximum, defaultValue, "", true, 0};
}
constexpr ParameterRow boolean(std::string_view name, bool defaultOn, bool automatable = true)
{
    return {K::Bool, name, "", 0, 1, defaultOn ? 1.0 : 0.0, "", automatable, 0};
}
constexpr ParameterRow linear(std::string_view name, double minimum, double maximum, double defaultValue,
                              std::string_view unit, std::string_view format = kFloatFormat)
{
    return {K::Linear, name, unit, minimum, maximum, defaultValue, format, true, 0};
}
constexpr ParameterRow logarithmic(std::string_view name, double minimum, double maximum, double defaultValue,
                                   std::string_view unit)
{
    return {K::Log, name, unit, minimum, maximum, defaultValue, kFloatFormat, true, 0};
}
constexpr ParameterRow frequency(std::string_view name)
{
    return {K::EQFrequency, name, "Hz", 8.5, 22000, 20, kFloatFormat, true, 0};
}

constexpr std::string_view kSidechainEnableNames[kEqBandCount] = {
    "SC EQ Band Enable 1", "SC EQ Band Enable 2", "SC EQ Band Enable 3", "SC EQ Band Enable 4",
    "SC EQ Band Enable 5", "SC EQ Band Enable 6", "SC EQ Band Enable 7", "SC EQ Band Enable 8",
    "SC EQ Band Enable 9", "SC EQ Band Enable 10"};
constexpr std::string_view kOutputEnableNames[kEqBandCount] = {
    "Out EQ Band Enable 1", "Out EQ Band Enable 2", "Out EQ Band Enable 3", "Out EQ Band Enable 4",
    "Out EQ Band Enable 5", "Out EQ Band Enable 6", "Out EQ Band Enable 7", "Out EQ Band Enable 8",
    "Out EQ Band Enable 9", "Out EQ Band Enable 10"};

// "SC Band 3 Hz", "Out Band 10 Visible": the names of one equaliser's band fields, built once into
// static storage so that the table's views stay valid.
constexpr std::string_view kBandFields[] = {"Hz", "Gain", "BW", "Visible"};
constexpr size_t kBandFieldCount = std::size(kBandFields);
constexpr std::string_view kBandNumbers[kEqBandCount] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
constexpr size_t kBandNameCapacity = 24;

struct BandNames {
    std::array<char, kBandNameCapacity> text[kEqBandCount][kBandFieldCount]{};
    size_t length[kEqBandCount][kBandFieldCount]{};

    constexpr std::string_view name(int band, size_t field) const
    {
        return {text[band][field].data(), length[band][field]};
    }
};

constexpr BandNames makeBandNames(std::string_view equaliser)
{
    BandNames names;
    for (int k = 0; k < kEqBandCount; ++k) {
        for (size_t f = 0; f < kBandFieldCount; ++f) {
            size_t n = 0;
            for (std::string_view part : {equaliser, std::string_view(" Band "), kBandNumbers[k], std::string_view(" "), kBandFields[f]})
                for (char c : part)
                    names.text[k][f][n++] = c;
            names.length[k][f] = n;
        }
    }
    return names;
}

constexpr BandNames kSidechainBandNames = makeBandNames("SC");
constexpr BandNames kOutputBandNames = makeBandNames("Out");

// Sidechain bands reach further (±36 dB) than output bands (±24 dB): they steer the detector,
// not the sound, and wide default bands (37.5 and 40 semitones) start as gentle slopes.
struct BandTemplate {
    const std::string_view* enableNames;
    const BandNames* names;
    double gainRange;
    double defaultWidth;
};

constexpr void appendBands(std::array<ParameterRow, kParameterCount>& table, size_t& next, BandTemplate band)
{
    for (int k = 0; k < kEqBandCount; ++k) {
        table[next++] = boolean(band.enableNames[k], false);
        table[next++] = frequency(band.names->name(k, 0));
        table[next++] = linear(band.names->name(k, 1), -band.gainRange, band.gainRange, 0, "dB", kTenthFormat);
        table[next++] = logarithmic(band.names->name(k, 2), 2.5, 64, band.defaultWidth, "");
        table[next++] = boolean(band.names->name(k, 3), false, false); // editor state, not for automation
    }
}

constexpr std::array<ParameterRow, kParameterCount> makeTable()
{
    std::array<ParameterRow, kParameterCount> table{};
    size_t next = 0;
    for (const ParameterRow& row : {
             gain("Input Gain", 0),
             gain("Wet Gain", 0),
             gain("Dry Gain", kMinusInf),
             integer("Selectivity", 0, 5, 3),
             boolean("Comp Enable", true),
             linear("Comp Thr", -50, 0, -25, "dB"),
             linear("Makeup", 0, 20, 3, "dB"),
             logarithmic("Comp Ratio", 1, 100, 1.8, ""),
             logarithmic("Atk Lo", 0.2, 500, 0.6, "ms"),
             logarithmic("Atk Hi", 0.2, 500, 0.6, "ms"),
             logarithmic("Comp Rel", 5, 2000, 200, "ms"),
             linear("C. Link Bands", 0, 100, 50, "%"),
             linear("Comp SC Width", 0, 400, 100, "%"),
             boolean("Expand Enable", false),
             linear("Exp Thr", -70, 20, -35, "dB"),
             boolean("Exp Relative", false),
             logarithmic("Exp Ratio", 1, 100, 4, ""),
             logarithmic("Exp Att", 1, 250, 1, "ms"),
             logarithmic("Exp Rel", 5, 1000, 200, "ms"),
             linear("E. Link Bands", 0, 100, 70, "%"),
             linear("Exp SC Width", 0, 400, 100, "%"),
             boolean("Sidechain EQ Enable", true),
         })
        table[next++] = row;
    appendBands(table, next, {kSidechainEnableNames, &kSidechainBandNames, 36, 37.5});
    table[next++] = linear("Sidechain Tilt", -3, 3, 0, "dB");
    table[next++] = boolean("Output EQ Enable", true);
    appendBands(table, next, {kOutputEnableNames, &kOutputBandNames, 24, 40});
    for (const ParameterRow& row : {
             linear("Output Tilt", -2, 2, 0, "dB"),
             linear("Stereo Link", 0, 100, 100, "%"),
             boolean("Listen", false),
             boolean("Vintage", false),
             logarithmic("Rate Min", 5, 1000, 5, "Hz"),
             logarithmic("Rate Max", 2500, 24000, 24000, "Hz"),
             integer("Stage", 0, 6, 6),
             integer("Even", 0, 6, 6),
         })
        table[next++] = row;
    if (next != kParameterCount)
        throw "parameter table size"; // fails constant evaluation
    return table;
}

constexpr std::array<ParameterRow, kParameterCount> kTable = makeTable();

static_assert(kTable[param::SidechainTilt].name == "Sidechain Tilt");
static_assert(kTable[param::OutputTilt].name == "Output Tilt");
static_assert(kTable[param::Even].name == "Even");
static_assert(kTable[param::sidechainBand(9, param::BandEnable)].name == "SC EQ Band Enable 10");
static_assert(kTable[param::outputBand(0, param::BandEnable)].name == "Out EQ Band Enable 1");
static_assert(kTable[param::sidechainBand(2, param::BandHz)].name == "SC Band 3 Hz");
static_assert(kTable[param::outputBand(9, param::BandVisible)].name == "Out Band 10 Visible");

} // namespace

const std::array<ParameterRow, kParameterCount>& parameterTable()
{
    return kTable;
}

} // namespace zarn
