/*
 * Builds and parses the state chunk laid out in the header. The two save functions share
 * writeStateChunk and differ only in where each parameter's value comes from. Loading is split in
 * two: readStateChunk checks everything and changes nothing, and applyStateChunk cannot fail.
 * Because loadStateChunk runs them in that order, the bank is touched only once the whole chunk
 * has parsed.
 */
#include "client/state_chunk.h"

#include "client/client.h"

#include <algorithm>
#include <bit>

namespace norix {

namespace {

// Writes the lowest byte first, so 0x01020304 appends 04 03 02 01.
void appendUint32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// The chunk of one preset index and one value per parameter (value(i) for parameter i).
template <typename ValueOf>
std::vector<uint8_t> writeStateChunk(const Client& client, int32_t presetIndex, ValueOf&& valueOf)
{
    const int32_t count = client.parameterCount();
    std::vector<uint8_t> bytes;
    // Reserves 24 bytes for the six header words, then four per value; with 3 parameters the chunk
    // is 36 bytes.
    bytes.reserve(24 + 4 * static_cast<size_t>(count));
    for (uint8_t byte : stateChunkMagic)
        bytes.push_back(byte);
    appendUint32(bytes, static_cast<uint32_t>(stateChunkFormatVersion));
    appendUint32(bytes, 0); // reserved
    appendUint32(bytes, client.description().packedVersion());
    appendUint32(bytes, static_cast<uint32_t>(presetIndex));
    appendUint32(bytes, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
        appendUint32(bytes, std::bit_cast<uint32_t>(valueOf(i)));
    return bytes;
}

} // namespace

std::vector<uint8_t> saveStateChunk(const PresetBank& bank)
{
    const Client& client = bank.client();
    return writeStateChunk(client, bank.currentIndex(), [&client](int32_t i) {
        // The parameter's double is narrowed to float for storage.
        return static_cast<float>(client.parameter(i).currentNormalized());
    });
}

std::vector<uint8_t> savePresetStateChunk(const PresetBank& bank, int32_t presetIndex)
{
    const std::span<const float> values = bank.preset(presetIndex).values();
    return writeStateChunk(bank.client(), presetIndex, [&values](int32_t i) {
        // Parameters beyond the preset's stored values are written as 0.
        return static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : 0.0f;
    });
}

void readStateChunkHeader(ByteReader& reader)
{
    auto magic = reader.take(stateChunkMagic.size());
    if (!std::equal(magic.begin(), magic.end(), stateChunkMagic.begin()))
        raiseParseError(badMagicMessage);
    // Only a version above stateChunkFormatVersion is refused.
    if (reader.readInt32LE() > stateChunkFormatVersion)
        raiseParseError(newerVersionMessage);
    reader.skip(8); // reserved, plug-in version
}

StateChunkContents readStateChunk(const PresetBank& bank, std::span<const uint8_t> chunk)
{
    ByteReader reader(chunk);
    readStateChunkHeader(reader);
    StateChunkContents contents;
    contents.presetIndex = reader.readInt32LE();
    if (contents.presetIndex < 0 || contents.presetIndex >= bank.presetCount())
        raiseParseError(badPresetIndexMessage);
    // A negative stored count is taken as zero.
    const int32_t storedCount = std::max(reader.readInt32LE(), 0);
    // Dividing the remaining bytes, instead of multiplying the count, cannot overflow. With 10
    // bytes left and a count of 3, 10/4 = 2 < 3 raises.
    if (reader.remaining() / 4 < static_cast<size_t>(storedCount))
        raiseParseError(endOfInputMessage);
    // Values past the client's parameter count are checked to be present but left unread.
    const int32_t used = std::min(storedCount, bank.client().parameterCount());
    contents.values.resize(static_cast<size_t>(used));
    for (float& value : contents.values)
        value = reader.readFloat32LE();
    return contents;
}

void applyStateChunk(PresetBank& bank, const StateChunkContents& contents)
{
    Client& client = bank.client();
    bank.setCurrentIndex(contents.presetIndex);
    // Clamped again so that contents holding more values than the client has parameters never
    // index past its last parameter.
    const auto used = std::min(contents.values.size(), static_cast<size_t>(client.parameterCount()));
    for (size_t i = 0; i < used; ++i)
        client.parameter(static_cast<int32_t>(i)).applyHostNormalizedValue(static_cast<double>(contents.values[i]));
}

void loadStateChunk(PresetBank& bank, std::span<const uint8_t> chunk)
{
    applyStateChunk(bank, readStateChunk(bank, chunk));
}

} // namespace norix
