/*
 * Reads a VST2 FXB bank from a byte span into presets for the given client. parseFXB checks the
 * bank header against the client's plug-in code and decides how many programs to read. It then
 * calls readProgram once per program, passing the bank's fxID so that each program must repeat it.
 * Every read goes through one ByteReader, so each helper consumes exactly its own bytes and leaves
 * the reader on the next field. Any mismatch raises a parse error, and the presets read so far are
 * dropped.
 */
#include "client/fxb_parser.h"

#include "client/client.h"
#include "core/byte_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace norix {

namespace {

constexpr size_t programNameBytes = 28;
constexpr size_t bankReservedBytes = 128;

// The four bytes of a magic or fxID, in file order.
FourCharCode readCode(ByteReader& reader)
{
    auto bytes = reader.take(4);
    FourCharCode code;
    std::memcpy(code.data(), bytes.data(), 4);
    return code;
}

void expectCode(ByteReader& reader, const FourCharCode& expected)
{
    if (readCode(reader) != expected)
        raiseParseError(fxbErrorMessage);
}

// "CcnK", then the byte-size field, which skips that many bytes when positive.
void readChunkStart(ByteReader& reader)
{
    expectCode(reader, {'C', 'c', 'n', 'K'});
    int32_t byteSize = reader.readInt32LE();
    if (byteSize > 0)
        reader.skip(static_cast<size_t>(byteSize));
}

// Starts from the client's default preset, so parameters that the program does not store keep
// their defaults.
std::unique_ptr<Preset> readProgram(ByteReader& reader, const Client& client, const FourCharCode& fxID)
{
    auto preset = makeDefaultPreset(client);
    readChunkStart(reader);
    expectCode(reader, {'F', 'x', 'C', 'k'});
    if (reader.readInt32BE() != 1)
        raiseParseError(fxbErrorMessage);
    if (readCode(reader) != fxID)
        raiseParseError(fxbErrorMessage);
    reader.skip(4); // fxVersion
    int32_t numParams = reader.readInt32BE();
    if (numParams < 0)
        raiseParseError(fxbErrorMessage);

    // The name field is always 28 bytes; a name with no zero byte uses all 28.
    auto nameBytes = reader.take(programNameBytes);
    auto nameEnd = std::find(nameBytes.begin(), nameBytes.end(), uint8_t{0});
    preset->rename(std::string_view(reinterpret_cast<const char*>(nameBytes.data()),
                                    static_cast<size_t>(nameEnd - nameBytes.begin())));

    auto values = preset->values();
    size_t stored = static_cast<size_t>(numParams);
    size_t used = std::min(stored, values.size());
    for (size_t k = 0; k < used; ++k)
        values[k] = reader.readFloat32BE();
    // Compares against remaining / 4 instead of multiplying first, so a huge numParams cannot
    // overflow 4 * (stored - used). Example: numParams 10 with 8 parameters reads 8 floats and
    // skips 8 bytes.
    if ((stored - used) > reader.remaining() / 4)
        raiseParseError(endOfInputMessage);
    reader.skip(4 * (stored - used));
    return preset;
}

} // namespace

std::vector<std::unique_ptr<Preset>> parseFXB(const Client& client, std::span<const uint8_t> bank, int32_t maxCount)
{
    ByteReader reader(bank);
    readChunkStart(reader);
    expectCode(reader, {'F', 'x', 'B', 'k'});
    reader.skip(4); // format version
    FourCharCode fxID = readCode(reader);
    if (fxID != client.description().pluginCode)
        raiseParseError(fxbErrorMessage);
    reader.skip(4); // fxVersion
    int32_t count = reader.readInt32BE();
    // Example: a bank of 12 programs with maxCount 5 reads 5. A maxCount of 0, or a stored count
    // of 0 or below, ends in the error below.
    if (maxCount != -1 && maxCount < count)
        count = maxCount;
    if (count < 1)
        raiseParseError(fxbErrorMessage);
    reader.skip(bankReservedBytes);

    std::vector<std::unique_ptr<Preset>> presets;
    for (int32_t i = 0; i < count; ++i)
        presets.push_back(readProgram(reader, client, fxID));
    return presets;
}

} // namespace norix
