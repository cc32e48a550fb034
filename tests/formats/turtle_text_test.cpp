#include "formats/lv2/lv2_uris.h"
#include "formats/lv2/turtle_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace norix;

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

TEST(TurtleText, NumbersAreShortestSixDigitFormsAndAlwaysValidTurtle)
{
    struct Case {
        double in;
        const char* out;
    };
    const Case cases[] = {
        {0.5, "0.5"},
        {1.0, "1"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.123456789, "0.123457"},
        {1.2345678e-05, "1.23457e-05"}, // a 9-character cut would leave "1.23457e-"
        {static_cast<double>(0.1f), "0.1"},
        {123456789.0, "1.23457e+08"},
        {0.0001, "0.0001"},
        {1e6, "1e+06"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "1"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(turtleNumber(c.in), c.out) << c.in;
}

TEST(TurtleText, PluginClassByCategory)
{
    EXPECT_EQ(lv2PluginClassText(0), ", lv2:AnalyserPlugin");
    EXPECT_EQ(lv2PluginClassText(3), ", lv2:DynamicsPlugin");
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
    EXPECT_EQ(lv2PluginUri(home, code, 1, 1), home + "40733531#mono");
    EXPECT_EQ(lv2PluginUri(home, code, 2, 2), home + "40733531#stereo");
    EXPECT_EQ(lv2PluginUri(home, code, 1, 2), home + "40733531#in1out2");
    EXPECT_EQ(lv2UiUri(home, code), home + "40733531#ui");
    EXPECT_EQ(lv2PluginUri("", PluginCodeBytes{0x0A, '\xFF', 0x00, 0x7E}, 1, 1), " AFF 07E#mono");
    EXPECT_EQ(lv2PluginUri(std::string(300, 'h'), code, 2, 2).size(), 255u);
}
