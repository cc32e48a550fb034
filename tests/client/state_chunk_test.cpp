/*
 * Tests the binary state chunk of a preset bank. Saving writes a 24-byte header holding the
 * current preset index at offset 16 and a value count at offset 20, then one little-endian float
 * per parameter. Loading must restore both the values and the index. A malformed chunk must throw
 * ParseError with a fixed message and leave every parameter and the index as they were. The
 * helpers write fields at fixed offsets to craft damaged or variant chunks, and the last test
 * checks that switching presets keeps each preset's own edits.
 */
#include "client/state_chunk.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace norix;
using testclient::TestClient;
using testclient::TestClientSetup;

namespace {

// 3 fixed parameters + 129 levels = 132 parameters, 13 presets.
std::unique_ptr<TestClient> makeBigClient()
{
    TestClientSetup setup;
    setup.floatParameterCount = 129;
    // 13 presets make the valid indices 0..12.
    setup.presetCount = 13;
    return makeClient<TestClient>(setup);
}

// Writes the least significant byte first; the cast to unsigned keeps the shifts well defined for
// negatives such as -1.
void putInt32LE(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

void putFloatLE(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    // Reinterprets the float's bits as an integer so the float field gets the same byte order.
    putInt32LE(bytes, offset, std::bit_cast<int32_t>(value));
}

// Normalised values in parameter order, compared whole to show that a load changed nothing.
std::vector<double> values(const Client& client)
{
    std::vector<double> out;
    for (int32_t i = 0; i < client.parameterCount(); ++i)
        out.push_back(client.parameter(i).currentNormalized());
    return out;
}

// Varied values for every parameter (steps for the bool and the integer).
void editEverything(Client& client, double seed)
{
    // fmod keeps each value in 0..1 and the 0.37 stride makes neighbours differ; the bool and the
    // integer snap to their steps.
    for (int32_t i = 0; i < client.parameterCount(); ++i)
        client.parameter(i).applyHostNormalizedValue(std::fmod(seed + 0.37 * i, 1.0));
}

// Empty text means the load succeeded; any exception other than ParseError propagates and fails
// the test.
std::string loadError(PresetBank& bank, const std::vector<uint8_t>& chunk)
{
    try {
        loadStateChunk(bank, chunk);
    } catch (const ParseError& error) {
        return error.what();
    }
    return "";
}

struct CountingListener : IParameterListener {
    int changes = 0;
    void parameterValueChanged(Parameter&) override { ++changes; }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}
};

} // namespace

TEST(StateChunk, SavesHeaderAndEveryValue)
{
    auto client = makeBigClient();
    ASSERT_EQ(client->parameterCount(), 132);
    editEverything(*client, 0.1);
    client->presetBank().setCurrentIndex(5);
    std::vector<uint8_t> chunk = saveStateChunk(client->presetBank());
    // 24 header bytes plus 4 per value: 24 + 132·4 = 552.
    ASSERT_EQ(chunk.size(), 552u);
    // Offset 16 holds the current index 5 and offset 20 the value count 132, both little-endian.
    const uint8_t header[] = {0x0B, 0x20, 0xBA, 0x92, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x00, 5, 0, 0, 0, 132, 0, 0, 0};
    EXPECT_EQ(std::memcmp(chunk.data(), header, sizeof header), 0);

    std::vector<double> saved = values(*client);
    editEverything(*client, 0.6);
    client->presetBank().setCurrentIndex(0);
    CountingListener listener;
    for (int32_t i = 0; i < client->parameterCount(); ++i)
        client->parameter(i).attachListener(listener);
    loadStateChunk(client->presetBank(), chunk);
    EXPECT_EQ(client->presetBank().currentIndex(), 5);
    // 132 values in the chunk give exactly one notification per parameter.
    EXPECT_EQ(listener.changes, 132) << "one notification per value";
    std::vector<double> restored = values(*client);
    // The tolerance allows for values stored as 32-bit floats.
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR(restored[i], saved[i], 1e-6) << "parameter " << i;
    for (int32_t i = 0; i < client->parameterCount(); ++i)
        client->parameter(i).detachListener(listener);
}

