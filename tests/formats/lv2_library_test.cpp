// The built LV2 library itself (Zarn.so, or Zarn.dll under wine), loaded the way a host loads it
// and driven only through its exports.
#include "platform/module.h"
#include "tests/formats/lv2_test_host.h"
#include "tests/testkit/test_signal.h"

#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#ifdef ZARN_LV2_LIBRARY

namespace {

using DescriptorExport = const LV2_Descriptor* (*)(uint32_t);
using UiDescriptorExport = const LV2UI_Descriptor* (*)(uint32_t);
using ManifestExport = int32_t (*)(char*, int32_t, const char*, int32_t);

// Opens the built plug-in library from its path before each test and looks up the two descriptor
// exports and the manifest export by name. A missing library or symbol stops the test in SetUp,
// and TearDown closes the library again.
class LV2Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = norix::platform::openLibrary(ZARN_LV2_LIBRARY);
        ASSERT_NE(library, nullptr) << ZARN_LV2_LIBRARY;
        descriptor = reinterpret_cast<DescriptorExport>(norix::platform::findSymbol(library, "lv2_descriptor"));
        uiDescriptor = reinterpret_cast<UiDescriptorExport>(norix::platform::findSymbol(library, "lv2ui_descriptor"));
        manifest = reinterpret_cast<ManifestExport>(norix::platform::findSymbol(library, "GenerateManifestFromClient"));
        ASSERT_TRUE(descriptor && uiDescriptor && manifest);
    }
    void TearDown() override { norix::platform::closeLibrary(library); }

    void* library = nullptr;
    DescriptorExport descriptor = nullptr;
    UiDescriptorExport uiDescriptor = nullptr;
    ManifestExport manifest = nullptr;
};

// The n >= m check keeps text + n - m from pointing before the string; only the tail of each URI
// is compared.
bool endsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

} // namespace

TEST_F(LV2Library, ExportsDescribeTwoPluginsAndAUi)
{
    ASSERT_NE(descriptor(0), nullptr);
    ASSERT_NE(descriptor(1), nullptr);
    EXPECT_TRUE(endsWith(descriptor(0)->URI, "40733531#mono"));
    EXPECT_TRUE(endsWith(descriptor(1)->URI, "40733531#stereo"));
    EXPECT_EQ(descriptor(2), nullptr);
    // The largest index must give null as well.
    EXPECT_EQ(descriptor(0xFFFFFFFFu), nullptr);
    ASSERT_NE(uiDescriptor(0), nullptr);
    EXPECT_TRUE(endsWith(uiDescriptor(0)->URI, "40733531#ui"));
    EXPECT_EQ(uiDescriptor(1), nullptr);
    // Looking up a name the library does not export finds nothing.
    EXPECT_EQ(norix::platform::findSymbol(library, "createLV2Instance"), nullptr) << "nothing else is exported";
}

TEST_F(LV2Library, ManifestExportMatchesTheBundle)
{
    const char* name = ZARN_LV2_LIBRARY_NAME;
    // A first call with a null buffer only returns the length; the second call fills exactly that
    // many bytes and must return the same length.
    const int32_t length = manifest(nullptr, 0, name, static_cast<int32_t>(std::strlen(name)));
    ASSERT_GT(length, 0);
    std::string text(static_cast<size_t>(length), '\0');
    ASSERT_EQ(manifest(text.data(), length, name, static_cast<int32_t>(std::strlen(name))), length);
    // Binary mode reads the bundled file byte for byte, without line-ending translation, for an
    // exact comparison.
    std::ifstream file(ZARN_LV2_MANIFEST, std::ios::binary);
    const std::string bundled((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, bundled);
}

TEST_F(LV2Library, StereoInstanceProcessesOneAndMaximumBlockSizes)
{
    for (double rate : {8000.0, 384000.0}) {
        // The host allows blocks of 8192 frames, and each rate gets a fresh instance.
        lv2test::HostFeatures host(8192);
        const LV2_Descriptor* stereo = descriptor(1);
        LV2_Handle handle = stereo->instantiate(stereo, rate, "", host.list());
        ASSERT_NE(handle, nullptr) << rate;
        // Ports 0 to 131 are controls, 132 and 133 the inputs, 134 and 135 the outputs, and 136
        // the latency.
        std::vector<float> controls(132, 0.5f);
        for (uint32_t i = 0; i < 132; ++i)
            stereo->connect_port(handle, i, &controls[i]);
        // Outputs start as NaN, so a finite value at every frame shows that the run wrote it.
        std::vector<float> left(8192), right(8192), outLeft(8192, NAN), outRight(8192, NAN);
        testkit::fillSine(left.data(), left.size(), 0, 0, 0.01, 0.5f);
        testkit::fillSine(right.data(), right.size(), 0, 1, 0.01, 0.5f);
        float latency = -1;
        stereo->connect_port(handle, 132, left.data());
        stereo->connect_port(handle, 133, right.data());
        stereo->connect_port(handle, 134, outLeft.data());
        stereo->connect_port(handle, 135, outRight.data());
        stereo->connect_port(handle, 136, &latency);
        stereo->activate(handle);
        stereo->run(handle, 1);
        // A one-frame run followed by a run of the full 8192 frames.
        stereo->run(handle, 8192);
        // The expected latency is 432 frames at 8000 Hz and 20736 at 384000 Hz.
        EXPECT_EQ(latency, std::floor(static_cast<float>(rate) * 0.054f + 0.5f)) << rate;
        for (size_t n = 0; n < 8192; ++n) {
            ASSERT_TRUE(std::isfinite(outLeft[n]) && std::isfinite(outRight[n])) << rate << " frame " << n;
        }
        stereo->deactivate(handle);
        stereo->cleanup(handle);
    }
}

#endif // ZARN_LV2_LIBRARY
