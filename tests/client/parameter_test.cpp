/*
 * Table-driven and scenario tests for the parameter kinds. Each table row builds a fresh parameter
 * and feeds it a host normalised value. It then checks the stored value's text and normalised
 * form, and checks that parsing text only reports a normalised value without storing it. Further
 * tests cover how host values outside the range are limited, text buffer edges, listener order
 * after attach and detach, and an edit gesture on the test client, where the host hears each step
 * before the parameter's listeners.
 */
#include "client/parameter_kinds.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace norix;

namespace {

// The gain parameter's minimum is -infinity, so the comparisons below need an exact infinity.
constexpr double inf = std::numeric_limits<double>::infinity();
// Three choices spread over normalised 0, 0.5 and 1, so index 1 ("Mid") sits at 0.5.
const std::string_view enumTexts[] = {"Low", "Mid", "High"};

// Formats into a 64-byte stack buffer and copies it out, relying on formatCurrent to terminate the
// text within the given size.
std::string formatted(const Parameter& parameter)
{
    char buffer[64];
    parameter.formatCurrent(buffer, sizeof buffer);
    return buffer;
}

std::string formattedNormalized(const Parameter& parameter, double normalized)
{
    char buffer[64];
    parameter.formatNormalized(normalized, buffer, sizeof buffer);
    return buffer;
}

// One row per behaviour; make is a factory, so each row starts from a parameter at its constructor
// default, untouched by earlier rows.
struct KindCase {
    const char* label;
    std::function<std::unique_ptr<Parameter>()> make;
    double stored;        // normalised value applied from the host
    const char* text;     // formatCurrent afterwards
    double normalized;    // currentNormalized afterwards
    const char* parse;    // text to parse
    double parsed;        // its normalised value, NaN when the parse must fail
};

// Marks a row whose parse must fail; the test checks it with std::isnan because NaN never compares
// equal.
const double failed = std::numeric_limits<double>::quiet_NaN();

std::unique_ptr<Parameter> makeBool() { return std::make_unique<BoolParameter>("On", 0, false); }
// Range 0..5 has five steps, so host x stores round(5·x): 0.5 gives 2.5, rounded away from zero to
// 3, read back as 3/5 = 0.6.
std::unique_ptr<Parameter> makeInt() { return std::make_unique<IntegerParameter>("Int", "", 0, 0, 0, 5); }
// On -5..5 the value is -5 + 10·x: 0.45 gives -0.5, rounded away to -1, read back as (-1+5)/10 =
// 0.4; parsing -6 is limited to -5, that is 0.0.
std::unique_ptr<Parameter> makeSignedInt() { return std::make_unique<IntegerParameter>("Int", "", 0, 0, -5, 5); }
std::unique_ptr<Parameter> makeEnum() { return std::make_unique<EnumParameter>("Enum", 0, enumTexts, 0); }
// Linear -50..0 dB: 0.5 maps to -25, shown with two decimals, and -12.5 parses to (-12.5+50)/50 =
// 0.75.
std::unique_ptr<Parameter> makeLinear() { return std::make_unique<LinearFloatParameter>("Lin", "dB", 0, 0.0, -50.0, 0.0); }
// Log 20..20000 Hz: normalised 0.5 is the geometric mean, sqrt(20·20000) ≈ 632.46.
std::unique_ptr<Parameter> makeLog() { return std::make_unique<LogFloatParameter>("Log", "Hz", 0, 20.0, 20.0, 20000.0); }
// Maximum 6 dB with shape 2: normalised 1 is 6 dB and 0 is -inf; 0 dB lies 6 below the maximum and
// is expected at exp(-6/2 · dbToNeper).
std::unique_ptr<Parameter> makeGain() { return std::make_unique<GainParameter>("Gain", 0, 2.0, 0.0, 6.0); }
// Exponent 2 on 0..100: normalised 0.5 gives 100·0.5² = 25, and parsing 25 goes back to 0.5.
std::unique_ptr<Parameter> makePow() { return std::make_unique<PowFloatParameter>("Pow", "", 0, 0.0, 0.0, 100.0, 2.0); }

// Bool and enum texts must match whole and case-sensitively. The integer parse skips leading
// spaces and ignores trailing text, so " 2 dB" is 2/5 = 0.4. NaN, infinities and numerals too
// large for the type are refused, while finite numbers beyond the range are limited.
const KindCase kindCases[] = {
    {"bool at exactly one half is on", makeBool, 0.5, "yes", 1.0, "yes", 1.0},
    {"bool below one half is off", makeBool, 0.49, "no", 0.0, "no", 0.0},
    {"bool parse is case-sensitive", makeBool, 1.0, "yes", 1.0, "Yes", failed},
    {"int 2.5 rounds away from zero", makeInt, 0.5, "3", 0.6, "7", 1.0},
    {"int 0.45 rounds to zero", makeInt, 0.09, "0", 0.0, "x", failed},
    {"int parse takes leading number", makeInt, 1.0, "5", 1.0, " 2 dB", 0.4},
    {"int parse rejects overflow", makeInt, 0.0, "0", 0.0, "99999999999", failed},
    {"int -0.5 rounds away from zero", makeSignedInt, 0.45, "-1", 0.4, "-6", 0.0},
    {"enum text by index", makeEnum, 0.5, "Mid", 0.5, "High", 1.0},
    {"enum parse needs whole text", makeEnum, 1.0, "High", 1.0, "Hig", failed},
    {"linear", makeLinear, 0.5, "-25.00", 0.5, "-12.5", 0.75},
    {"linear parse rejects nan", makeLinear, 0.0, "-50.00", 0.0, "nan", failed},
    {"linear parse rejects infinity", makeLinear, 0.0, "-50.00", 0.0, "-inf", failed},
    {"linear parse rejects overflow", makeLinear, 0.0, "-50.00", 0.0, "1e999", failed},
    {"linear parse limits", makeLinear, 0.0, "-50.00", 0.0, "-80", 0.0},
    {"log midpoint is the geometric mean", makeLog, 0.5, "632.46", 0.5, "632.456", 0.5},
    {"log host value above 1 is limited", makeLog, 1.5, "20000.00", 1.0, "1e9", 1.0},
    {"log parse of a negative number", makeLog, 0.0, "20.00", 0.0, "-5", 0.0},
    {"gain 1 is the maximum", makeGain, 1.0, "6.0", 1.0, "6", 1.0},
    {"gain 0 is minus infinity", makeGain, 0.0, "-inf", 0.0, "0", std::exp(-3 * GainParameter::dbToNeper)},
    {"gain parse rejects -inf", makeGain, 0.0, "-inf", 0.0, "-inf", failed},
    {"pow", makePow, 0.5, "25.00", 0.5, "25", 0.5},
};

} // namespace

