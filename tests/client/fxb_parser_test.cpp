/*
 * Tests parseFXB by building FXB banks byte by byte with BankWriter and parsing them for a
 * TestClient with 132 parameters. The cases cover the layout sizes, how maxCount limits the number
 * of programs, and names and values when a program has more or fewer parameters than the client.
 * They also cover skipping by a positive byte size and which error message each kind of malformed
 * bank gives. Every truncation of a good bank must give the end-of-input message.
 */
#include "client/fxb_parser.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

using namespace norix;
using testclient::TestClient;
using testclient::TestClientSetup;

namespace {

// Writes banks in the FXB layout for the tests.
struct BankWriter {
    std::vector<uint8_t> bytes;

    // Byte by byte: GCC 12 warns falsely about vector::insert into a fresh vector.
    void byte(uint8_t value) { bytes.push_back(value); }
    // Always writes exactly four characters, so text must have at least four.
    void code(const char* text)
    {
        for (int i = 0; i < 4; ++i)
            byte(static_cast<uint8_t>(text[i]));
    }
    // Most significant byte first: 2 is written as 00 00 00 02.
    void int32BE(int32_t value)
    {
        uint32_t u = static_cast<uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(u >> shift));
    }
    // The float's bit pattern is written big-endian, the same way as an integer.
    void floatBE(float value) { int32BE(std::bit_cast<int32_t>(value)); }

    // Seven 4-byte fields plus 128 zero bytes give 28 + 128 = 156 bytes. The byte-size field is 0.
    void header(int32_t numPrograms, const char* fxID = "Tst1")
    {
        code("CcnK");
        int32BE(0);
        code("FxBk");
        int32BE(2);
        code(fxID);
        int32BE(1);
        int32BE(numPrograms);
        for (int i = 0; i < 128; ++i)
            byte(0);
    }
    // 28 bytes of fields, a 28-byte name, then 4 bytes per value: with 132 values that is 56 + 528
    // = 584 bytes.
    void program(const std::string& name, int32_t numParams, float value = 0.5f, const char* fxID = "Tst1",
                 int32_t version = 1, const char* magic = "FxCk")
    {
        code("CcnK");
        int32BE(0);
        code(magic);
        int32BE(version);
        code(fxID);
        int32BE(1);
        int32BE(numParams);
        // Longer names are cut to 28 bytes and shorter ones are padded with NUL.
        std::string padded = name.substr(0, 28);
        padded.resize(28, '\0');
        for (char c : padded)
            byte(static_cast<uint8_t>(c));
        for (int32_t k = 0; k < numParams; ++k)
            floatBE(value);
    }
};

std::unique_ptr<TestClient> makeBigClient()
{
    TestClientSetup setup;
    // Together with the setup's other parameters this makes 132, the count each bankOf program
    // writes.
    setup.floatParameterCount = 129; // 132 parameters
    return makeClient<TestClient>(setup);
}

BankWriter bankOf(int32_t programs)
{
    BankWriter bank;
    bank.header(programs);
    for (int32_t p = 0; p < programs; ++p)
        bank.program(p == 0 ? "Default" : "Program " + std::to_string(p), 132);
    return bank;
}

