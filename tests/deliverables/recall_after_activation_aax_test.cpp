// The AAX library as a host recalls a session or loads a factory preset file: the chunk arrives
// after the instance was initialised (and prepared for the session's set-up). The instance must
// sound exactly as one that held the chunk when it was prepared.
#include "tests/deliverables/recall_host.h"
#include "tests/formats/aax_library_fixture.h"

#include <gtest/gtest.h>

#ifdef ZARN_AAX_LIBRARY

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace aaxtest;

class AAXRecall : public AAXLibrary {};

// A factory preset file (TFX: a big-endian chunk header, then the chunk's data) as the chunk a
// host hands to the plug-in.
std::vector<uint8_t> chunkOfPresetFile(const std::vector<uint8_t>& file)
{
    if (file.size() < acf::chunkHeaderSize)
        return {};
    std::vector<uint8_t> storage(file.size());
    auto* record = reinterpret_cast<acf::ChunkRecord*>(storage.data());
    record->fSize = static_cast<int32_t>(file.size() - acf::chunkHeaderSize);
    record->fChunkID = nori;
    std::memcpy(storage.data() + acf::chunkHeaderSize, file.data() + acf::chunkHeaderSize, file.size() - acf::chunkHeaderSize);
    return storage;
}

recall::Heard play(FakeInstance& instance)
{
    return recall::playNoise([&](smoke::StereoBuffers& buffers, int32_t frames) {
        instance.render(buffers.inPointers.data(), buffers.outPointers.data(), frames);
    });
}

} // namespace

TEST_F(AAXRecall, ChunksSetAfterInitialisationSoundAsIfHeldWhenPrepared)
{
    host.sampleRate = static_cast<float>(recall::rate);
    struct PresetFile {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<PresetFile> files;
    enumerateTfx(
        [](const char* name, const uint8_t* bytes, uint64_t length, uint64_t user) -> int32_t {
            reinterpret_cast<std::vector<PresetFile>*>(static_cast<uintptr_t>(user))
                ->push_back({name, std::vector<uint8_t>(bytes, bytes + length)});
            return 0;
        },
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&files)));
    const auto file = std::find_if(files.begin(), files.end(), [](const PresetFile& f) { return f.name == recall::presetName; });
    ASSERT_NE(file, files.end()) << recall::presetName;

    std::vector<uint8_t> selectivityChunk;
    {
        FakeInstance source(host, createParameters, process);
        ASSERT_EQ(source.setValue("3", 1.0), 0);
        selectivityChunk = source.saveChunk(nori);
        ASSERT_FALSE(selectivityChunk.empty());
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> chunk;
    };
    Case cases[] = {{"chunk with Selectivity 5", selectivityChunk}, {"factory preset file", chunkOfPresetFile(file->bytes)}};
    for (Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Held when prepared: a host that announces its set-up only with the first audio callback
        // gets the reset there, after the chunk.
        host.stemsFail = true;
        FakeInstance held(host, createParameters, process);
        ASSERT_EQ(held.restoreChunk(nori, test.chunk), 0);
        host.stemsFail = false;
        const recall::Heard expected = play(held);

        FakeInstance after(host, createParameters, process); // prepared at initialisation
        ASSERT_EQ(after.restoreChunk(nori, test.chunk), 0);
        EXPECT_EQ(recall::difference(play(after), expected), "") << "chunk set after initialisation";
    }
}

#endif // ZARN_AAX_LIBRARY