TEST(ParameterKinds, NormaliseFormatAndParse)
{
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(c.label);
        auto parameter = c.make();
        // The host value is stored first so that the later parse can be shown not to overwrite it.
        parameter->applyHostNormalizedValue(c.stored);
        EXPECT_EQ(formatted(*parameter), c.text);
        EXPECT_NEAR(parameter->currentNormalized(), c.normalized, 1e-9);
        // Formatting the raw host value must give the stored value's text, including for inputs
        // outside 0..1 such as the log row's 1.5.
        EXPECT_EQ(formattedNormalized(*parameter, c.stored), c.text);
        double parsed = 0.0;
        // parsed starts at 0.0, so the NaN check below shows that a failed parse writes NaN
        // instead of leaving the output alone.
        bool ok = parameter->parseToNormalized(c.parse, parsed);
        if (std::isnan(c.parsed)) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(std::isnan(parsed));
        } else {
            EXPECT_TRUE(ok);
            EXPECT_NEAR(parsed, c.parsed, 1e-6);
        }
        EXPECT_EQ(formatted(*parameter), c.text) << "parsing must not store";
    }
}

TEST(ParameterKinds, ValueMappings)
{
    LogFloatParameter log("Log", "Hz", 0, 20.0, 20.0, 20000.0);
    // Inverse of the midpoint row: 632.456 is sqrt(400000) to three decimals, so it lands within
    // 1e-6 of 0.5.
    EXPECT_NEAR(log.valueToNormalized(632.456), 0.5, 1e-6);

    GainParameter gain("Gain", 0, 2.0, 0.0, 6.0);
    EXPECT_DOUBLE_EQ(gain.normalizedToValue(1.0), 6.0);
    // The gain range runs down to -inf: normalised 0 and -inf map to each other exactly, and
    // minimum() reports it.
    EXPECT_EQ(gain.normalizedToValue(0.0), -inf);
    EXPECT_EQ(gain.valueToNormalized(-inf), 0.0);
    EXPECT_EQ(gain.minimum(), -inf);
    EXPECT_EQ(gain.unitLabel(), "dB");
    // ln(10)/20, the nepers in one decibel of amplitude.
    EXPECT_DOUBLE_EQ(GainParameter::dbToNeper, 0.11512925464970228);

    // Default 9 lies above the range 0..5 and is limited to 5, whose normalised form is 5/5 = 1.0.
    IntegerParameter clamped("Int", "", 0, 9, 0, 5);
    EXPECT_EQ(clamped.value(), 5) << "the default is limited to the range";
    EXPECT_DOUBLE_EQ(clamped.defaultNormalized(), 1.0);

    // Default 25 on 0..100 with exponent 2 is normalised sqrt(0.25) = 0.5.
    PowFloatParameter pow("Pow", "", 0, 25.0, 0.0, 100.0, 2.0);
    EXPECT_DOUBLE_EQ(pow.normalizedToValue(0.5), 25.0);
    EXPECT_DOUBLE_EQ(pow.defaultNormalized(), 0.5);

    EXPECT_TRUE(BoolParameter("b", 0, true).isSteppedValue());
    EXPECT_FALSE(pow.isSteppedValue());
}

