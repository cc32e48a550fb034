/*
 * Checks the engine's parameter list against a table written out here. expectedRows builds 32
 * fixed rows plus ten sidechain and ten output EQ bands of five parameters each. kindOf classifies
 * each built parameter by its dynamic type. MatchesThePublishedTable then compares every row's
 * index, name, unit, automation flag, kind, range, default and format with the built list. The
 * remaining tests check where the band enables sit and how EQFrequencyParameter writes its
 * frequency text, from its current value and from a normalized one, including out-of-range input
 * and short buffers.
 */
#include "engine/eq_frequency_parameter.h"
#include "engine/parameter_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zarn;

namespace {

// The six classes the table tells apart; EQHz is the engine's own frequency type, and the other
// five are matched to library parameter classes in kindOf.
enum class Kind { Gain, Int, Bool, Lin, Log, EQHz };
// Gain rows use -kInf as their minimum, and Dry Gain also as its default.
constexpr double kInf = INFINITY;

// One expected parameter. automatable and format have defaults, so most rows omit them: only the
// gain rows and the EQ band gains give "%2.1f", and only the Visible rows give automatable false.
struct Row {
    int index;
    std::string name;
    Kind kind;
    double min, max, def;
    std::string unit;
    bool automatable = true;
    const char* format = "%2.2f";
};

// The published parameter list, written out independently of the engine's own table.
std::vector<Row> expectedRows()
{
    std::vector<Row> rows = {
        {0, "Input Gain", Kind::Gain, -kInf, 18, 0, "dB", true, "%2.1f"},
        {1, "Wet Gain", Kind::Gain, -kInf, 18, 0, "dB", true, "%2.1f"},
        {2, "Dry Gain", Kind::Gain, -kInf, 18, -kInf, "dB", true, "%2.1f"},
        {3, "Selectivity", Kind::Int, 0, 5, 3, ""},
        {4, "Comp Enable", Kind::Bool, 0, 1, 1, ""},
        {5, "Comp Thr", Kind::Lin, -50, 0, -25, "dB"},
        {6, "Makeup", Kind::Lin, 0, 20, 3, "dB"},
        {7, "Comp Ratio", Kind::Log, 1, 100, 1.8, ""},
        {8, "Atk Lo", Kind::Log, 0.2, 500, 0.6, "ms"},
        {9, "Atk Hi", Kind::Log, 0.2, 500, 0.6, "ms"},
        {10, "Comp Rel", Kind::Log, 5, 2000, 200, "ms"},
        {11, "C. Link Bands", Kind::Lin, 0, 100, 50, "%"},
        {12, "Comp SC Width", Kind::Lin, 0, 400, 100, "%"},
        {13, "Expand Enable", Kind::Bool, 0, 1, 0, ""},
        {14, "Exp Thr", Kind::Lin, -70, 20, -35, "dB"},
        {15, "Exp Relative", Kind::Bool, 0, 1, 0, ""},
        {16, "Exp Ratio", Kind::Log, 1, 100, 4, ""},
        {17, "Exp Att", Kind::Log, 1, 250, 1, "ms"},
        {18, "Exp Rel", Kind::Log, 5, 1000, 200, "ms"},
        {19, "E. Link Bands", Kind::Lin, 0, 100, 70, "%"},
        {20, "Exp SC Width", Kind::Lin, 0, 400, 100, "%"},
        {21, "Sidechain EQ Enable", Kind::Bool, 0, 1, 1, ""},
        {72, "Sidechain Tilt", Kind::Lin, -3, 3, 0, "dB"},
        {73, "Output EQ Enable", Kind::Bool, 0, 1, 1, ""},
        {124, "Output Tilt", Kind::Lin, -2, 2, 0, "dB"},
        {125, "Stereo Link", Kind::Lin, 0, 100, 100, "%"},
        {126, "Listen", Kind::Bool, 0, 1, 0, ""},
        {127, "Vintage", Kind::Bool, 0, 1, 0, ""},
        {128, "Rate Min", Kind::Log, 5, 1000, 5, "Hz"},
        {129, "Rate Max", Kind::Log, 2500, 24000, 24000, "Hz"},
        {130, "Stage", Kind::Int, 0, 6, 6, ""},
        {131, "Even", Kind::Int, 0, 6, 6, ""},
    };
    // Each band k takes five consecutive indices, sidechain bands from 22 and output bands from
    // 74, so band 10 (k = 9) spans 67..71 and 119..123, exactly filling the gaps between the fixed
    // rows 21, 72..73 and 124.
    for (int k = 0; k < 10; ++k) {
        std::string n = std::to_string(k + 1);
        int sc = 22 + 5 * k;
        int out = 74 + 5 * k;
        rows.push_back({sc, "SC EQ Band Enable " + n, Kind::Bool, 0, 1, 0, ""});
        rows.push_back({sc + 1, "SC Band " + n + " Hz", Kind::EQHz, 8.5, 22000, 20, "Hz"});
        rows.push_back({sc + 2, "SC Band " + n + " Gain", Kind::Lin, -36, 36, 0, "dB", true, "%2.1f"});
        rows.push_back({sc + 3, "SC Band " + n + " BW", Kind::Log, 2.5, 64, 37.5, ""});
        // Visible flags are the only rows the host may not automate.
        rows.push_back({sc + 4, "SC Band " + n + " Visible", Kind::Bool, 0, 1, 0, "", false});
        rows.push_back({out, "Out EQ Band Enable " + n, Kind::Bool, 0, 1, 0, ""});
        rows.push_back({out + 1, "Out Band " + n + " Hz", Kind::EQHz, 8.5, 22000, 20, "Hz"});
        rows.push_back({out + 2, "Out Band " + n + " Gain", Kind::Lin, -24, 24, 0, "dB", true, "%2.1f"});
        rows.push_back({out + 3, "Out Band " + n + " BW", Kind::Log, 2.5, 64, 40, ""});
        rows.push_back({out + 4, "Out Band " + n + " Visible", Kind::Bool, 0, 1, 0, "", false});
    }
    return rows;
}

// Tests run in a fixed order and the first match wins, so a type deriving from several listed
// classes takes the earliest; an IntegerParameter that is also an EnumParameter is not Int. An
// unknown type records a failure but returns Lin so the loop can go on.
Kind kindOf(const norix::Parameter& p)
{
    if (dynamic_cast<const EQFrequencyParameter*>(&p))
        return Kind::EQHz;
    if (dynamic_cast<const norix::GainParameter*>(&p))
        return Kind::Gain;
    if (dynamic_cast<const norix::LogFloatParameter*>(&p))
        return Kind::Log;
    if (dynamic_cast<const norix::LinearFloatParameter*>(&p))
        return Kind::Lin;
    if (dynamic_cast<const norix::BoolParameter*>(&p))
        return Kind::Bool;
    if (dynamic_cast<const norix::IntegerParameter*>(&p) && !dynamic_cast<const norix::EnumParameter*>(&p))
        return Kind::Int;
    ADD_FAILURE() << "unexpected kind of " << p.displayName();
    return Kind::Lin;
}

// Owns a freshly built list, so each test sees every parameter at its default and the list is
// freed when the test ends.
struct ParameterList {
    std::vector<std::unique_ptr<norix::Parameter>> owned = buildParameterList();
};

} // namespace

