/*
 * Checks the release-speed table and the per-bin follower and smoother that use it.
 * ReleaseCurveTable maps a crest factor to a release speed and is shared between callers of one
 * sample rate through forSampleRate. BinLevelFollower is reset, prepared with bin notes and the
 * first frame's levels, and then run over frames laid out stride floats apart. BinGainSmoother
 * moves each bin's gain toward its target, using the per-bin attack when the gain falls and the
 * table's speed times a release factor when it rises.
 */
#include "engine/level_followers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace zarn;

namespace {

TEST(ReleaseCurveTable, SpeedByCrestFactor)
{
    ReleaseCurveTable table;
    table.build(48000.0f);
    EXPECT_NEAR(table.at(4.0f), 0.029f, 0.0005f);
    EXPECT_NEAR(table.at(1.0f), 0.0f, 1e-6f);                // a steady level barely recovers
    EXPECT_EQ(table.at(5000.0f), table.at(1021.0f));         // the index is limited
    EXPECT_EQ(table.at(NAN), table.at(1.0f));                // and never taken from a NaN
    EXPECT_LT(table.at(2.0f), table.at(8.0f));
}

TEST(ReleaseCurveTable, OneTablePerRateSharedWhileHeld)
{
    // Equal rates must return one object and different rates different objects. The shared 44.1
    // kHz table must also match, value for value, a table built directly.
    auto a = ReleaseCurveTable::forSampleRate(48000.0f);
    auto b = ReleaseCurveTable::forSampleRate(48000.0f);
    auto other = ReleaseCurveTable::forSampleRate(44100.0f);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), other.get());
    ReleaseCurveTable own;
    own.build(44100.0f);
    for (float crest : {1.0f, 1.5f, 4.0f, 100.0f, 1021.0f})
        EXPECT_EQ(other->at(crest), own.at(crest)) << crest;
    EXPECT_EQ(other->curve().exponent, own.curve().exponent);
}

// Instances are activated on whatever thread the host likes: every thread asking for a rate at
// once gets the one complete table (ThreadSanitizer checks the hand-over).
TEST(ReleaseCurveTable, SharedAcrossActivatingThreads)
{
    // Eight threads alternate between two rates and each asks 20 times, so requests for the same
    // rate overlap.
    constexpr int threads = 8;
    const float rates[2] = {88200.0f, 176400.0f};
    std::vector<std::shared_ptr<const ReleaseCurveTable>> got(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                got[t] = ReleaseCurveTable::forSampleRate(rates[t % 2]);
        });
    for (std::thread& w : workers)
        w.join();
    ReleaseCurveTable own;
    own.build(rates[1]);
    for (int t = 0; t < threads; ++t) {
        // Even-numbered threads must hold got[0]'s table and odd-numbered ones got[1]'s, giving
        // one table per rate.
        EXPECT_EQ(got[t].get(), got[t % 2].get());
        EXPECT_EQ(got[t]->sampleRate(), rates[t % 2]);
    }
    // Thread 1 asked for rates[1], so its table must agree with one built directly for that rate.
    EXPECT_EQ(got[1]->at(4.0f), own.at(4.0f));
}

// Five live bins in rows of stride 8, where the three trailing notes are padding.
struct FollowerFixture {
    static constexpr int bins = 5, stride = 8;
    float notes[stride] = {16, 40, 60, 80, 136, 0, 0, 0};
    BinLevelFollower follower;

    std::vector<float> run(BinLevelFollower::Kind kind, float initial, const std::vector<float>& levels, int frames)
    {
        // The reset arguments are the same in every test, so only the kind, the seed and the level
        // pattern vary between runs.
        follower.reset(kind, initial, 0.0008f, 0.1308f, 0.005f, 48000.0f);
        follower.prepare(notes, bins, levels.data());
        std::vector<float> out(levels.size());
        follower.run(spectralKernels(), levels.data(), out.data(), stride, frames);
        return out;
    }
};