// What storing a host's value would leave, without storing it: a host control between two steps
// compares equal to the step it stores.
TEST(ParameterKinds, StoredNormalizedForMatchesWhatStoringLeaves)
{
    // One parameter each of bool, integer 0..5 with five steps, linear 0..1 and gain.
    BoolParameter flag("Flag", 0, false);
    IntegerParameter steps("Steps", "", 1, 2, 0, 5);
    LinearFloatParameter level("Lin", "", 2, 0.25, 0.0, 1.0);
    GainParameter gain("Gain", 3, 2.0, 0.0, 6.0);
    Parameter* const kinds[] = {&flag, &steps, &level, &gain};
    for (Parameter* parameter : kinds) {
        // 0.21, 0.3 and 0.49 lie between integer steps, and -2.0 and 3.0 lie outside 0..1; storing
        // must still succeed and match the prediction exactly.
        for (double host : {0.0, 0.21, 0.3, 0.49, 0.5, 0.777, 1.0, -2.0, 3.0}) {
            const double predicted = parameter->storedNormalizedFor(host);
            ASSERT_TRUE(parameter->applyHostNormalizedValue(host));
            EXPECT_NEAR(predicted, parameter->currentNormalized(), 1e-12) << parameter->displayName() << " at " << host;
        }
    }
    // 0.21·5 = 1.05 rounds to step 1, normalised 0.2.
    EXPECT_DOUBLE_EQ(steps.storedNormalizedFor(0.21), 0.2);
    EXPECT_DOUBLE_EQ(steps.storedNormalizedFor(0.3), 0.4); // half a step rounds away from zero
    // The bool switches on only from 0.5 upward, so 0.49 stays off.
    EXPECT_DOUBLE_EQ(flag.storedNormalizedFor(0.49), 0.0);
}

TEST(ParameterKinds, HostValuesOutsideTheRangeAreLimitedOrIgnored)
{
    LinearFloatParameter level("Lin", "", 0, 0.25, 0.0, 1.0);
    int notified = 0;
    // Counts value notifications only; the gesture callbacks do nothing.
    struct Counter : IParameterListener {
        int& count;
        explicit Counter(int& c) : count(c) {}
        void parameterValueChanged(Parameter&) override { ++count; }
        void parameterEditBegan(Parameter&) override {}
        void parameterEditEnded(Parameter&) override {}
    } counter(notified);
    level.attachListener(counter);
    // Non-finite host values return false and neither store nor notify, unlike the finite values
    // out of range below, which are limited and reported.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        EXPECT_FALSE(level.applyHostNormalizedValue(bad)) << bad << " is refused, not taken silently";
        EXPECT_EQ(level.value(), 0.25);
    }
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(level.applyHostNormalizedValue(-3.0));
    EXPECT_EQ(level.value(), 0.0);
    EXPECT_TRUE(level.applyHostNormalizedValue(7.0));
    EXPECT_EQ(level.value(), 1.0);
    // One notification per accepted value: -3 stored 0 and 7 stored 1.
    EXPECT_EQ(notified, 2);
    // Detached before the stack-allocated counter goes out of scope.
    level.detachListener(counter);
}

