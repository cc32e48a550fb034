// TFX records: an AAX chunk header (big-endian) followed by the state chunk of one factory preset.
#include "client/state_chunk.h"
#include "formats/aax/aax_entry.h"

#include <array>
#include <cstring>

namespace norix {

namespace {

constexpr size_t tfxHeaderSize = 56;

void putBigEndian(std::array<uint8_t, tfxHeaderSize>& header, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        header[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

} // namespace

void buildTfxRecord(const Client& client, int32_t presetIndex, std::vector<uint8_t>& record)
{
    const PluginDescription& description = client.description();
    const FourCharCode& vendor = description.vendorCode;
    const FourCharCode& code = description.pluginCode;
    const IOConfiguration first = client.ioConfigurations().front();
    const std::vector<uint8_t> state = savePresetStateChunk(client.presetBank(), presetIndex);

    // Length, version 0, the three identifiers of the effect description, the chunk identifier,
    // then 32 zero bytes of name.
    std::array<uint8_t, tfxHeaderSize> header{};
    putBigEndian(header, 0, static_cast<uint32_t>(tfxHeaderSize + state.size()));
    putBigEndian(header, 8, fourCharId(vendor[0], vendor[1], vendor[2], vendor[3]));
    putBigEndian(header, 12, fourCharId(code[0], code[1], code[2], code[3]));
    putBigEndian(header, 16, fourCharId(code[0], code[1], static_cast<char>('0' + first.numInputs),
                                        static_cast<char>('0' + first.numOutputs)));
    putBigEndian(header, 20, fourCharId('N', 'o', 'r', 'i'));

    record.resize(tfxHeaderSize + state.size());
    std::memcpy(record.data(), header.data(), tfxHeaderSize);
    std::memcpy(record.data() + tfxHeaderSize, state.data(), state.size());
}

} // namespace norix
