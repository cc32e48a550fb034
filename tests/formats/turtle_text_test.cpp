/*
 * Tests the text helpers behind the LV2 manifest: IRI filtering, literal escaping, float printing
 * as Turtle decimals, the category-to-class table and the plug-in and UI URI builder.
 */
#include "formats/lv2/lv2_uris.h"
#include "formats/lv2/turtle_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace norix;

// Spaces, control bytes, NUL and the listed punctuation are removed. Bytes from 0x7F upward pass
// through, so UTF-8 and DEL stay as they are.
TEST(TurtleText, IriDropsForbiddenBytesAndKeepsUtf8)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "<>"},
        {"Zarn.so", "<Zarn.so>"},
        {"My Zarn\t\x01.so", "<MyZarn.so>"},
        {"a\"b<c>d\\e^f`g{h|i}j", "<abcdefghij>"},
        {"caf\xC3\xA9\x7F.so", "<caf\xC3\xA9\x7F.so>"},
        {std::string("x\0y", 3), "<xy>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(turtleIri(c.in), c.out) << c.in;
}

// Quote, apostrophe, backslash, tab, newline, carriage return, backspace and form feed are
// escaped. Other control bytes and UTF-8 are written raw.
TEST(TurtleText, LiteralEscapesExactlyTheEightCharacters)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"Gain", "\"Gain\""},
        {"say \"hi\" it's a\\b", "\"say \\\"hi\\\" it\\'s a\\\\b\""},
        {"a\tb\nc\rd\be\ff", "\"a\\tb\\nc\\rd\\be\\ff\""},
        {"\x01\x1F\xC3\xA9", "\"\x01\x1F\xC3\xA9\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(turtleLiteral(c.in), c.out) << c.in;
}

// NaN maps to 0.0, +inf to 1.0 and -inf to 0.0, and the output is always in decimal form.
TEST(TurtleText, PortValuesAreShortestDecimalsThatReadBackAsTheSameFloat)
{
    struct Case {
        float in;
        const char* out;
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.5f, "0.5"},
        {1.0f, "1.0"}, // an integer literal here is skipped by some hosts
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {5.0f, "5.0"},
        {0.123456789f, "0.12345679"},
        {1.2345678e-05f, "0.000012345678"}, // never the exponent form, which reads as a double
        {0.1f, "0.1"},
        {123456789.0f, "123456792.0"}, // whole numbers print every digit
        {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
        {-std::numeric_limits<float>::max(), "-340282346638528859811704183484516925440.0"},
        {std::numeric_limits<float>::quiet_NaN(), "0.0"},
        {inf, "1.0"},
        {-inf, "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(turtleDecimal(c.in), c.out) << c.in;

    // Turtle's DECIMAL production, and the exact float back, over every step of a fine grid of
    // normalised values and a spread of magnitudes.
    auto isDecimal = [](const std::string& text) { // [+-]? [0-9]* '.' [0-9]+
        // Allows at most one leading sign character; anything else pushes at to the end so the
        // check fails. It then needs digits, a dot, at least one digit, and nothing after.
        size_t at = text.find_first_not_of("+-") <= 1 ? text.find_first_not_of("+-") : text.size();
        at = text.find_first_not_of("0123456789", at);
        return at < text.size() && text[at] == '.' && at + 1 < text.size() &&
               text.find_first_not_of("0123456789", at + 1) == std::string::npos;
    };
    auto check = [&](float value) {
        const std::string text = turtleDecimal(value);
        EXPECT_TRUE(isDecimal(text)) << text;
        // The text must read back to the identical float, not just a close one.
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    };
    for (int i = 0; i <= 4096; ++i)
        check(static_cast<float>(i) / 4096.0f * 0.999f + static_cast<float>(i % 7) * 1e-7f);
    // A geometric sweep from the smallest denormal up to just under 1e38, multiplying by 3.7 each
    // step.
    for (float value = std::numeric_limits<float>::denorm_min(); value < 1e38f; value *= 3.7f)
        check(value);
}

TEST(TurtleText, PluginClassByCategory)
{
    EXPECT_EQ(lv2PluginClassText(0), ", lv2:AnalyserPlugin");
    EXPECT_EQ(lv2PluginClassText(3), ", lv2:DynamicsPlugin");
    // Categories 10 through 13 all map to Instrument, and anything outside 0..13 gives no class
    // text.
    EXPECT_EQ(lv2PluginClassText(9), ", lv2:UtilityPlugin");
    EXPECT_EQ(lv2PluginClassText(10), ", lv2:InstrumentPlugin");
    EXPECT_EQ(lv2PluginClassText(13), ", lv2:InstrumentPlugin");
    EXPECT_EQ(lv2PluginClassText(14), "");
    EXPECT_EQ(lv2PluginClassText(-1), "");
}

TEST(Lv2Uris, ConfigurationSuffixesAndSpacePaddedCodeBytes)
{
    const PluginCodeBytes code{0x40, 0x73, 0x35, 0x31};
    const std::string home = "https://example.com/zarn/";
    // The URI is the home, then each code byte as two hex digits, then a fragment: mono for 1/1,
    // stereo for 2/2, otherwise in<N>out<M>.
    EXPECT_EQ(lv2PluginUri(home, code, 1, 1), home + "40733531#mono");
    EXPECT_EQ(lv2PluginUri(home, code, 2, 2), home + "40733531#stereo");
    EXPECT_EQ(lv2PluginUri(home, code, 1, 2), home + "40733531#in1out2");
    EXPECT_EQ(lv2UiUri(home, code), home + "40733531#ui");
    // A byte below 0x10 is padded with a space rather than a zero.
    EXPECT_EQ(lv2PluginUri("", PluginCodeBytes{0x0A, '\xFF', 0x00, 0x7E}, 1, 1), " AFF 07E#mono");
    // An overlong home is cut so the whole URI is 255 characters.
    EXPECT_EQ(lv2PluginUri(std::string(300, 'h'), code, 2, 2).size(), 255u);
}