TEST(ParameterList, MatchesThePublishedTable)
{
    ParameterList list;
    auto rows = expectedRows();
    // Both sizes are asserted before the loop so that indexing owned by row.index stays in bounds.
    ASSERT_EQ(list.owned.size(), 132u);
    ASSERT_EQ(rows.size(), 132u);
    for (const Row& row : rows) {
        SCOPED_TRACE("parameter " + std::to_string(row.index));
        // Looks up by the row's own index rather than its position, because the band rows are
        // appended after the fixed rows although their indices lie between them.
        const norix::Parameter& p = *list.owned[row.index];
        EXPECT_EQ(p.indexInClient(), row.index);
        EXPECT_EQ(p.displayName(), row.name);
        EXPECT_EQ(p.unitLabel(), row.unit);
        EXPECT_EQ(p.isHostAutomatable(), row.automatable);
        // An assertion, not an expectation, because the branches below cast according to the kind.
        ASSERT_EQ(kindOf(p), row.kind);
        EXPECT_EQ(p.currentNormalized(), p.defaultNormalized());
        // For Bool rows the table stores 0 or 1, so any nonzero def means true.
        if (auto* b = dynamic_cast<const norix::BoolParameter*>(&p)) {
            EXPECT_EQ(b->defaultValue(), row.def != 0);
            EXPECT_EQ(b->value(), row.def != 0);
        } else if (auto* i = dynamic_cast<const norix::IntegerParameter*>(&p)) {
            EXPECT_EQ(i->minimum(), row.min);
            EXPECT_EQ(i->maximum(), row.max);
            EXPECT_EQ(i->defaultValue(), row.def);
            EXPECT_EQ(i->value(), row.def);
        } else {
            // The reference cast throws std::bad_cast for any other type, which fails the test.
            auto& f = dynamic_cast<const norix::FloatParameter&>(p);
            EXPECT_EQ(f.minimum(), row.min);
            EXPECT_EQ(f.maximum(), row.max);
            EXPECT_EQ(f.defaultValue(), row.def);
            EXPECT_EQ(f.value(), row.def);
            // EQHz text depends on the value's magnitude (see DecimalsFollowTheMagnitude), so it
            // has no fixed format to compare.
            if (row.kind != Kind::EQHz) {
                EXPECT_STREQ(f.format(), row.format);
            }
            if (row.kind == Kind::Gain) {
                EXPECT_EQ(dynamic_cast<const norix::GainParameter&>(f).shape(), 3.0);
            }
        }
    }
}

