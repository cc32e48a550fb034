// The AAX deliverable (Zarn.aaxplugin) in the fake ACF host: an instance at each session rate, and
// its chunk saved, disturbed and restored.
#include "tests/deliverables/smoke_host.h"
#include "tests/formats/aax_library_fixture.h"

#include <gtest/gtest.h>

#ifdef ZARN_AAX_LIBRARY

namespace {

using namespace aaxtest;

// An empty subclass that runs this test with the AAXLibrary fixture's host, createParameters,
// process and nori under its own name.
class AAXDeliverable : public AAXLibrary {};

} // namespace

TEST_F(AAXDeliverable, Smoke)
{
    smoke::Library exports(ZARN_AAX_LIBRARY);
    // Every name in ZARN_AAX_EXPORTS must be exported by the built library, so an empty missing
    // list is a pass.
    ASSERT_EQ(exports.missing(ZARN_AAX_EXPORTS), std::vector<std::string>{});

    for (double rate : smoke::hostRates) {
        host.sampleRate = static_cast<float>(rate);
        FakeInstance instance(host, createParameters, process);
        ASSERT_NE(instance.parameters(), nullptr) << rate;
        const smoke::Run run = smoke::runOneSecond(rate, [&](auto& buffers, int32_t frames) {
            instance.render(buffers.inPointers.data(), buffers.outPointers.data(), frames);
        });
        EXPECT_GT(run.peak, 0.01f) << rate << ": audio comes out (NaN: a sample was not finite)";

        // Sets three parameters to 0.8, saves, moves them to 0.1 and restores the saved chunk.
        // Parameter 5 must read 0.8 again, and a second save must match the first byte for byte.
        for (const char* id : {"3", "5", "40"})
            ASSERT_EQ(instance.setValue(id, 0.8), 0) << id;
        std::vector<uint8_t> saved = instance.saveChunk(nori);
        ASSERT_FALSE(saved.empty()) << rate;
        for (const char* id : {"3", "5", "40"})
            instance.setValue(id, 0.1);
        ASSERT_EQ(instance.restoreChunk(nori, saved), 0) << rate;
        EXPECT_NEAR(instance.value("5"), 0.8, 1e-6) << rate;
        EXPECT_EQ(instance.saveChunk(nori), saved) << rate << ": the restored state saves the same bytes";
    }
    // This is counted over the whole loop, one report for each instance created above.
    EXPECT_EQ(host.latencyReports.size(), 2u) << "one latency report per instance";
}

#endif // ZARN_AAX_LIBRARY