// Returns the ParseError message, or an empty string if parsing succeeds.
std::string parseError(const Client& client, const std::vector<uint8_t>& bytes, int32_t maxCount)
{
    try {
        parseFXB(client, bytes, maxCount);
    } catch (const ParseError& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(FxbParser, LayoutSizes)
{
    BankWriter bank;
    bank.header(18);
    EXPECT_EQ(bank.bytes.size(), 156u);
    bank.program("x", 132);
    EXPECT_EQ(bank.bytes.size(), 156u + 584u);
    // 156 + 18 × 584 = 10668.
    EXPECT_EQ(bankOf(18).bytes.size(), 10668u);
}

TEST(FxbParser, ProgramCountAndMaxCount)
{
    auto client = makeBigClient();
    std::vector<uint8_t> bytes = bankOf(18).bytes;
    struct Row {
        int32_t maxCount;
        size_t presets;
    };
    // maxCount keeps the first 13 or 2 programs. -1, or a count above the 18 in the bank, keeps
    // all of them.
    for (Row row : {Row{13, 13}, Row{-1, 18}, Row{20, 18}, Row{2, 2}}) {
        SCOPED_TRACE(row.maxCount);
        auto presets = parseFXB(*client, bytes, row.maxCount);
        ASSERT_EQ(presets.size(), row.presets);
        EXPECT_EQ(presets[0]->name(), "Default");
        EXPECT_EQ(presets.back()->name(), "Program " + std::to_string(row.presets - 1));
        EXPECT_EQ(presets.back()->values().size(), 132u);
    }
    // A maxCount of 0 or below -1, or a bank with no programs, is an error.
    EXPECT_EQ(parseError(*client, bytes, 0), fxbErrorMessage);
    EXPECT_EQ(parseError(*client, bytes, -2), fxbErrorMessage);
    EXPECT_EQ(parseError(*client, bankOf(0).bytes, -1), fxbErrorMessage);
}

TEST(FxbParser, NamesAndValues)
{
    auto client = makeBigClient();
    BankWriter bank;
    bank.header(4);
    bank.program("Densify", 132, 1.5f);
    // Two values short: parameters 130 and 131 take the default preset's values.
    bank.program(std::string(28, 'N'), 130, 0.75f);
    // Eight values too many: they must be skipped so the next program is read from its own start.
    bank.program("Long", 140, 0.125f);
    // No values at all: every parameter keeps its default.
    bank.program("Last", 0);
    auto presets = parseFXB(*client, bank.bytes, -1);
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(presets[0]->name(), "Densify");
    EXPECT_EQ(presets[0]->values()[131], 1.5f) << "stored as read";
    EXPECT_EQ(presets[1]->name(), std::string(28, 'N'));
    EXPECT_EQ(presets[1]->values()[129], 0.75f);
    const auto defaults = makeDefaultPreset(*client);
    EXPECT_EQ(presets[1]->values()[130], defaults->values()[130]);
    EXPECT_EQ(presets[1]->values()[131], defaults->values()[131]);
    EXPECT_EQ(presets[2]->values()[131], 0.125f);
    EXPECT_EQ(presets[3]->name(), "Last") << "the eight extra values were skipped";
    EXPECT_EQ(presets[3]->values()[0], defaults->values()[0]);
}

TEST(FxbParser, PositiveByteSizeSkipsBytes)
{
    auto client = makeBigClient();
    BankWriter bank;
    bank.code("CcnK");
    for (uint8_t value : {3, 0, 0, 0, 0xAA, 0xBB, 0xCC}) // little-endian 3, then the 3 bytes it skips
        bank.byte(value);
    BankWriter rest;
    rest.header(1);
    rest.program("Skip", 132);
    // Skips the first 8 bytes of the header (chunk magic and byte size), so the bank magic comes
    // straight after the 3 skipped bytes.
    bank.bytes.insert(bank.bytes.end(), rest.bytes.begin() + 8, rest.bytes.end());
    auto presets = parseFXB(*client, bank.bytes, -1);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0]->name(), "Skip");
}

TEST(FxbParser, MalformedBanks)
{
    auto client = makeBigClient();
    struct Row {
        const char* label;
        std::function<void(BankWriter&)> write;
        const char* message;
    };
    // The header writes its byte size big-endian, while the parser reads it little-endian, as in
    // the test above. So byte 7 set to 0x7F is a skip far past the end. Byte 156 + 27 is the low
    // byte of the program's numParams, which asks for 127 values with none left.
    const Row rows[] = {
        {"fxID differs from the plug-in code", [](BankWriter& b) { b.header(1, "Oth1"), b.program("x", 132, 0.5f, "Oth1"); }, fxbErrorMessage},
        {"program fxID differs", [](BankWriter& b) { b.header(1), b.program("x", 132, 0.5f, "Oth1"); }, fxbErrorMessage},
        {"program version 2", [](BankWriter& b) { b.header(1), b.program("x", 132, 0.5f, "Tst1", 2); }, fxbErrorMessage},
        {"opaque chunk program", [](BankWriter& b) { b.header(1), b.program("x", 132, 0.5f, "Tst1", 1, "FPCh"); }, fxbErrorMessage},
        {"negative numParams", [](BankWriter& b) { b.header(1), b.program("x", -1); }, fxbErrorMessage},
        {"bank magic", [](BankWriter& b) { b.header(1), b.program("x", 132), b.bytes[8] = 'f'; }, fxbErrorMessage},
        {"chunk magic", [](BankWriter& b) { b.header(1), b.program("x", 132), b.bytes[0] = 'c'; }, fxbErrorMessage},
        {"fewer programs than announced", [](BankWriter& b) { b.header(2), b.program("x", 132); }, endOfInputMessage},
        {"huge numParams", [](BankWriter& b) { b.header(1), b.program("x", 0), b.bytes[156 + 27] = 0x7F; }, endOfInputMessage},
        {"huge byte size", [](BankWriter& b) { b.header(1), b.bytes[7] = 0x7F; }, endOfInputMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        BankWriter bank;
        row.write(bank);
        EXPECT_EQ(parseError(*client, bank.bytes, -1), row.message);
    }
    std::vector<uint8_t> good = bankOf(2).bytes;
    // Every prefix, from empty up to one byte short, must fail with end of input and never read
    // out of bounds.
    for (size_t length = 0; length < good.size(); ++length) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(parseError(*client, cut, -1), endOfInputMessage) << "length " << length;
    }
}
