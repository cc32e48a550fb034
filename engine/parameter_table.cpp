// The parameter table as data. The twenty equaliser bands share one five-row template each; every
// band parameter's name carries its equaliser and band number, since hosts that keep settings by
// name (presets, scripts) would otherwise fold the twenty bands into one.
#include "engine/parameter_list.h"

#include <initializer_list>
#include <limits>

namespace zarn {
namespace {

using K = ParameterKind;
// Every gain row uses this as its minimum, and Dry Gain also uses it as its default.
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();
constexpr std::string_view kFloatFormat = "%2.2f";
// One decimal place, used by the gain rows and by the equaliser band gains. Every other float row
// uses two.
constexpr std::string_view kTenthFormat = "%2.1f";

// A parameter's full name and its short name of at most seven characters. AAX control surfaces show
// the short name cut to as few as four characters, where it must still differ from every other name.
struct Names {
    std::string_view full;
    std::string_view brief;
};

// Every gain row spans -inf to +18 dB with shape 3. createParameter passes only the maximum and
// the shape on to GainParameter.
constexpr ParameterRow gain(Names name, double defaultDb)
{
    return {K::Gain, name.full, name.brief, "dB", kMinusInf, 18, defaultDb, kTenthFormat, true, 3};
}
constexpr ParameterRow integer(Names name, double minimum, double maximum, double defaultValue)
{
    return {K::Integer, name.full, name.brief, "", minimum, maximum, defaultValue, "", true, 0};
}
// Rows are automatable unless the caller says otherwise. Only the band Visible rows pass false.
constexpr ParameterRow boolean(Names name, bool defaultOn, bool automatable = true)
{
    return {K::Bool, name.full, name.brief, "", 0, 1, defaultOn ? 1.0 : 0.0, "", automatable, 0};
}
constexpr ParameterRow linear(Names name, double minimum, double maximum, double defaultValue, std::string_view unit,
                              std::string_view format = kFloatFormat)
{
    return {K::Linear, name.full, name.brief, unit, minimum, maximum, defaultValue, format, true, 0};
}
constexpr ParameterRow logarithmic(Names name, double minimum, double maximum, double defaultValue,
                                   std::string_view unit)
{
    return {K::Log, name.full, name.brief, unit, minimum, maximum, defaultValue, kFloatFormat, true, 0};
}
// Every band frequency spans 8.5 Hz to 22 kHz and starts at 20 Hz. The ten bands of an equaliser
// differ only in their names.
constexpr ParameterRow frequency(Names name)
{
    return {K::EQFrequency, name.full, name.brief, "Hz", 8.5, 22000, 20, kFloatFormat, true, 0};
}

constexpr std::string_view kSidechainEnableNames[kEqBandCount] = {
    "SC EQ Band Enable 1", "SC EQ Band Enable 2", "SC EQ Band Enable 3", "SC EQ Band Enable 4",
    "SC EQ Band Enable 5", "SC EQ Band Enable 6", "SC EQ Band Enable 7", "SC EQ Band Enable 8",
    "SC EQ Band Enable 9", "SC EQ Band Enable 10"};
constexpr std::string_view kOutputEnableNames[kEqBandCount] = {
    "Out EQ Band Enable 1", "Out EQ Band Enable 2", "Out EQ Band Enable 3", "Out EQ Band Enable 4",
    "Out EQ Band Enable 5", "Out EQ Band Enable 6", "Out EQ Band Enable 7", "Out EQ Band Enable 8",
    "Out EQ Band Enable 9", "Out EQ Band Enable 10"};

// "SC Band 3 Hz", "Out Band 10 Visible", and short "S3Hz", "O10Vis": the names of one equaliser's
// band fields, built once into static storage so that the table's views stay valid.
constexpr std::string_view kBandFields[] = {"On", "Hz", "Gain", "BW", "Visible"};
// "Vis" keeps the longest brief name within seven characters: "O" + "10" + "Vis" gives 6
// characters, while "Visible" would give 10.
constexpr std::string_view kBriefBandFields[] = {"On", "Hz", "Gain", "BW", "Vis"};
// Band index k is shown as k + 1, so index 9 is named "10".
constexpr std::string_view kBandNumbers[kEqBandCount] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
// The longest built name, "Out Band 10 Visible", takes 19 characters. A name longer than 24 would
// index past the array during constant evaluation, and that fails compilation.
constexpr size_t kBandNameCapacity = 24;

// The table's name views point into these arrays, so a BandNames object must outlive every row
// built from it. The two instances below have static storage.
struct BandNames {
    std::array<char, kBandNameCapacity> text[kEqBandCount][kParametersPerBand]{};
    size_t length[kEqBandCount][kParametersPerBand]{};
    std::array<char, kBandNameCapacity> brief[kEqBandCount][kParametersPerBand]{};
    size_t briefLength[kEqBandCount][kParametersPerBand]{};