// Every failure leaves every parameter and the preset index as they were.
TEST(StateChunk, MalformedChunksChangeNothing)
{
    // The chunk is saved from one state and the live state is then changed, so a partial load
    // would show as a difference from before.
    auto client = makeBigClient();
    editEverything(*client, 0.2);
    client->presetBank().setCurrentIndex(7);
    std::vector<uint8_t> good = saveStateChunk(client->presetBank());
    editEverything(*client, 0.8);
    client->presetBank().setCurrentIndex(3);
    const std::vector<double> before = values(*client);

    struct Row {
        const char* label;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    const Row rows[] = {
        {"magic", [](auto& c) { c[3] = 0x93; }, badMagicMessage},
        {"format version 1", [](auto& c) { putInt32LE(c, 4, 1); }, newerVersionMessage},
        {"preset index 13 of 13", [](auto& c) { putInt32LE(c, 16, 13); }, badPresetIndexMessage},
        {"negative preset index", [](auto& c) { putInt32LE(c, 16, -1); }, badPresetIndexMessage},
        {"3 bytes", [](auto& c) { c.resize(3); }, endOfInputMessage},
        {"header alone", [](auto& c) { c.resize(16); }, endOfInputMessage},
        {"200 values announced, 10 present",
         [](auto& c) {
             // Index 12 is valid, but 200 values are announced and only 40 bytes, ten floats,
             // follow; the load must fail before applying any of the ten.
             putInt32LE(c, 16, 12);
             putInt32LE(c, 20, 200);
             c.resize(24 + 40);
         },
         endOfInputMessage},
        {"huge count", [](auto& c) { putInt32LE(c, 20, 0x7FFFFFFF); }, endOfInputMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<uint8_t> chunk = good;
        row.damage(chunk);
        // Compared by message text, so each failure must report its own message constant.
        EXPECT_EQ(loadError(client->presetBank(), chunk), row.message);
        EXPECT_EQ(values(*client), before);
        EXPECT_EQ(client->presetBank().currentIndex(), 3);
    }
    // Every prefix shorter than the full chunk, down to empty, must report end of input and change
    // nothing.
    for (size_t length = 0; length < good.size(); ++length) {
        std::vector<uint8_t> chunk(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(loadError(client->presetBank(), chunk), endOfInputMessage) << "length " << length;
        ASSERT_EQ(values(*client), before) << "length " << length;
        ASSERT_EQ(client->presetBank().currentIndex(), 3);
    }
}

TEST(StateChunk, AcceptedVariants)
{
    auto client = makeBigClient();
    std::vector<uint8_t> good = saveStateChunk(client->presetBank());

    std::vector<uint8_t> older = good;
    // Format version -1 is accepted, unlike version 1 above.
    putInt32LE(older, 4, -1);
    putInt32LE(older, 16, 12);
    EXPECT_EQ(loadError(client->presetBank(), older), "");
    EXPECT_EQ(client->presetBank().currentIndex(), 12);

    // A count of 0 sets only the index.
    editEverything(*client, 0.3);
    const std::vector<double> edited = values(*client);
    // Header only with count 0: the index changes and the values stay as edited.
    std::vector<uint8_t> indexOnly(good.begin(), good.begin() + 24);
    putInt32LE(indexOnly, 16, 4);
    putInt32LE(indexOnly, 20, 0);
    EXPECT_EQ(loadError(client->presetBank(), indexOnly), "");
    EXPECT_EQ(client->presetBank().currentIndex(), 4);
    EXPECT_EQ(values(*client), edited);

    // Fewer values than parameters; values from outside are limited, NaN is ignored; extra bytes ignored.
    std::vector<uint8_t> partial(good.begin(), good.begin() + 24 + 4 * 4);
    // Four values for parameters 0..3: parameter 2 gets NaN and keeps its value, 3 gets 7.5 and is
    // limited to 1, and 4 onward keep their edits; the trailing 0xEE byte is ignored.
    putInt32LE(partial, 20, 4);
    putFloatLE(partial, 24 + 4 * 2, std::numeric_limits<float>::quiet_NaN());
    putFloatLE(partial, 24 + 4 * 3, 7.5f);
    partial.push_back(0xEE);
    EXPECT_EQ(loadError(client->presetBank(), partial), "");
    EXPECT_NEAR(client->parameter(2).currentNormalized(), edited[2], 1e-12) << "NaN left the value";
    EXPECT_EQ(client->parameter(3).currentNormalized(), 1.0);
    EXPECT_EQ(client->parameter(4).currentNormalized(), edited[4]);

    // More values than parameters: the extra ones are read past.
    std::vector<uint8_t> longer = good;
    // 140 values for 132 parameters: the last eight zero floats are read past without error.
    putInt32LE(longer, 20, 140);
    longer.resize(24 + 4 * 140, 0);
    EXPECT_EQ(loadError(client->presetBank(), longer), "");
}

TEST(PresetBank, SelectingKeepsTheEditsOfEachPreset)
{
    auto client = makeBigClient();
    PresetBank& bank = client->presetBank();
    // The first Level parameter, default 0.25.
    auto& level = client->parameter(3);
    // Edits go to the current preset, 0, and are kept there when another preset is selected.
    level.applyHostNormalizedValue(0.9); // edit preset 0 ("A")
    ASSERT_TRUE(bank.selectPreset(1));   // B
    EXPECT_FLOAT_EQ(static_cast<float>(level.currentNormalized()), 0.25f) << "B's own value";
    level.applyHostNormalizedValue(0.1); // edit B
    ASSERT_TRUE(bank.selectPreset(0));   // back to A
    EXPECT_FLOAT_EQ(static_cast<float>(level.currentNormalized()), 0.9f);
    ASSERT_TRUE(bank.selectPreset(1));
    EXPECT_FLOAT_EQ(static_cast<float>(level.currentNormalized()), 0.1f);
    EXPECT_EQ(bank.currentIndex(), 1);

    // 13 and -1 lie outside 0..12, so both are refused and the index is unchanged.
    EXPECT_FALSE(bank.selectPreset(13));
    EXPECT_FALSE(bank.selectPreset(-1));
    EXPECT_EQ(bank.currentIndex(), 1);

    bank.currentPreset()->rename("Mine");
    EXPECT_EQ(bank.preset(1).name(), "Mine");
}
