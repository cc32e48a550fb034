// The built AAX library driven by the fake ACF host, its audio: a host buffer longer than the
// adapter's slice gives, bit for bit, what the same audio gives in buffers of the slice's size
// (each slice must read and write its own part of the host's buffers); and a session rate the
// analysis can't serve passes the input through, delayed by the latency the host was told.
#include "tests/formats/aax_library_fixture.h"
#include "tests/testkit/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef ZARN_AAX_LIBRARY

namespace {

using namespace aaxtest;

// A sine per channel at its global frame position, with a click only the right channel has.
void fillStereo(AudioBuffers& buffers, int64_t start)
{
    for (size_t c = 0; c < 2; ++c)
        testkit::fillSine(buffers.data[c].data(), buffers.data[c].size(), start, c, 0.05, 0.5f);
    buffers.data[1][buffers.data[1].size() / 3] = 0.95f;
}

} // namespace

TEST_F(AAXLibrary, OneLongBufferEqualsTheSameAudioInSliceSizedBuffers)
{
    constexpr int32_t slice = 1024, longBuffer = 8192;
    FakeInstance whole(host, createParameters, process), pieces(host, createParameters, process);
    ASSERT_TRUE(whole.parameters() && pieces.parameters());
    for (const FakeInstance* instance : {&whole, &pieces}) {
        ASSERT_EQ(instance->setValue("3", 1.0), 0); // the finest analysis: history matters most
        ASSERT_EQ(instance->setValue("12", 0.8), 0);
    }
    for (int64_t position = 0; position < 3 * longBuffer; position += longBuffer) {
        AudioBuffers in(2, longBuffer), out(2, longBuffer, 7.0f);
        fillStereo(in, position);
        whole.render(in.channels(), out.channels(), longBuffer);
        for (int32_t offset = 0; offset < longBuffer; offset += slice) {
            AudioBuffers smallIn(2, slice), smallOut(2, slice, 7.0f);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n(in.data[c].begin() + offset, slice, smallIn.data[c].begin());
            pieces.render(smallIn.channels(), smallOut.channels(), slice);
            for (size_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < slice; ++i)
                    ASSERT_EQ(out.data[c][size_t(offset + i)], smallOut.data[c][size_t(i)])
                        << "channel " << c << ", frame " << position + offset + i;
        }
    }
}

TEST_F(AAXLibrary, ASessionRateTheAnalysisCannotServePassesTheInputThroughDelayed)
{
    host.sampleRate = 1234.5678f;
    FakeInstance instance(host, createParameters, process);
    ASSERT_NE(instance.parameters(), nullptr);
    ASSERT_EQ(host.latencyReports, std::vector<int32_t>{67}) << "54 ms at the session's rate";
    constexpr int32_t frames = 1024;
    AudioBuffers in(2, frames), out(2, frames, 7.0f);
    fillStereo(in, 0);
    instance.render(in.channels(), out.channels(), frames);
    for (size_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < frames; ++i)
            ASSERT_EQ(out.data[c][size_t(i)], i < 67 ? 0.0f : in.data[c][size_t(i - 67)]) << "channel " << c << ", frame " << i;
}

#endif // ZARN_AAX_LIBRARY