    constexpr Names names(int band, int field) const
    {
        return {{text[band][field].data(), length[band][field]}, {brief[band][field].data(), briefLength[band][field]}};
    }
};

// Copies each part in turn and returns the total length. No terminator is written, because the
// length travels with the view.
constexpr size_t joinInto(std::array<char, kBandNameCapacity>& out, std::initializer_list<std::string_view> parts)
{
    size_t n = 0;
    for (std::string_view part : parts)
        for (char c : part)
            out[n++] = c;
    return n;
}

// For example, with equaliser "SC" and letter "S", band 2 and field BandHz (1) give "SC Band 3 Hz"
// and the brief name "S3Hz".
constexpr BandNames makeBandNames(std::string_view equaliser, std::string_view letter)
{
    BandNames names;
    for (int k = 0; k < kEqBandCount; ++k) {
        for (int f = 0; f < kParametersPerBand; ++f) {
            names.length[k][f] = joinInto(names.text[k][f], {equaliser, " Band ", kBandNumbers[k], " ", kBandFields[f]});
            names.briefLength[k][f] = joinInto(names.brief[k][f], {letter, kBandNumbers[k], kBriefBandFields[f]});
        }
    }
    return names;
}

constexpr BandNames kSidechainBandNames = makeBandNames("SC", "S");
constexpr BandNames kOutputBandNames = makeBandNames("Out", "O");

// Sidechain bands reach further (±36 dB) than output bands (±24 dB): they steer the detector,
// not the sound, and wide default bands (37.5 and 40 semitones) start as gentle slopes.
struct BandTemplate {
    const std::string_view* enableNames;
    const BandNames* names;
    double gainRange;
    double defaultWidth;
};

// Appends 50 rows, five per band, in the order BandEnable to BandVisible. This matches the offsets
// that param::sidechainBand and param::outputBand add to the base index. `next` is left just past
// the last band.
constexpr void appendBands(std::array<ParameterRow, kParameterCount>& table, size_t& next, BandTemplate band)
{
    for (int k = 0; k < kEqBandCount; ++k) {
        // The enable switches keep their published names; the other fields take the built ones.
        table[next++] = boolean({band.enableNames[k], band.names->names(k, param::BandEnable).brief}, false);
        table[next++] = frequency(band.names->names(k, param::BandHz));
        table[next++] = linear(band.names->names(k, param::BandGain), -band.gainRange, band.gainRange, 0, "dB",
                               kTenthFormat);
        // Bandwidth is logarithmic from 2.5 to 64 with no unit. Only its default depends on the
        // equaliser.
        table[next++] = logarithmic(band.names->names(k, param::BandWidth), 2.5, 64, band.defaultWidth, "");
        // editor state, not for automation
        table[next++] = boolean(band.names->names(k, param::BandVisible), false, false);
    }
}

// Fills the table in index order: 22 leading rows (0 to 21), sidechain bands (22 to 71), sidechain
// tilt (72), output EQ enable (73), output bands (74 to 123) and 8 trailing rows (124 to 131).
constexpr std::array<ParameterRow, kParameterCount> makeTable()
{
    // Value-initialised so that every element is initialised, as constant evaluation requires,
    // before the rows overwrite it.
    std::array<ParameterRow, kParameterCount> table{};
    size_t next = 0;
    for (const ParameterRow& row : {
             gain({"Input Gain", "In Gain"}, 0),
             gain({"Wet Gain", "Wet"}, 0),
             gain({"Dry Gain", "Dry"}, kMinusInf),
             integer({"Selectivity", "Select"}, 0, 5, 3),
             boolean({"Comp Enable", "Comp On"}, true),
             linear({"Comp Thr", "C Thr"}, -50, 0, -25, "dB"),
             linear({"Makeup", "Makeup"}, 0, 20, 3, "dB"),
             logarithmic({"Comp Ratio", "C Ratio"}, 1, 100, 1.8, ""),
             logarithmic({"Atk Lo", "AtkLo"}, 0.2, 500, 0.6, "ms"),
             logarithmic({"Atk Hi", "AtkHi"}, 0.2, 500, 0.6, "ms"),
             logarithmic({"Comp Rel", "C Rel"}, 5, 2000, 200, "ms"),
             linear({"C. Link Bands", "C Link"}, 0, 100, 50, "%"),
             linear({"Comp SC Width", "C Width"}, 0, 400, 100, "%"),
             boolean({"Expand Enable", "Exp On"}, false),
             linear({"Exp Thr", "E Thr"}, -70, 20, -35, "dB"),
             boolean({"Exp Relative", "E Rltv"}, false),
             logarithmic({"Exp Ratio", "E Ratio"}, 1, 100, 4, ""),
             logarithmic({"Exp Att", "E Att"}, 1, 250, 1, "ms"),
             logarithmic({"Exp Rel", "E Rel"}, 5, 1000, 200, "ms"),
             linear({"E. Link Bands", "E Link"}, 0, 100, 70, "%"),
             linear({"Exp SC Width", "E Width"}, 0, 400, 100, "%"),
             boolean({"Sidechain EQ Enable", "SC EQ"}, true),
         })
        table[next++] = row;
    appendBands(table, next, {kSidechainEnableNames, &kSidechainBandNames, 36, 37.5});
    table[next++] = linear({"Sidechain Tilt", "SC Tilt"}, -3, 3, 0, "dB");
    table[next++] = boolean({"Output EQ Enable", "Out EQ"}, true);
    appendBands(table, next, {kOutputEnableNames, &kOutputBandNames, 24, 40});
    for (const ParameterRow& row : {
             linear({"Output Tilt", "OutTilt"}, -2, 2, 0, "dB"),
             linear({"Stereo Link", "St Link"}, 0, 100, 100, "%"),
             boolean({"Listen", "Listen"}, false),
             boolean({"Vintage", "Vintage"}, false),
             logarithmic({"Rate Min", "MinRate"}, 5, 1000, 5, "Hz"),
             logarithmic({"Rate Max", "MaxRate"}, 2500, 24000, 24000, "Hz"),
             integer({"Stage", "Stage"}, 0, 6, 6),
             integer({"Even", "Even"}, 0, 6, 6),
         })
        table[next++] = row;
    // After 22 + 50 + 2 + 50 + 8 rows, `next` is exactly 132.
    if (next != kParameterCount)
        throw "parameter table size"; // fails constant evaluation
    return table;
}

// Evaluated at compile time, so the table needs no run-time construction and any failed check
// stops the build.
constexpr std::array<ParameterRow, kParameterCount> kTable = makeTable();

// These pin the param index constants to the rows. Inserting or removing a row shifts these names
// and the build fails.
static_assert(kTable[param::SidechainTilt].name == "Sidechain Tilt");
static_assert(kTable[param::OutputTilt].name == "Output Tilt");
static_assert(kTable[param::Even].name == "Even");
static_assert(kTable[param::sidechainBand(9, param::BandEnable)].name == "SC EQ Band Enable 10");
static_assert(kTable[param::outputBand(0, param::BandEnable)].name == "Out EQ Band Enable 1");
// This and the next check confirm that the built band names come out as the param offsets expect.
static_assert(kTable[param::sidechainBand(2, param::BandHz)].name == "SC Band 3 Hz");
static_assert(kTable[param::outputBand(9, param::BandVisible)].name == "Out Band 10 Visible");
// "O10Gain" is exactly seven characters, the longest brief name the limit allows.
static_assert(kTable[param::outputBand(9, param::BandGain)].shortName == "O10Gain");

// Scans every row: an empty short name or one longer than seven characters makes this false, and
// the static_assert below then fails.
constexpr bool shortNamesFit()
{
    for (const ParameterRow& row : kTable)
        if (row.shortName.empty() || row.shortName.size() > 7)
            return false;
    return true;
}
static_assert(shortNamesFit(), "a short name takes 1 to 7 characters");

} // namespace

// Returns the compile-time table. Its string views point into string literals and the two static
// BandNames objects, so they stay valid for the whole program.
const std::array<ParameterRow, kParameterCount>& parameterTable()
{
    return kTable;
}

} // namespace zarn