// Enables are the first of each band's five indices, so their names must step by five.
TEST(ParameterList, BandEnablesSitEveryFifthIndex)
{
    ParameterList list;
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(list.owned[param::sidechainBand(k, param::BandEnable)]->displayName(),
                  "SC EQ Band Enable " + std::to_string(k + 1));
        EXPECT_EQ(list.owned[param::outputBand(k, param::BandEnable)]->displayName(),
                  "Out EQ Band Enable " + std::to_string(k + 1));
    }
    // 22 + 5 * 9 = 67 and 74 + 5 * 9 = 119, the first index of each tenth band.
    EXPECT_EQ(param::sidechainBand(9, param::BandEnable), 67);
    EXPECT_EQ(param::outputBand(9, param::BandEnable), 119);
}

TEST(EQFrequencyParameter, DecimalsFollowTheMagnitude)
{
    EQFrequencyParameter hz("Band Hz", 23, 20, 8.5, 22000);
    struct Case {
        double value;
        const char* text;
    };
    // Below 10 the text has two decimals, from 10 one, from 100 none, with rounding: 99.94 gives
    // "99.9", 999.4 gives "999" and 12345.6 gives "12346".
    const Case cases[] = {
        {8.5, "8.50"},    {9.99, "9.99"},   {10, "10.0"},   {20, "20.0"},    {99.94, "99.9"},
        {100, "100"},     {440, "440"},     {999.4, "999"}, {1000, "1000"}, {12345.6, "12346"},
        {22000, "22000"},
    };
    char text[32];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Sets the value through its normalized form, then expects the current text and the text
        // of that normalized value to match.
        hz.applyHostNormalizedValue(hz.valueToNormalized(c.value));
        hz.formatCurrent(text, sizeof text);
        EXPECT_STREQ(text, c.text);
        hz.formatNormalized(hz.valueToNormalized(c.value), text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// Formatting other values through formatNormalized must leave what formatCurrent writes unchanged.
TEST(EQFrequencyParameter, TextDoesNotDependOnTheCallBefore)
{
    EQFrequencyParameter hz("Band Hz", 23, 20, 8.5, 22000);
    char first[32];
    char again[32];
    const double n1000 = hz.valueToNormalized(1000);
    hz.applyHostNormalizedValue(n1000);
    hz.formatCurrent(first, sizeof first);
    for (double before : {8.5, 440.0, 20.0}) {
        hz.formatNormalized(hz.valueToNormalized(before), again, sizeof again);
        // Overwrites the text formatNormalized just wrote, so only the current value's text is
        // compared.
        hz.formatCurrent(again, sizeof again);
        EXPECT_STREQ(again, first) << "after " << before;
    }
    EXPECT_STREQ(first, "1000");
}

TEST(EQFrequencyParameter, NormalizedTextIsLimitedToTheRange)
{
    EQFrequencyParameter hz("Band Hz", 23, 20, 8.5, 22000);
    char text[32];
    // Normalized values below 0, and NaN, are written as the minimum; values above 1 as the
    // maximum.
    hz.formatNormalized(-1.0, text, sizeof text);
    EXPECT_STREQ(text, "8.50");
    hz.formatNormalized(2.0, text, sizeof text);
    EXPECT_STREQ(text, "22000");
    hz.formatNormalized(NAN, text, sizeof text);
    EXPECT_STREQ(text, "8.50");
    // With a 3-byte buffer only two characters fit before the terminating null.
    hz.formatNormalized(0.5, text, 3); // cut to the buffer and terminated
    EXPECT_STREQ(text, "43");
}