TEST(BinLevelFollower, ConstantLevelDrivesCrestToOne)
{
    FollowerFixture fx;
    const int frames = 96000;
    std::vector<float> levels(frames * fx.stride, 0.25f);
    std::vector<float> out = fx.run(BinLevelFollower::crest, 4.0f, levels, frames);
    // Frame 0 still reads close to the seed of 4.0.
    EXPECT_NEAR(out[fx.stride * 0 + 0], 4.0f, 0.2f); // starts from the seeded output
    // After 96000 frames (two seconds at 48 kHz) of a constant 0.25, every bin's crest must be
    // within 0.001 of 1.
    for (int b = 0; b < fx.bins; ++b)
        EXPECT_NEAR(out[(frames - 1) * fx.stride + b], 1.0f, 1e-3f) << b;
}

TEST(BinLevelFollower, DepthMeasuresMeanMinusTrough)
{
    FollowerFixture fx;
    const int frames = 9600;
    std::vector<float> levels(frames * fx.stride);
    // Levels alternate between 1.0 and 0.5 on every frame, and the last depth in bin 2 must lie
    // strictly between 0.1 and 0.5.
    for (int j = 0; j < frames; ++j)
        for (int b = 0; b < fx.stride; ++b)
            levels[j * fx.stride + b] = j % 2 ? 1.0f : 0.5f;
    std::vector<float> out = fx.run(BinLevelFollower::depth, 0.0f, levels, frames);
    float last = out[(frames - 1) * fx.stride + 2];
    EXPECT_GT(last, 0.1f);
    EXPECT_LT(last, 0.5f);
}

TEST(BinLevelFollower, NonFiniteLevelsAreSilenceAndStateRecovers)
{
    FollowerFixture fx;
    const int frames = 48000;
    std::vector<float> clean(frames * fx.stride, 0.1f), levels = clean;
    // A NaN, +inf and -inf are placed in bins 1, 2 and 3 at frames 10, 11 and 12. After one
    // second, those bins must match a clean run to within 1e-3.
    levels[10 * fx.stride + 1] = NAN;
    levels[11 * fx.stride + 2] = INFINITY;
    levels[12 * fx.stride + 3] = -INFINITY;
    for (auto kind : {BinLevelFollower::crest, BinLevelFollower::depth}) {
        std::vector<float> expected = fx.run(kind, 4.0f, clean, frames);
        std::vector<float> out = fx.run(kind, 4.0f, levels, frames);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        for (int b = 1; b < 4; ++b)
            EXPECT_NEAR(out[(frames - 1) * fx.stride + b], expected[(frames - 1) * fx.stride + b], 1e-3f);
    }
}

TEST(BinGainSmoother, AttackWhenFallingReleaseWhenRising)
{
    ReleaseCurveTable table;
    table.build(48000.0f);
    const int stride = 4, frames = 4800;
    BinGainSmoother smoother;
    smoother.reset(1.0, 48000.0f);
    // Every bin gets the same 0.01 attack, and a crest of 4 everywhere makes table.at(4) the
    // release speed.
    double attack[stride] = {0.01, 0.01, 0.01, 0.01};
    std::vector<float> crest(frames * stride, 4.0f), target(frames * stride, 0.5f);
    std::vector<float> out(frames * stride);
    smoother.run(spectralKernels(), table, attack, 0.02f, crest.data(), target.data(), out.data(), stride, frames);
    // Falling from 1.0 toward 0.5, the first frame already drops, and by frame 4800 the gain has
    // reached 0.5.
    EXPECT_LT(out[0], 1.0);
    EXPECT_NEAR(out.back(), 0.5, 1e-6); // the attack reaches the target
    // Rising back to 1 goes at the release speed T(4) x release per sample.
    std::fill(target.begin(), target.end(), 1.0f);
    smoother.run(spectralKernels(), table, attack, 0.02f, crest.data(), target.data(), out.data(), stride, 100);
    double step = out[99 * stride] - out[98 * stride];
    double expected = (1.0 - out[98 * stride]) * table.at(4.0f) * 0.02;
    EXPECT_NEAR(step, expected, expected * 0.02);
}

} // namespace
