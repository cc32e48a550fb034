// VST3Client: the component state stream. Byte 0 is the format version (0), byte 1 the host bypass
// (1 = on), the rest is the client's state chunk. Loading checks everything before it applies
// anything: a rejected stream leaves bypass, preset and parameters as they were.
#include "formats/vst3/vst3_client.h"

#include "client/state_chunk.h"

#include <cstring>
#include <vector>

namespace norix {

using namespace vst3;

namespace {

constexpr uint8_t streamFormatVersion = 0;
// Far beyond any chunk of ours; a stream that goes on longer is not one of ours.
constexpr size_t largestStateBytes = 1 << 20;

bool writeAll(IBStream* stream, const void* bytes, int32_t count)
{
    int32_t written = 0;
    const tresult result = stream->vtbl->write(stream, const_cast<void*>(bytes), count, &written);
    return result == kResultOk && written == count;
}

bool readExactly(IBStream* stream, void* bytes, int32_t count)
{
    int32_t read = 0;
    const tresult result = stream->vtbl->read(stream, bytes, count, &read);
    return result == kResultOk && read == count;
}

// Everything up to the end of the stream. Streams report their end by reading fewer bytes than
// asked for, and some by a failed read, which may still have delivered the last bytes: those are
// kept. False when the stream reports an impossible count or is implausibly long.
bool readToEnd(IBStream* stream, std::vector<uint8_t>& bytes)
{
    constexpr int32_t piece = 4096;
    for (;;) {
        const size_t start = bytes.size();
        if (start > largestStateBytes)
            return false;
        bytes.resize(start + piece);
        int32_t read = 0;
        const bool more = stream->vtbl->read(stream, bytes.data() + start, piece, &read) == kResultOk;
        if (read < 0 || read > piece)
            return false;
        bytes.resize(start + static_cast<size_t>(read));
        if (!more || read < piece)
            return true;
    }
}

} // namespace

tresult VST3Client::saveComponentState(IBStream* stream)
{
    if (!stream)
        return kInvalidArgument;
    std::vector<uint8_t> chunk;
    {
        // One consistent picture: no preset switch from the process call in the middle of it.
        BankAccess access = client_->presetBank().waitForAccess();
        chunk = saveStateChunk(client_->presetBank());
    }
    std::vector<uint8_t> bytes{streamFormatVersion, static_cast<uint8_t>(isBypassed() ? 1 : 0)};
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return writeAll(stream, bytes.data(), static_cast<int32_t>(bytes.size())) ? kResultOk : kResultFalse;
}

tresult VST3Client::loadComponentState(IBStream* stream)
{
    if (!stream)
        return kInvalidArgument;
    uint8_t header[2] = {};
    if (!readExactly(stream, header, 2) || header[0] != streamFormatVersion)
        return kResultFalse;
    std::vector<uint8_t> chunk;
    if (!readToEnd(stream, chunk))
        return kResultFalse;
    try {
        BankAccess access = client_->presetBank().waitForAccess();
        loadStateChunk(client_->presetBank(), chunk); // checks the whole chunk before applying
        restoredOverPreset_ = true;                   // its values need not be its preset's
        presetChoice_->readBack();                    // the host reads it back
    } catch (const ParseError&) {
        return kResultFalse;
    }
    bypassed_.store(header[1] != 0);
    // The controller is this object, so it already shows the restored values, and the host reads
    // them back after its own setState: telling it of them (or of a switch they replaced) would
    // only mark its session as changed.
    notifier_.forget();
    return kResultOk;
}

} // namespace norix