TEST(ParameterKinds, TextLimits)
{
    LinearFloatParameter level("Lin", "", 0, 0.0, 0.0, 100.0);
    // A '5' and 62 spaces make 63 characters, the longest text the parse accepts; one more space
    // makes it fail though the number is unchanged.
    std::string text63 = "5" + std::string(62, ' ');
    double normalized = 0.0;
    EXPECT_TRUE(level.parseToNormalized(text63, normalized));
    EXPECT_DOUBLE_EQ(normalized, 0.05);
    EXPECT_FALSE(level.parseToNormalized(text63 + " ", normalized));

    // A one-byte buffer holds only the terminator, so the text is dropped entirely.
    char one[1] = {'x'};
    level.formatCurrent(one, 1);
    EXPECT_EQ(one[0], '\0');

    EnumParameter choice("Enum", 0, enumTexts, 2);
    char untouched[2] = {'x', 'y'};
    // With size 0 nothing may be written, not even a terminator.
    choice.formatCurrent(untouched, 0);
    EXPECT_EQ(untouched[0], 'x');
    char cut[3];
    // Three bytes take two characters plus the terminator, so "High" is cut to "Hi".
    choice.formatCurrent(cut, sizeof cut);
    EXPECT_STREQ(cut, "Hi");

    // No choices at all and a default index of 3: formatting gives empty text and no text parses.
    EnumParameter empty("Enum", 0, {}, 3);
    empty.formatCurrent(cut, sizeof cut);
    EXPECT_STREQ(cut, "");
    EXPECT_FALSE(empty.parseToNormalized("", normalized));

    // A printf format replaces the two decimals seen earlier; 0.5 on 0..100 shows as "50.0".
    level.setFormat("%2.1f");
    level.applyHostNormalizedValue(0.5);
    EXPECT_EQ(formatted(level), "50.0");
}

namespace {

// Appends "<name> changed/began/ended" to a shared log so that several listeners, and the
// recording host, can be ordered against each other; the log must outlive the listener.
struct LoggingListener : IParameterListener {
    LoggingListener(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void parameterValueChanged(Parameter&) override { log.push_back(name + " changed"); }
    void parameterEditBegan(Parameter&) override { log.push_back(name + " began"); }
    void parameterEditEnded(Parameter&) override { log.push_back(name + " ended"); }
    std::string name;
    std::vector<std::string>& log;
};

} // namespace

TEST(ParameterListeners, NotifyInAttachOrderAndDetachMovesTheLast)
{
    std::vector<std::string> log;
    LoggingListener a("a", log), b("b", log), c("c", log), absent("x", log);
    BoolParameter power("Power", 0, false);
    power.attachListener(a);
    power.attachListener(b);
    power.attachListener(c);
    power.applyHostNormalizedValue(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a changed", "b changed", "c changed"}));

    log.clear();
    // Detaching a listener that was never attached changes nothing.
    power.detachListener(absent);
    // Removing b from [a, b, c] moves the last element, c, into b's slot, giving [a, c].
    power.detachListener(b);
    power.applyHostNormalizedValue(0.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a changed", "c changed"}));

    log.clear();
    // The list is now [a, c, a]; detaching a removes the first one and moves the trailing a into
    // slot 0, so the order stays a, c and the count is 2.
    power.attachListener(a);
    power.detachListener(a); // the first occurrence goes, the last element takes its place
    power.applyHostNormalizedValue(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a changed", "c changed"}));
    EXPECT_EQ(power.listenerCount(), 2u);
}

TEST(ParameterGestures, EditorEditReachesHostThenListeners)
{
    auto client = makeClient<testclient::TestClient>();
    testclient::RecordingHostCommand host;
    client->setHostCommand(&host);
    // The widget logs into host.calls, so the order of host and listener callbacks shows in one
    // list.
    LoggingListener widget("widget", host.calls);

    // In the test client, index 2 is the gain with a 6 dB maximum and index 1 is the integer Mode
    // on 0..5.
    auto& gain = dynamic_cast<GainParameter&>(client->parameter(2));
    auto& mode = dynamic_cast<IntegerParameter&>(client->parameter(1));
    gain.attachListener(widget);
    gain.openEditGesture();
    // 12 is above the 6 dB maximum, so 6 is stored and the host is told normalised 1.0.
    gain.setFromEditor(12.0);
    EXPECT_EQ(gain.value(), 6.0) << "a value above the maximum stores the maximum";
    gain.setNormalizedFromEditor(0.0);
    gain.closeEditGesture();
    // Each step reaches the host first, then the listener: begin, two automate and changed pairs,
    // then end.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 2", "widget began", "automate 2", "widget changed",
                                                    "automate 2", "widget changed", "end 2", "widget ended"}));
    EXPECT_EQ(host.automated, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(gain.value(), -inf);
    gain.detachListener(widget);

    host.calls.clear();
    host.automated.clear();
    mode.openEditGesture();
    // -4 is below Mode's minimum 0 and is limited; the client's integer read agrees with the
    // parameter.
    mode.setFromEditor(-4);
    mode.closeEditGesture();
    // No listener is attached to Mode, so only host calls appear.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 1", "automate 1", "end 1"}));
    EXPECT_EQ(mode.value(), 0);
    EXPECT_EQ(client->intParameterValue(1), 0);
}
