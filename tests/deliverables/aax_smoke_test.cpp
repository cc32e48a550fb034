// The AAX deliverable (Zarn.aaxplugin) in the fake ACF host: an instance at each session rate, and
// its chunk saved, disturbed and restored.
#include "tests/deliverables/smoke_host.h"
#include "tests/formats/aax_library_fixture.h"

#include <gtest/gtest.h>

#ifdef ZARN_AAX_LIBRARY

namespace {

using namespace aaxtest;

class AAXDeliverable : public AAXLibrary {};

std::vector<uint8_t> savedChunk(const FakeInstance& instance)
{
    int32_t size = 0;
    if (instance.call<Result>(35, nori, &size) != 0 || size <= 0)
        return {};
    std::vector<uint8_t> storage(acf::chunkHeaderSize + static_cast<size_t>(size));
    reinterpret_cast<acf::ChunkRecord*>(storage.data())->dataSize = size;
    if (instance.call<Result>(36, nori, reinterpret_cast<acf::ChunkRecord*>(storage.data())) != 0)
        return {};
    return storage;
}

} // namespace

TEST_F(AAXDeliverable, Smoke)
{
    smoke::Library exports(ZARN_AAX_LIBRARY);
    ASSERT_EQ(exports.missing(ZARN_AAX_EXPORTS), std::vector<std::string>{});

    for (double rate : smoke::hostRates) {
        host.sampleRate = static_cast<float>(rate);
        FakeInstance instance(host, createParameters, process);
        ASSERT_NE(instance.parameters(), nullptr) << rate;
        const smoke::Run run = smoke::runOneSecond(rate, [&](auto& buffers, int32_t frames) {
            instance.render(buffers.inPointers.data(), buffers.outPointers.data(), frames);
        });
        EXPECT_GT(run.peak, 0.01f) << rate << ": audio comes out (NaN: a sample was not finite)";

        for (const char* id : {"3", "5", "40"})
            ASSERT_EQ(instance.setValue(id, 0.8), 0) << id;
        std::vector<uint8_t> saved = savedChunk(instance);
        ASSERT_FALSE(saved.empty()) << rate;
        for (const char* id : {"3", "5", "40"})
            instance.setValue(id, 0.1);
        ASSERT_EQ(instance.call<Result>(37, nori, reinterpret_cast<acf::ChunkRecord*>(saved.data())), 0) << rate;
        EXPECT_NEAR(instance.value("5"), 0.8, 1e-6) << rate;
        EXPECT_EQ(savedChunk(instance), saved) << rate << ": the restored state saves the same bytes";
    }
    EXPECT_EQ(host.latencyReports.size(), 2u) << "one latency report per instance";
}

#endif // ZARN_AAX_LIBRARY
