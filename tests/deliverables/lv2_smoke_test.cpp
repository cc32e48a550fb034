// The LV2 deliverable (Zarn.lv2/Zarn.so or Zarn.dll): descriptors, an instance of the stereo plug-in
// at each host rate, and its state, which for LV2 is the control-port values the host keeps: a
// second instance given the same values must sound exactly the same.
#include "tests/deliverables/smoke_host.h"
#include "tests/formats/lv2_test_host.h"

#include <gtest/gtest.h>

#ifdef ZARN_LV2_LIBRARY

namespace {

using DescriptorExport = const LV2_Descriptor* (*)(uint32_t);
constexpr uint32_t parameterPorts = 132;

// One stereo instance with its ports connected: the controls, four audio ports, the latency output.
class LV2Instance {
public:
    LV2Instance(const LV2_Descriptor* descriptor, double rate, const std::vector<float>& controls)
        : descriptor_(descriptor), host_(smoke::maxBlock), controls_(controls)
    {
        handle_ = descriptor_->instantiate(descriptor_, rate, "", host_.list());
        if (!handle_)
            return;
        for (uint32_t i = 0; i < parameterPorts; ++i)
            descriptor_->connect_port(handle_, i, &controls_[i]);
        descriptor_->connect_port(handle_, parameterPorts + 4, &latency_);
        descriptor_->activate(handle_);
    }
    ~LV2Instance()
    {
        if (handle_) {
            descriptor_->deactivate(handle_);
            descriptor_->cleanup(handle_);
        }
    }
    explicit operator bool() const { return handle_ != nullptr; }

    void process(smoke::StereoBuffers& buffers, int32_t frames)
    {
        for (uint32_t c = 0; c < smoke::stereo; ++c) {
            descriptor_->connect_port(handle_, parameterPorts + c, buffers.inPointers[c]);
            descriptor_->connect_port(handle_, parameterPorts + 2 + c, buffers.outPointers[c]);
        }
        descriptor_->run(handle_, static_cast<uint32_t>(frames));
    }
    float latency() const { return latency_; }

private:
    const LV2_Descriptor* descriptor_;
    lv2test::HostFeatures host_;
    std::vector<float> controls_;
    float latency_ = -1.0f;
    LV2_Handle handle_ = nullptr;
};

} // namespace

TEST(LV2Deliverable, Smoke)
{
    smoke::Library library(ZARN_LV2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_LV2_LIBRARY;
    ASSERT_EQ(library.missing(ZARN_LV2_EXPORTS), std::vector<std::string>{});
    const LV2_Descriptor* stereo = library.find<DescriptorExport>("lv2_descriptor")(1);
    ASSERT_NE(stereo, nullptr);

    std::vector<float> controls(parameterPorts);
    for (uint32_t i = 0; i < parameterPorts; ++i)
        controls[i] = 0.25f + 0.5f * static_cast<float>(i % 3) / 2.0f;
    for (double rate : smoke::hostRates) {
        LV2Instance first(stereo, rate, controls), second(stereo, rate, controls);
        ASSERT_TRUE(first && second) << rate;
        const smoke::Run heard = smoke::runOneSecond(rate, [&](auto& buffers, int32_t frames) { first.process(buffers, frames); });
        const smoke::Run again = smoke::runOneSecond(rate, [&](auto& buffers, int32_t frames) { second.process(buffers, frames); });
        EXPECT_GT(heard.peak, 0.01f) << rate << ": audio comes out (NaN: a sample was not finite)";
        EXPECT_EQ(first.latency(), std::floor(static_cast<float>(rate) * 0.054f + 0.5f)) << rate;
        EXPECT_EQ(heard.output, again.output) << rate << ": the same port values, the same sound";
    }
}

#endif // ZARN_LV2_LIBRARY
