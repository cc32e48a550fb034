/*
 * Checks the embedded factory bank byte by byte as an FXB file. It must be a bank header followed
 * by 18 fixed-size programs, each with a header, a NUL-padded name and 132 four-byte values. The
 * bank is then parsed through a client, and only the first 13 programs may become presets.
 */
#include "client/fxb_parser.h"
#include "engine/factory_bank.h"
#include "engine/zarn_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace zarn;

namespace {

// Assembles the word most significant byte first, matching FXB's big-endian fields whatever the
// host's byte order.
uint32_t readUint32BE(size_t offset)
{
    const unsigned char* p = kFactoryBank + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

std::string readBytes(size_t offset, size_t count)
{
    return std::string(reinterpret_cast<const char*>(kFactoryBank + offset), count);
}

const std::string kPluginCodeBytes("\x40\x73\x35\x31", 4);

} // namespace

TEST(FactoryBank, HeaderOfTheBank)
{
    // 10668 bytes = a 156-byte bank header + 18 programs x 584 bytes.
    static_assert(sizeof kFactoryBank == 10668);
    EXPECT_EQ(readBytes(0, 4), "CcnK");
    EXPECT_EQ(readUint32BE(4), 0u);
    EXPECT_EQ(readBytes(8, 4), "FxBk");
    EXPECT_EQ(readUint32BE(12), 1u);
    EXPECT_EQ(readBytes(16, 4), kPluginCodeBytes);
    EXPECT_EQ(readUint32BE(20), 1u);
    EXPECT_EQ(readUint32BE(24), 18u);
    // The 128 bytes that follow the program count must all be zero.
    EXPECT_EQ(readBytes(28, 128), std::string(128, '\0'));
}

TEST(FactoryBank, HeadersAndNamesOfEveryProgram)
{
    // Only 13 names are listed; the other five entries are null, so those programs are checked for
    // padding and values only.
    const char* names[18] = {"Default",    "Over The Top", "Master Smooth", "Master Rock",     "Master Hard",
                             "Master EDM", "Vocal Slow",   "Vocal Fast",    "HF Density",      "LF Density",
                             "Linear EQ",  "Low End Control", "Densify"};
    for (size_t k = 0; k < 18; ++k) {
        SCOPED_TRACE("program " + std::to_string(k));
        // Each program is 56 bytes of header and name plus 132 x 4 value bytes = 584.
        size_t at = 156 + 584 * k;
        EXPECT_EQ(readBytes(at, 4), "CcnK");
        EXPECT_EQ(readUint32BE(at + 4), 0u);
        EXPECT_EQ(readBytes(at + 8, 4), "FxCk");
        EXPECT_EQ(readUint32BE(at + 12), 1u);
        EXPECT_EQ(readBytes(at + 16, 4), kPluginCodeBytes);
        EXPECT_EQ(readUint32BE(at + 20), 1u);
        EXPECT_EQ(readUint32BE(at + 24), 132u);
        std::string field = readBytes(at + 28, 28);
        std::string name = field.substr(0, field.find('\0'));
        EXPECT_FALSE(name.empty());
        // Every byte after the first NUL in the 28-byte name field must also be NUL.
        EXPECT_EQ(field.find_first_not_of('\0', name.size()), std::string::npos) << "name is NUL-padded";
        if (names[k]) {
            EXPECT_EQ(name, names[k]);
        }
        for (size_t i = 0; i < 132; ++i) {
            uint32_t bits = readUint32BE(at + 56 + 4 * i);
            float value;
            // The big-endian word is copied into a float bit for bit, and the value must lie from
            // 0 to 1.
            std::memcpy(&value, &bits, sizeof value);
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "value " << i << " = " << value;
        }
    }
}

TEST(FactoryBank, SpareProgramsParseButAreNeverPresets)
{
    auto client = norix::makeClient<ZarnClient>();
    // All 18 programs parse, yet the client's bank lists 13 presets with matching names and
    // refuses to select index 13.
    auto all = norix::parseFXB(*client, {kFactoryBank, kFactoryBankSize}, -1);
    ASSERT_EQ(all.size(), 18u);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(all[i]->name(), client->presetBank().preset(i).name());
    EXPECT_EQ(client->presetBank().presetCount(), 13);
    EXPECT_FALSE(client->presetBank().selectPreset(13));
}
