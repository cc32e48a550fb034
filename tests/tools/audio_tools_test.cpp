/*
 * Checks the WAV encoder and decoder, the demo signal and the analysis helpers against buffers
 * whose answers are known by construction. Most tests start from makeDemoAudio, change a copy in a
 * known way (delay, scale, silence, a single edited sample), then require the analysis to recover
 * exactly that change. The integer WAV files are assembled byte by byte so that decoding is
 * checked independently of the encoder. Failure cases must either throw std::runtime_error
 * (damaged files) or return std::nullopt (analysis that finds nothing), never a made-up number.
 */
#include "tools/audio_analysis.h"
#include "tools/demo_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace zarn;

TEST(WavFile, FloatRoundTripKeepsEverySample)
{
    AudioBuffer audio;
    audio.sampleRate = 44100;
    // A tiny magnitude, a value past full scale and a NaN: only a float encoding keeps these, so
    // the round trip must not clamp, quantise or drop any of them.
    audio.channels = {{0.0f, 0.5f, -1.0f, 1e-30f}, {1.5f, -0.25f, 0.125f, NAN}};
    const AudioBuffer back = decodeWav(encodeWav(audio));
    EXPECT_EQ(back.sampleRate, 44100u);
    ASSERT_EQ(back.channels.size(), 2u);
    ASSERT_EQ(back.frames(), 4u);
    // 16 bytes are channel 0's four floats; memcmp compares their bits, which is stricter than
    // operator== (it would accept -0 for 0).
    EXPECT_EQ(std::memcmp(back.channels[0].data(), audio.channels[0].data(), 16), 0);
    EXPECT_EQ(back.channels[1][2], 0.125f);
    // NaN never compares equal to anything, so only its kind can be checked.
    EXPECT_TRUE(std::isnan(back.channels[1][3]));
}

TEST(WavFile, ReadsIntegerPcmAndRejectsDamagedFiles)
{
    // A 16-bit and a 24-bit mono file of two samples: full-scale negative and half scale.
    auto pcm = [](uint16_t bits, std::vector<uint8_t> data) {
        // Mono, so one frame is one sample of bits / 8 bytes.
        const uint16_t blockAlign = bits / 8;
        std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                  1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0, 0, 0, uint8_t(blockAlign), 0, uint8_t(bits), 0,
                                  'd', 'a', 't', 'a', uint8_t(data.size()), 0, 0, 0};
        for (uint8_t byte : data)
            f.push_back(byte);
        return f;
    };
    // Little-endian 16-bit: 0x8000 is -32768 and reads as -1.0, 0x4000 is 16384 and reads as 0.5,
    // so the scale is 1/32768.
    const AudioBuffer a16 = decodeWav(pcm(16, {0x00, 0x80, 0x00, 0x40}));
    EXPECT_EQ(a16.sampleRate, 48000u);
    EXPECT_EQ(a16.channels[0], (std::vector<float>{-1.0f, 0.5f}));
    // The same two values in 24 bits: 0x800000 and 0x400000 over 2^23 give -1.0 and 0.5.
    const AudioBuffer a24 = decodeWav(pcm(24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}));
    EXPECT_EQ(a24.channels[0], (std::vector<float>{-1.0f, 0.5f}));

    std::vector<uint8_t> truncated = pcm(16, {0x00, 0x80, 0x00, 0x40});
    // 30 bytes end inside the 16-byte format chunk (bytes 20 to 35), before any data.
    truncated.resize(30);
    EXPECT_THROW(decodeWav(truncated), std::runtime_error);
    EXPECT_THROW(decodeWav({'R', 'I', 'F', 'X'}), std::runtime_error);
}

TEST(DemoAudio, DeterministicLoudAndUnclippedAtAnyRate)
{
    // One second at 48000 Hz must give exactly 48000 frames, and two calls with the same arguments
    // identical samples.
    const AudioBuffer a = makeDemoAudio(48000, 1.0, 2);
    const AudioBuffer b = makeDemoAudio(48000, 1.0, 2);
    ASSERT_EQ(a.frames(), 48000u);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_NE(a.channels[0], a.channels[1]); // a stereo mix, not two copies
    // From 8000 to 384000 Hz the demo is scaled to a -1 dB peak within 0.01 dB and stays louder
    // than -30 dB RMS.
    for (uint32_t rate : {8000u, 48000u, 384000u}) {
        const Levels levels = measureLevels(makeDemoAudio(rate, 1.0, 1));
        EXPECT_EQ(levels.nonFinite, 0u) << rate;
        EXPECT_NEAR(levels.peakDb, -1.0, 0.01) << rate;
        EXPECT_GT(levels.rmsDb, -30.0) << rate;
    }
}

