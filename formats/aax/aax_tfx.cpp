// TFX records: an AAX chunk header (big-endian) followed by the state chunk of one factory preset.
#include "client/state_chunk.h"
#include "formats/aax/aax_entry.h"

namespace norix {

namespace {

void appendBigEndian(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

void buildTfxRecord(const Client& client, int32_t presetIndex, std::vector<uint8_t>& record)
{
    const PluginDescription& description = client.description();
    const FourCharCode& vendor = description.vendorCode;
    const FourCharCode& code = description.pluginCode;
    const IOConfiguration first = client.ioConfigurations().front();
    const std::vector<uint8_t> state = savePresetStateChunk(client.presetBank(), presetIndex);

    record.clear();
    record.resize(8, 0); // length (below) and version 0
    appendBigEndian(record, fourCharId(vendor[0], vendor[1], vendor[2], vendor[3]));
    appendBigEndian(record, fourCharId(code[0], code[1], code[2], code[3]));
    appendBigEndian(record, fourCharId(code[0], code[1], static_cast<char>('0' + first.numInputs),
                                       static_cast<char>('0' + first.numOutputs)));
    appendBigEndian(record, fourCharId('N', 'o', 'r', 'i'));
    record.resize(record.size() + 32, 0); // name
    record.insert(record.end(), state.begin(), state.end());

    std::vector<uint8_t> length;
    appendBigEndian(length, static_cast<uint32_t>(record.size()));
    std::copy(length.begin(), length.end(), record.begin());
}

} // namespace norix