TEST(AudioAnalysis, FindsTheDelayOfAScaledCopy)
{
    const AudioBuffer input = makeDemoAudio(8000, 1.0, 2);
    // 3999 is the largest lag inside the 4000-frame search range passed below.
    for (size_t delay : {size_t(0), size_t(1), size_t(432), size_t(3999)}) {
        AudioBuffer output = input;
        for (auto& channel : output.channels) {
            // Prepending zeros and cutting back to the input's length delays by `delay` frames and
            // drops the tail; the 0.3 gain shows the correlation is normalised.
            channel.insert(channel.begin(), delay, 0.0f);
            channel.resize(input.frames());
            for (float& s : channel)
                s *= 0.3f;
        }
        double correlation = 0;
        EXPECT_EQ(estimateDelay(input, output, 4000, &correlation), delay);
        EXPECT_GT(correlation, 0.99);
    }
    AudioBuffer silent = input;
    for (auto& channel : silent.channels)
        std::fill(channel.begin(), channel.end(), 0.0f);
    // Silence correlates with nothing, so no lag is reported instead of 0.
    EXPECT_EQ(estimateDelay(input, silent, 100), std::nullopt);
    // A peak of zero has no finite level in dB.
    EXPECT_EQ(measureLevels(silent).peakDb, -INFINITY);
}

// A response that rings before and after its peak, the way a filter bank's does: correlation may
// land beside the peak, the impulse measurement must not.
TEST(AudioAnalysis, ImpulseDelayIsWhereTheResponsePeaks)
{
    // One half-scale impulse at frame 100 in each channel of 4000 silent frames.
    AudioBuffer input{48000, {std::vector<float>(4000, 0.0f), std::vector<float>(4000, 0.0f)}};
    input.channels[0][100] = input.channels[1][100] = 0.5f;
    AudioBuffer output = input;
    for (auto& channel : output.channels) {
        std::fill(channel.begin(), channel.end(), 0.0f);
        // A ringing response centred on frame 100 + 648 = 748: 0.4 at k = 0, cos(0.3k) damped by
        // exp(-0.05|k|), so the side peaks near k = ±21 reach only about 0.14.
        for (int k = -40; k <= 40; ++k)
            channel[size_t(100 + 2592 / 4 + k)] = 0.4f * std::cos(0.3f * float(k)) * std::exp(-0.05f * float(std::abs(k)));
    }
    EXPECT_EQ(impulseDelay(input, output), size_t(2592 / 4));
    AudioBuffer silent = output;
    for (auto& channel : silent.channels)
        std::fill(channel.begin(), channel.end(), 0.0f);
    EXPECT_EQ(impulseDelay(input, silent), std::nullopt);
    // With the arguments swapped the impulse sits at 100 and the response peak at 748 comes
    // before... in the other buffer, a negative delay, which is not reported.
    EXPECT_EQ(impulseDelay(output, input), std::nullopt); // the output cannot lead
}

// A delayed copy lined up is the same sound; a small change in one channel shows, by its size.
TEST(AudioAnalysis, ComparesRendersOnceLinedUp)
{
    const AudioBuffer reference = makeDemoAudio(8000, 1.0, 2);
    AudioBuffer other = reference;
    // The copy is 211 frames longer than the reference and lagging by 211 frames.
    for (auto& channel : other.channels)
        channel.insert(channel.begin(), 211, 0.0f);
    auto same = compareRenders(reference, other, 400);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->lag, 211u);
    // Only the reference's length overlaps once lined up; the difference of an exact copy is
    // exactly zero.
    EXPECT_EQ(same->frames, reference.frames());
    EXPECT_EQ(same->largest, 0.0);
    // Frame 4000 of the reference, in channel 1 only.
    other.channels[1][211 + 4000] += 0.25f;
    auto changed = compareRenders(reference, other, 400);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->lag, 211u);
    EXPECT_FLOAT_EQ(changed->largest, 0.25);
    // Mean square over every compared sample of both channels: 0.25² = 0.0625 over 2 × 8000
    // samples is 3.9e-6, about -54.1 dB.
    EXPECT_NEAR(changed->differenceRmsDb, 10 * std::log10(0.0625 / (2.0 * reference.frames())), 1e-6);
    other.channels.pop_back();
    // Different channel counts cannot be compared.
    EXPECT_EQ(compareRenders(reference, other, 400), std::nullopt);
}
