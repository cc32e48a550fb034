// Every optimised kernel build against the scalar reference, over a table of lengths, with guard
// zones after every output so that writes past the end show up.
#include "engine/level_followers.h"
#include "engine/spectral_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace zarn;

namespace {

constexpr int lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 32, 64, 65, 999};
constexpr double guardValue = -12345.0;
constexpr int guard = 8;
// 20 lanes: two full 8-lane passes plus a 4-lane tail for the widest builds.
constexpr int bins = 17, stride = 20;

std::vector<const SpectralKernels*> optimisedBuilds()
{
    std::vector<const SpectralKernels*> builds{&portableKernels()};
    if (const SpectralKernels* avx2 = avx2Kernels())
        builds.push_back(avx2);
    if (const SpectralKernels* avx512 = avx512Kernels())
        builds.push_back(avx512);
    return builds;
}

template <typename T>
std::vector<T> randomVector(size_t n, std::mt19937& rng, double lo, double hi)
{
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<T> v(n + guard, static_cast<T>(guardValue));
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<T>(dist(rng));
    return v;
}

template <typename T>
void expectClose(const std::vector<T>& expected, const std::vector<T>& actual, double relative, const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size());
    double scale = 1e-30;
    for (T v : expected)
        if (v != static_cast<T>(guardValue))
            scale = std::max(scale, std::fabs(double(v)));
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(double(expected[i]), double(actual[i]), relative * scale) << what << " at " << i;
}

class KernelBuilds : public ::testing::Test {
protected:
    std::mt19937 rng{1234};
};

ResonatorBank randomBank(std::mt19937& rng)
{
    ResonatorBank bank{};
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    bank.damping = 0.9999999403953552;
    bank.sideWeight = 0.92328;
    for (int b = 0; b < bins; ++b) {
        bank.length[b] = 10 + 37 * b;
        bank.delay[b] = 500 - 10 * b;
        bank.combInRe[b] = unit(rng) / bank.length[b];
        bank.combInIm[b] = unit(rng) / bank.length[b];
        bank.combOut[b] = 1.0 / bank.length[b];
        for (int d = 0; d < 3; ++d) {
            double angle = 0.1 * b + 0.01 * d;
            bank.twiddleRe[d][b] = std::cos(angle);
            bank.twiddleIm[d][b] = std::sin(angle);
            bank.stateRe[d][b] = unit(rng);
            bank.stateIm[d][b] = unit(rng);
        }
    }
    return bank;
}

TEST_F(KernelBuilds, ResonateAndResynthesise)
{
    const int history = 1200;
    for (int frames : lengths) {
        std::vector<double> input = randomVector<double>(history + frames, rng, -1.0, 1.0);
        ResonatorBank reference = randomBank(rng);
        std::vector<double> normRe = randomVector<double>(stride, rng, -1, 1), normIm = normRe;
        for (const SpectralKernels* build : optimisedBuilds()) {
            for (bool seed : {false, true}) {
                ResonatorBank a = reference, b = reference;
                std::vector<double> reA(frames * stride + guard, guardValue), imA = reA, reB = reA, imB = reA;
                scalarKernels().resonate(a, stride, input.data() + history, frames, seed, reA.data(), imA.data());
                build->resonate(b, stride, input.data() + history, frames, seed, reB.data(), imB.data());
                expectClose(reA, reB, 1e-12, std::string(build->name) + " re");
                expectClose(imA, imB, 1e-12, std::string(build->name) + " im");
                for (int d = 0; d < 3; ++d)
                    for (int k = 0; k < stride; ++k)
                        ASSERT_NEAR(a.stateRe[d][k], b.stateRe[d][k], 1e-12);

                std::vector<double> outA(frames + guard, guardValue), outB = outA;
                scalarKernels().resynthesise(normRe.data(), normIm.data(), reA.data(), imA.data(), stride, frames,
                                             outA.data());
                build->resynthesise(normRe.data(), normIm.data(), reA.data(), imA.data(), stride, frames, outB.data());
                expectClose(outA, outB, 1e-13, std::string(build->name) + " resynthesis");
            }
        }
    }
}

// The engine cuts the host's blocks into chunks wherever they end: an analysis run in uneven
// pieces must match the reference run in one go, its states handed on between the calls.
TEST_F(KernelBuilds, ResonateInPiecesMatchesOneRun)
{
    const int history = 1200, total = 4000;
    const int pieces[] = {1, 7, 64, 3, 64, 17, 8, 64, 33, 2};
    std::vector<double> input = randomVector<double>(history + total, rng, -1.0, 1.0);
    const ResonatorBank reference = randomBank(rng);
    ResonatorBank a = reference;
    std::vector<double> reA(total * stride), imA = reA;
    scalarKernels().resonate(a, stride, input.data() + history, total, true, reA.data(), imA.data());
    for (const SpectralKernels* build : optimisedBuilds()) {
        ResonatorBank b = reference;
        std::vector<double> reB(total * stride, guardValue), imB = reB;
        for (int done = 0, k = 0; done < total; ++k) {
            const int frames = std::min(pieces[k % std::size(pieces)], total - done);
            build->resonate(b, stride, input.data() + history + done, frames, done == 0, reB.data() + done * stride,
                            imB.data() + done * stride);
            done += frames;
        }
        expectClose(reA, reB, 1e-12, std::string(build->name) + " re in pieces");
        expectClose(imA, imB, 1e-12, std::string(build->name) + " im in pieces");
    }
}

// After the history was cleared, a bin's values stay exactly 0 until its window reaches the first
// sample (a detector with a large weight would hear any residue there), and every build must give
// those zeros where the reference does: in one run, with the onset at the run's first, middle or
// last frame, and in uneven pieces.
TEST_F(KernelBuilds, ResonateFromSilenceKeepsTheReferenceZeros)
{
    const int history = 1200, total = 700;
    const int pieces[] = {1, 7, 64, 3, 64, 17, 8, 64, 33, 2};
    ResonatorBank silent = randomBank(rng);
    for (int d = 0; d < 3; ++d)
        std::fill_n(silent.stateRe[d], maxBinStride, 0.0), std::fill_n(silent.stateIm[d], maxBinStride, 0.0);
    // Lane b first reads a sample at frame onset + delay_b (340 .. 500).
    for (int onset : {-500, -470, -403, -341, -250}) {
        std::vector<double> input = randomVector<double>(history + total, rng, -1.0, 1.0);
        std::fill_n(input.begin(), history + onset, 0.0);
        auto expectSame = [&](const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
            expectClose(a, b, 1e-12, what);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(a[i] == 0.0, b[i] == 0.0) << what << " at frame " << i / stride << ", lane " << i % stride;
        };
        for (const SpectralKernels* build : optimisedBuilds()) {
            const std::string what = std::string(build->name) + ", onset " + std::to_string(onset);
            for (int frames : {1, 2, 31, 64, 65, 360, total}) {
                for (bool seed : {false, true}) {
                    ResonatorBank a = silent, b = silent;
                    std::vector<double> reA(frames * stride), imA = reA, reB = reA, imB = reA;
                    scalarKernels().resonate(a, stride, input.data() + history, frames, seed, reA.data(), imA.data());
                    build->resonate(b, stride, input.data() + history, frames, seed, reB.data(), imB.data());
                    expectSame(reA, reB, what + ", " + std::to_string(frames) + " frames re");
                    expectSame(imA, imB, what + ", " + std::to_string(frames) + " frames im");
                }
            }
            ResonatorBank a = silent, b = silent;
            std::vector<double> reA(total * stride), imA = reA, reB = reA, imB = reA;
            scalarKernels().resonate(a, stride, input.data() + history, total, false, reA.data(), imA.data());
            for (int done = 0, k = 0; done < total; ++k) {
                const int frames = std::min(pieces[k % std::size(pieces)], total - done);
                build->resonate(b, stride, input.data() + history + done, frames, false, reB.data() + done * stride,
                                imB.data() + done * stride);
                done += frames;
            }
            expectSame(reA, reB, what + " in pieces re");
            expectSame(imA, imB, what + " in pieces im");
        }
    }
}

TEST_F(KernelBuilds, ResonateAtOtherDampings)
{
    const int history = 1200, frames = 65;
    std::vector<double> input = randomVector<double>(history + frames, rng, -1.0, 1.0);
    for (double damping : {0.0, 0.25, 0.5, 0.9}) {
        ResonatorBank reference = randomBank(rng);
        reference.damping = damping;
        for (const SpectralKernels* build : optimisedBuilds()) {
            ResonatorBank a = reference, b = reference;
            std::vector<double> reA(frames * stride + guard, guardValue), imA = reA, reB = reA, imB = reA;
            scalarKernels().resonate(a, stride, input.data() + history, frames, false, reA.data(), imA.data());
            build->resonate(b, stride, input.data() + history, frames, false, reB.data(), imB.data());
            const std::string what = std::string(build->name) + " at damping " + std::to_string(damping);
            expectClose(reA, reB, 1e-12, what + " re");
            expectClose(imA, imB, 1e-12, what + " im");
        }
    }
}

TEST_F(KernelBuilds, FollowersAndSmoother)
{
    // 8 kHz takes the vector builds' general power for the release speeds, 22.05 kHz the series
    // close to the end of its range, 48 kHz the series a term shorter, well within its range.
    ReleaseCurveTable tables[3];
    tables[0].build(8000.0f);
    tables[1].build(22050.0f);
    tables[2].build(48000.0f);
    for (int frames : lengths) {
        std::vector<float> levels = randomVector<float>(frames * stride, rng, 1e-7, 2.0);
        // Levels that are not finite numbers (and one too large to be a level) are heard as
        // silence, in every lane of a vector.
        const float notLevels[] = {NAN, INFINITY, -INFINITY, 3.2e38f, -NAN};
        for (int k = 0; k < int(std::size(notLevels)) && 3 + 3 * k < frames * stride; ++k)
            levels[3 + 3 * k] = notLevels[k];
        FollowerLanes reference{};
        for (int b = 0; b < stride; ++b) {
            reference.coefficient[b] = 0.9f + 0.005f * b;
            reference.f[b] = reference.g[b] = 0.5f;
            reference.h[b] = 1.0f;
        }
        for (const SpectralKernels* build : optimisedBuilds()) {
            for (int kind = 0; kind < 2; ++kind) {
                FollowerLanes a = reference, b = reference;
                std::vector<float> outA(frames * stride + guard, float(guardValue)), outB = outA;
                auto follow = [&](const SpectralKernels& k) { return kind ? k.followDepth : k.followCrest; };
                follow(scalarKernels())(a, 0.026f, levels.data(), outA.data(), stride, frames);
                follow(*build)(b, 0.026f, levels.data(), outB.data(), stride, frames);
                expectClose(outA, outB, 1e-6, std::string(build->name) + (kind ? " depth" : " crest"));
            }
            for (const ReleaseCurveTable& table : tables) {
                std::vector<float> crest = randomVector<float>(frames * stride, rng, 0.5, 2000.0);
                std::vector<float> target = randomVector<float>(frames * stride, rng, 0.0, 1.0);
                std::vector<double> attack = randomVector<double>(stride, rng, 0.001, 0.1);
                SmootherLanes a{}, b{};
                for (int k = 0; k < stride; ++k)
                    a.gain[k] = b.gain[k] = a.speed[k] = b.speed[k] = 1.0;
                std::vector<float> outA(frames * stride + guard, float(guardValue)), outB = outA;
                scalarKernels().smoothGains(a, table.curve(), attack.data(), 0.01f, 0.81, crest.data(),
                                            target.data(), outA.data(), stride, frames);
                build->smoothGains(b, table.curve(), attack.data(), 0.01f, 0.81, crest.data(), target.data(),
                                   outB.data(), stride, frames);
                expectClose(outA, outB, 1e-6,
                            std::string(build->name) + " smoother at " + std::to_string(table.sampleRate()));
            }
        }
    }
}

// A slow release moves the gain by less than half a float's step per frame, so it only gets
// anywhere if the smoother keeps more than a float of it; run in the uneven pieces the engine
// cuts, at the row widths of the analysis, it must follow the reference run in one go.
TEST_F(KernelBuilds, SlowReleaseInPiecesFollowsTheReference)
{
    const int total = 20000;
    const int pieces[] = {1, 7, 64, 3, 64, 17, 8, 64, 33, 2};
    ReleaseCurveTable table;
    table.build(48000.0f);
    for (int width : {20, 44, 64}) {
        // Crest 1.5 gives a release speed of about 0.0086, times 3e-6: steps of 1.3e-8 from 0.5.
        std::vector<float> crest(total * width, 1.5f), target(total * width, 1.0f);
        std::vector<double> attack(maxBinStride, 0.05);
        SmootherLanes reference{};
        for (int b = 0; b < width; ++b) {
            reference.gain[b] = 0.5 + 1e-3 * b;
            reference.speed[b] = 2.5e-8;
        }
        SmootherLanes a = reference;
        std::vector<float> outA(total * width);
        scalarKernels().smoothGains(a, table.curve(), attack.data(), 3e-6f, 0.81, crest.data(), target.data(),
                                    outA.data(), width, total);
        ASSERT_GT(outA.back() - outA[width - 1], 1e-4f) << "the release moves the gain";
        for (const SpectralKernels* build : optimisedBuilds()) {
            SmootherLanes b = reference;
            std::vector<float> outB(total * width);
            for (int done = 0, k = 0; done < total; ++k) {
                const int frames = std::min(pieces[k % std::size(pieces)], total - done);
                build->smoothGains(b, table.curve(), attack.data(), 3e-6f, 0.81, crest.data() + done * width,
                                   target.data() + done * width, outB.data() + done * width, width, frames);
                done += frames;
            }
            expectClose(outA, outB, 1e-6, std::string(build->name) + " at " + std::to_string(width) + " lanes");
        }
    }
}

// Every row width the analysis has, so that each way a build splits a row into vectors (and a
// last partial one) is taken: the outputs match the reference, the lanes past the stride stay
// untouched in the states and the outputs.
TEST_F(KernelBuilds, FollowersAtEveryStride)
{
    constexpr int frames = 37;
    for (int width = 4; width <= maxBinStride; width += 4) {
        std::vector<float> levels = randomVector<float>(frames * width, rng, 1e-7, 2.0);
        FollowerLanes reference{};
        for (int b = 0; b < maxBinStride; ++b) {
            reference.coefficient[b] = 0.9f + 0.0015f * b;
            reference.f[b] = reference.g[b] = 0.5f + 0.01f * b;
            reference.h[b] = 1.0f + 0.02f * b;
        }
        for (const SpectralKernels* build : optimisedBuilds()) {
            for (int kind = 0; kind < 2; ++kind) {
                const std::string what = std::string(build->name) + (kind ? " depth" : " crest") + " at " +
                                         std::to_string(width) + " lanes";
                FollowerLanes a = reference, b = reference;
                std::vector<float> outA(frames * width + guard, float(guardValue)), outB = outA;
                auto follow = [&](const SpectralKernels& k) { return kind ? k.followDepth : k.followCrest; };
                follow(scalarKernels())(a, 0.026f, levels.data(), outA.data(), width, frames);
                follow(*build)(b, 0.026f, levels.data(), outB.data(), width, frames);
                expectClose(outA, outB, 1e-6, what);
                for (int lane = 0; lane < maxBinStride; ++lane) {
                    const float tolerance = lane < width ? 1e-5f * std::fabs(a.h[lane]) : 0.0f;
                    ASSERT_NEAR(a.h[lane], b.h[lane], tolerance) << what << " state h " << lane;
                    if (lane < width) {
                        // The next call goes on from the states as the reference's would.
                        const float level = 1e-5f * std::max(std::fabs(a.f[lane]), std::fabs(a.g[lane]));
                        ASSERT_NEAR(a.g[lane], b.g[lane], level) << what << " state g " << lane;
                        ASSERT_NEAR(a.f[lane], b.f[lane], level) << what << " state f " << lane;
                    } else {
                        ASSERT_EQ(b.g[lane], reference.g[lane]) << what << " lane " << lane;
                        ASSERT_EQ(b.f[lane], reference.f[lane]) << what << " lane " << lane;
                    }
                }
            }
        }
    }
}

// The smoother at every row width: each way a build groups a row's lanes (whole vectors side by
// side, a short vector beside them, a masked last one) follows the reference with each way of
// working out the release speeds (the power at 8 kHz, the quartic at 22.05 kHz, the cubic at
// 48 kHz), and the lanes past the width keep their states.
TEST_F(KernelBuilds, SmootherAtEveryStride)
{
    constexpr int frames = 37;
    ReleaseCurveTable tables[3];
    tables[0].build(8000.0f);
    tables[1].build(22050.0f);
    tables[2].build(48000.0f);
    std::vector<double> attack = randomVector<double>(maxBinStride, rng, 0.001, 0.1);
    for (int width = 4; width <= maxBinStride; width += 4) {
        // Crest factors over the release curve's whole range and past it, as many near 1 as near the top.
        std::vector<float> crest = randomVector<float>(frames * width, rng, std::log(0.5), std::log(1100.0));
        for (float& c : crest)
            c = std::exp(c);
        std::vector<float> target = randomVector<float>(frames * width, rng, 0.0, 1.0);
        SmootherLanes reference{};
        for (int b = 0; b < maxBinStride; ++b) {
            reference.gain[b] = 0.3 + 0.01 * b;
            reference.speed[b] = 0.001 * b;
        }
        for (const SpectralKernels* build : optimisedBuilds()) {
            for (const ReleaseCurveTable& table : tables) {
                const std::string what = std::string(build->name) + " smoother at " + std::to_string(width) +
                                         " lanes, " + std::to_string(int(table.sampleRate())) + " Hz";
                SmootherLanes a = reference, b = reference;
                std::vector<float> outA(frames * width + guard, float(guardValue)), outB = outA;
                scalarKernels().smoothGains(a, table.curve(), attack.data(), 0.3f, 0.81, crest.data(),
                                            target.data(), outA.data(), width, frames);
                build->smoothGains(b, table.curve(), attack.data(), 0.3f, 0.81, crest.data(), target.data(),
                                   outB.data(), width, frames);
                expectClose(outA, outB, 1e-6, what);
                for (int lane = 0; lane < maxBinStride; ++lane) {
                    if (lane < width) {
                        ASSERT_NEAR(a.gain[lane], b.gain[lane], 1e-6) << what << " gain " << lane;
                    } else {
                        ASSERT_EQ(b.gain[lane], reference.gain[lane]) << what << " lane " << lane;
                        ASSERT_EQ(b.speed[lane], reference.speed[lane]) << what << " lane " << lane;
                    }
                }
            }
        }
    }
}

TEST_F(KernelBuilds, DetectorStaticGainAndApply)
{
    for (int frames : lengths) {
        const int n = frames * stride;
        std::vector<float> weight = randomVector<float>(stride, rng, 0.0, 2.0);
        std::vector<float> curve = randomVector<float>(stride, rng, 0.5, 2.0);
        for (const SpectralKernels* build : optimisedBuilds()) {
            const std::string name = build->name;
            for (int channels : {1, 2}) {
                for (bool replace : {false, true}) {
                    std::vector<double> re0 = randomVector<double>(n, rng, -1, 1), im0 = randomVector<double>(n, rng, -1, 1);
                    std::vector<double> re1 = randomVector<double>(n, rng, -1, 1), im1 = randomVector<double>(n, rng, -1, 1);
                    std::vector<double> re0b = re0, im0b = im0, re1b = re1, im1b = im1;
                    std::vector<float> l0(n + guard, float(guardValue)), l1 = l0, l0b = l0, l1b = l0;
                    double* reA[2] = {re0.data(), re1.data()};
                    double* imA[2] = {im0.data(), im1.data()};
                    double* reB[2] = {re0b.data(), re1b.data()};
                    double* imB[2] = {im0b.data(), im1b.data()};
                    float* lA[2] = {l0.data(), l1.data()};
                    float* lB[2] = {l0b.data(), l1b.data()};
                    scalarKernels().detect(reA, imA, channels, 1.25f, -0.25f, weight.data(), lA, replace, stride, frames);
                    build->detect(reB, imB, channels, 1.25f, -0.25f, weight.data(), lB, replace, stride, frames);
                    expectClose(l0, l0b, 1e-6, name + " level 0");
                    expectClose(l1, l1b, 1e-6, name + " level 1");
                    expectClose(re0, re0b, 1e-6, name + " sidechain 0");
                    expectClose(im1, im1b, 1e-6, name + " sidechain 1");
                }
                std::vector<float> g0 = randomVector<float>(n, rng, 0, 1), g1 = randomVector<float>(n, rng, 0, 1);
                std::vector<double> re0 = randomVector<double>(n, rng, -1, 1), im0 = re0, re1 = re0, im1 = re0;
                std::vector<double> re0b = re0, im0b = im0, re1b = re1, im1b = im1;
                const float* gains[2] = {g0.data(), g1.data()};
                double* reA[2] = {re0.data(), re1.data()};
                double* imA[2] = {im0.data(), im1.data()};
                double* reB[2] = {re0b.data(), re1b.data()};
                double* imB[2] = {im0b.data(), im1b.data()};
                scalarKernels().applyGains(gains, curve.data(), channels, 0.7, reA, imA, stride, frames);
                build->applyGains(gains, curve.data(), channels, 0.7, reB, imB, stride, frames);
                expectClose(re0, re0b, 1e-14, name + " apply 0");
                expectClose(im1, im1b, 1e-14, name + " apply 1");

                // In one pass, with the gains shaped in single precision: the same as the scalar build,
                // and as applying and resynthesising apart to a float's rounding (which the sums of
                // terms of either sign magnify).
                std::vector<double> normRe = randomVector<double>(stride, rng, -1, 1);
                std::vector<double> normIm = randomVector<double>(stride, rng, -1, 1);
                const double* binsRe[2] = {re1.data(), re1.data()};
                const double* binsIm[2] = {im1.data(), re0.data()};
                std::vector<double> outA0(frames + guard, guardValue), outA1 = outA0, outB0 = outA0, outB1 = outA0;
                double* outA[2] = {outA0.data(), outA1.data()};
                double* outB[2] = {outB0.data(), outB1.data()};
                scalarKernels().applyAndResynthesise(gains, curve.data(), channels, 0.7, normRe.data(), normIm.data(),
                                                     binsRe, binsIm, stride, frames, outA);
                build->applyAndResynthesise(gains, curve.data(), channels, 0.7, normRe.data(), normIm.data(),
                                            binsRe, binsIm, stride, frames, outB);
                expectClose(outA0, outB0, 1e-6, name + " apply and resynthesise 0");
                expectClose(outA1, outB1, 1e-6, name + " apply and resynthesise 1");
                std::vector<double> apartRe0 = re1, apartIm0 = im1, apartRe1 = re1, apartIm1 = re0;
                double* apartRe[2] = {apartRe0.data(), apartRe1.data()};
                double* apartIm[2] = {apartIm0.data(), apartIm1.data()};
                scalarKernels().applyGains(gains, curve.data(), channels, 0.7, apartRe, apartIm, stride, frames);
                for (int c = 0; c < channels; ++c) {
                    std::vector<double> apart(frames + guard, guardValue);
                    scalarKernels().resynthesise(normRe.data(), normIm.data(), apartRe[c], apartIm[c], stride, frames,
                                                 apart.data());
                    expectClose(apart, c ? outA1 : outA0, 1e-5, name + " apart " + std::to_string(c));
                }
            }
            std::vector<float> levels = randomVector<float>(frames, rng, 1e-6, 100.0);
            std::vector<float> depth = randomVector<float>(frames, rng, 0.0, 1.0);
            if (frames > 2)
                levels[2] = NAN;
            std::vector<float> gA = levels, gB = levels;
            scalarKernels().staticGain(gA.data(), depth.data(), 0.05f, 1.0f / 3.0f - 1.0f, frames);
            build->staticGain(gB.data(), depth.data(), 0.05f, 1.0f / 3.0f - 1.0f, frames);
            for (int i = 0; i < frames + guard; ++i)
                ASSERT_NEAR(gA[i], gB[i], 2e-6f * std::fabs(gA[i])) << name << " static gain at " << i;
        }
    }
}

// Levels from silence to the clamp at 1e30 over thresholds far outside the parameter's range, at
// ratios from 1 (exponent 0) to infinity: the power's exponent spans far beyond a float's range
// (the quotient level / threshold itself stays finite), and every build gives the reference's gains.
TEST_F(KernelBuilds, StaticGainAtExtremes)
{
    std::vector<float> levels = {1e-12f, 1e-10f, 1e-7f, 0.01f, 1.0f, 1e10f, 1e30f, 3e38f, INFINITY, NAN, -1.0f, 0.0f,
                                 2e-38f, 1e-20f, 5e19f, 1e25f};
    levels.insert(levels.end(), levels.begin(), levels.end()); // the widest builds' full vectors too
    levels.insert(levels.end(), levels.begin(), levels.begin() + 4);
    const std::vector<float> depth(levels.size(), 0.5f);
    for (const SpectralKernels* build : optimisedBuilds()) {
        for (float threshold : {1e-8f, 1e-4f, 1.0f, 1e20f, 1e30f}) {
            for (float exponent : {0.0f, -0.05f, -0.5f, -1.0f}) {
                std::vector<float> a = levels, b = levels;
                scalarKernels().staticGain(a.data(), depth.data(), threshold, exponent, int(a.size()));
                build->staticGain(b.data(), depth.data(), threshold, exponent, int(b.size()));
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_NEAR(a[i], b[i], 2e-6f * std::fabs(a[i]))
                        << build->name << " threshold " << threshold << " exponent " << exponent << " at " << i;
            }
        }
    }
}

// The smoother takes a gain above its last one for a release, so no build may give a gain above 1,
// however close to the threshold the level; and a cell's gain may not depend on where a call puts
// it (at the end of a call, a vector's rest of four lanes or fewer): calls of 4 and 12 cells give
// the same bits as one call over them all.
TEST_F(KernelBuilds, StaticGainAtMostOneAndAlikeInAnyCall)
{
    const std::vector<float> depth(64, 0.0f);
    for (const SpectralKernels* build : optimisedBuilds()) {
        for (float threshold : {1e-8f, 0.0123f, 0.5f, 1.0f, 3.7f, 1e20f}) {
            for (float exponent : {-0.05f, -0.4f, -1.0f}) {
                std::vector<float> levels(64, threshold); // the threshold -32 .. +31 ulps
                for (int i = 0; i < 64; ++i)
                    for (int step = 0; step < std::abs(i - 32); ++step)
                        levels[i] = std::nextafter(levels[i], i < 32 ? 0.0f : INFINITY);
                std::vector<float> whole = levels;
                build->staticGain(whole.data(), depth.data(), threshold, exponent, 64);
                std::vector<float> pieces = levels;
                for (int at = 0; at < 64; at += 16) {
                    build->staticGain(pieces.data() + at, depth.data(), threshold, exponent, 4);
                    build->staticGain(pieces.data() + at + 4, depth.data(), threshold, exponent, 12);
                }
                for (int i = 0; i < 64; ++i) {
                    ASSERT_LE(whole[i], 1.0f) << build->name << " threshold " << threshold << " at " << i;
                    ASSERT_EQ(whole[i], pieces[i]) << build->name << " threshold " << threshold << " at " << i;
                }
            }
        }
    }
}

// Each channel's own levels at the engine's row widths, where some groups of a row take another
// route to the square root: bins from 1e-25 to 1e19 with silence, infinities and NaN among them,
// at every lane. Every level within 1e-6 of the reference's, each on its own scale; silence at
// the floor, infinity and NaN as they are.
TEST_F(KernelBuilds, OwnLevelsOverTheFloatRange)
{
    const double specials[] = {0.0, -0.0, 1e-310, 1e-22, 1e19, 1e300, INFINITY, -INFINITY, NAN};
    std::uniform_real_distribution<double> exponent(-25.0, 18.0), sign(-1.0, 1.0);
    for (int rowStride : {44, 64}) {
        const int frames = 13, n = frames * rowStride;
        std::vector<float> weight = randomVector<float>(rowStride, rng, 0.0, 2.0);
        weight[5] = 0.0f;
        std::vector<double> part[4];
        for (int k = 0; k < 4; ++k) {
            part[k].resize(n);
            for (int i = 0; i < n; ++i)
                part[k][i] = std::copysign(std::pow(10.0, exponent(rng)), sign(rng));
        }
        for (int k = 0; k < 4; ++k) // a period prime to every vector width: each value at every lane
            for (int i = k; i < n; i += 5)
                part[k][i] = specials[(i / 5 + k) % std::size(specials)];
        // One channel at a time: the reference's stereo detector weighs the other channel's bins by
        // zero, which turns its infinities into NaN here.
        for (const SpectralKernels* build : optimisedBuilds()) {
            for (int c = 0; c < 2; ++c) {
                std::vector<double> re = part[c], im = part[2 + c];
                std::vector<float> a(n), b(n);
                double* res[2] = {re.data(), nullptr};
                double* ims[2] = {im.data(), nullptr};
                float* levelsA[2] = {a.data(), nullptr};
                float* levelsB[2] = {b.data(), nullptr};
                scalarKernels().detect(res, ims, 1, 1.0f, 0.0f, weight.data(), levelsA, false, rowStride, frames);
                build->detect(res, ims, 1, 1.0f, 0.0f, weight.data(), levelsB, false, rowStride, frames);
                for (int i = 0; i < n; ++i) {
                    const std::string what = std::string(build->name) + " stride " + std::to_string(rowStride) +
                                             " bins " + std::to_string(c) + " at " + std::to_string(i);
                    if (std::isnan(a[i]))
                        ASSERT_TRUE(std::isnan(b[i])) << what << ": " << b[i];
                    else if (std::isinf(a[i]) || a[i] == 1e-7f)
                        ASSERT_EQ(a[i], b[i]) << what;
                    else
                        ASSERT_NEAR(a[i], b[i], 1e-6 * a[i]) << what;
                }
            }
        }
    }
}

// Rows whose last group is narrower than a vector in every build: 8, 12 and 4 lanes past the last
// full group of sixteen, 4 past a group of eight, at the engine's own sizes.
TEST_F(KernelBuilds, RowTailsAtOtherStrides)
{
    for (auto [rowBins, rowStride] : {std::pair{21, 24}, {43, 44}, {63, 64}, {33, 36}}) {
        for (int frames : {1, 3, 17}) {
            const int n = frames * rowStride;
            std::vector<float> weight = randomVector<float>(rowStride, rng, 0.0, 2.0);
            std::vector<float> curve = randomVector<float>(rowStride, rng, 0.5, 2.0);
            std::vector<double> normRe = randomVector<double>(rowStride, rng, -1, 1);
            std::vector<double> normIm = randomVector<double>(rowStride, rng, -1, 1);
            std::vector<float> g0 = randomVector<float>(n, rng, 0, 1), g1 = randomVector<float>(n, rng, 0, 1);
            std::vector<double> re0 = randomVector<double>(n, rng, -1, 1), im0 = randomVector<double>(n, rng, -1, 1);
            std::vector<double> re1 = randomVector<double>(n, rng, -1, 1), im1 = randomVector<double>(n, rng, -1, 1);
            const float* gains[2] = {g0.data(), g1.data()};
            const double* binsRe[2] = {re0.data(), re1.data()};
            const double* binsIm[2] = {im0.data(), im1.data()};
            for (const SpectralKernels* build : optimisedBuilds()) {
                const std::string name = std::string(build->name) + " stride " + std::to_string(rowStride);
                // Channels apart, pulled part of the way and all the way together.
                for (double link : {0.0, 0.3, 1.0}) {
                    std::vector<double> outA0(frames + guard, guardValue), outA1 = outA0, outB0 = outA0, outB1 = outA0;
                    double* outA[2] = {outA0.data(), outA1.data()};
                    double* outB[2] = {outB0.data(), outB1.data()};
                    scalarKernels().applyAndResynthesise(gains, curve.data(), 2, link, normRe.data(), normIm.data(),
                                                         binsRe, binsIm, rowStride, frames, outA);
                    build->applyAndResynthesise(gains, curve.data(), 2, link, normRe.data(), normIm.data(), binsRe,
                                                binsIm, rowStride, frames, outB);
                    const std::string what = name + " link " + std::to_string(link) + " apply and resynthesise ";
                    expectClose(outA0, outB0, 1e-6, what + "0");
                    expectClose(outA1, outB1, 1e-6, what + "1");
                }
                for (bool replace : {false, true}) {
                    std::vector<double> r0a = re0, i0a = im0, r1a = re1, i1a = im1, r0b = re0, i0b = im0, r1b = re1,
                                        i1b = im1;
                    std::vector<float> l0a(n + guard, float(guardValue)), l1a = l0a, l0b = l0a, l1b = l0a;
                    double* reA[2] = {r0a.data(), r1a.data()};
                    double* imA[2] = {i0a.data(), i1a.data()};
                    double* reB[2] = {r0b.data(), r1b.data()};
                    double* imB[2] = {i0b.data(), i1b.data()};
                    float* lA[2] = {l0a.data(), l1a.data()};
                    float* lB[2] = {l0b.data(), l1b.data()};
                    scalarKernels().detect(reA, imA, 2, 0.75f, 0.25f, weight.data(), lA, replace, rowStride, frames);
                    build->detect(reB, imB, 2, 0.75f, 0.25f, weight.data(), lB, replace, rowStride, frames);
                    expectClose(l0a, l0b, 1e-6, name + " level 0");
                    expectClose(l1a, l1b, 1e-6, name + " level 1");
                    expectClose(r1a, r1b, 1e-6, name + " sidechain re 1");
                    expectClose(i0a, i0b, 1e-6, name + " sidechain im 0");
                }
                std::vector<float> a = g0, b = g0, scratchA(n), scratchB(n);
                scalarKernels().blurTwice(9, 7, rowBins, a.data(), scratchA.data(), rowStride, frames);
                build->blurTwice(9, 7, rowBins, b.data(), scratchB.data(), rowStride, frames);
                expectClose(a, b, 1e-14, name + " blur twice");
            }
        }
    }
}

// A frame's resynthesis sum must come out the same to the bit whether the frame is resynthesised
// alone or among others (the builds fold several frames' sums together), so that the output
// never depends on the block size.
TEST_F(KernelBuilds, ResynthesisOfAFrameAloneOrAmongOthers)
{
    const int frames = 19, n = frames * stride;
    std::vector<float> curve = randomVector<float>(stride, rng, 0.5, 2.0);
    std::vector<double> normRe = randomVector<double>(stride, rng, -1, 1), normIm = randomVector<double>(stride, rng, -1, 1);
    std::vector<float> g0 = randomVector<float>(n, rng, 0, 1), g1 = randomVector<float>(n, rng, 0, 1);
    std::vector<double> re0 = randomVector<double>(n, rng, -1, 1), im0 = randomVector<double>(n, rng, -1, 1);
    std::vector<double> re1 = randomVector<double>(n, rng, -1, 1), im1 = randomVector<double>(n, rng, -1, 1);
    for (const SpectralKernels* build : {&scalarKernels(), &portableKernels(), avx2Kernels(), avx512Kernels()}) {
        if (!build)
            continue;
        for (double link : {0.0, 0.6, 1.0}) {
            std::vector<double> together0(frames), together1(frames), alone0(frames), alone1(frames);
            const float* gains[2] = {g0.data(), g1.data()};
            const double* binsRe[2] = {re0.data(), re1.data()};
            const double* binsIm[2] = {im0.data(), im1.data()};
            double* together[2] = {together0.data(), together1.data()};
            build->applyAndResynthesise(gains, curve.data(), 2, link, normRe.data(), normIm.data(), binsRe, binsIm,
                                        stride, frames, together);
            for (int j = 0; j < frames; ++j) {
                const int at = j * stride;
                const float* frameGains[2] = {g0.data() + at, g1.data() + at};
                const double* frameRe[2] = {re0.data() + at, re1.data() + at};
                const double* frameIm[2] = {im0.data() + at, im1.data() + at};
                double* alone[2] = {alone0.data() + j, alone1.data() + j};
                build->applyAndResynthesise(frameGains, curve.data(), 2, link, normRe.data(), normIm.data(), frameRe,
                                            frameIm, stride, 1, alone);
            }
            EXPECT_EQ(together0, alone0) << build->name << " link " << link;
            EXPECT_EQ(together1, alone1) << build->name << " link " << link;
        }
    }
}

TEST_F(KernelBuilds, Blur)
{
    for (int frames : lengths) {
        std::vector<float> src = randomVector<float>(frames * stride, rng, 0, 1);
        for (const SpectralKernels* build : optimisedBuilds()) {
            for (int box : {1, 2, 3, 5, 11, 13, 27}) {
                std::vector<float> a(frames * stride + guard, float(guardValue)), b = a;
                scalarKernels().blur(box, bins, src.data(), a.data(), stride, frames);
                build->blur(box, bins, src.data(), b.data(), stride, frames);
                expectClose(a, b, 1e-14, std::string(build->name) + " blur " + std::to_string(box));
            }
            for (auto [first, second] : {std::pair{1, 1}, {3, 1}, {11, 9}, {5, 27}, {27, 13}}) {
                std::vector<float> a = src, b = src, scratchA(src.size()), scratchB(src.size());
                scalarKernels().blurTwice(first, second, bins, a.data(), scratchA.data(), stride, frames);
                build->blurTwice(first, second, bins, b.data(), scratchB.data(), stride, frames);
                expectClose(a, b, 1e-14,
                            std::string(build->name) + " blur twice " + std::to_string(first) + "/" + std::to_string(second));
            }
        }
    }
}



// Both followers of the same levels in one pass, in every build and at every row width (each way
// a build splits a row for the pair): each output and each state as the reference's followers
// give them one after the other, non-finite levels heard as silence, and the lanes past the width
// untouched.
TEST_F(KernelBuilds, CrestAndDepthInOnePass)
{
    constexpr int frames = 29;
    for (int width = 4; width <= maxBinStride; width += 4) {
        // Non-finite levels among others, and one alone as the call's last level, where a build's
        // check of the levels ends.
        for (bool lastAlone : {false, true}) {
            std::vector<float> levels = randomVector<float>(frames * width, rng, 1e-7, 2.0);
            if (lastAlone) {
                levels[frames * width - 1] = NAN;
            } else {
                levels[3] = NAN;
                levels[width + 1] = INFINITY;
                levels[2 * width - 1] = -3.2e38f;
            }
            FollowerLanes crest{}, depth{};
            for (int b = 0; b < maxBinStride; ++b) {
                crest.coefficient[b] = 0.9f + 0.0015f * b;
                depth.coefficient[b] = 0.95f + 0.0007f * b;
                crest.f[b] = crest.g[b] = depth.f[b] = 0.5f + 0.01f * b;
                depth.g[b] = 0.2f + 0.005f * b;
                crest.h[b] = 1.0f + 0.02f * b;
                depth.h[b] = 0.1f + 0.01f * b;
            }
            FollowerLanes crestA = crest, depthA = depth;
            std::vector<float> crestOutA(frames * width + guard, float(guardValue)), depthOutA = crestOutA;
            scalarKernels().followCrest(crestA, 0.026f, levels.data(), crestOutA.data(), width, frames);
            scalarKernels().followDepth(depthA, 0.031f, levels.data(), depthOutA.data(), width, frames);
            for (const SpectralKernels* build :
                 {&scalarKernels(), &portableKernels(), avx2Kernels(), avx512Kernels()}) {
                if (!build)
                    continue;
                const std::string what = std::string(build->name) + " at " + std::to_string(width) + " lanes";
                FollowerLanes crestB = crest, depthB = depth;
                std::vector<float> crestOutB(frames * width + guard, float(guardValue)), depthOutB = crestOutB;
                build->followCrestAndDepth(crestB, 0.026f, crestOutB.data(), depthB, 0.031f, depthOutB.data(),
                                           levels.data(), width, frames);
                expectClose(crestOutA, crestOutB, 1e-6, what + " crest");
                expectClose(depthOutA, depthOutB, 1e-6, what + " depth");
                for (auto [a, b, before] : {std::tuple{&crestA, &crestB, &crest}, {&depthA, &depthB, &depth}}) {
                    for (int lane = 0; lane < maxBinStride; ++lane) {
                        if (lane < width) {
                            const float level =
                                1e-5f * std::max({std::fabs(a->f[lane]), std::fabs(a->g[lane]), 1.0f});
                            ASSERT_NEAR(a->g[lane], b->g[lane], level) << what << " state g " << lane;
                            ASSERT_NEAR(a->f[lane], b->f[lane], level) << what << " state f " << lane;
                            ASSERT_NEAR(a->h[lane], b->h[lane], 1e-5f * std::fabs(a->h[lane]))
                                << what << " state h " << lane;
                        } else {
                            ASSERT_EQ(b->g[lane], before->g[lane]) << what << " lane " << lane;
                            ASSERT_EQ(b->f[lane], before->f[lane]) << what << " lane " << lane;
                            ASSERT_EQ(b->h[lane], before->h[lane]) << what << " lane " << lane;
                        }
                    }
                }
            }
        }
    }
}

} // namespace

// The release speeds of every build against the exact 1 - crest^exponent, each way of working
// them out (the cubic, the quartic, the power) at the exponents where it serves, at the bound its
// comment states. A speed is read off the first frame of a smoother with no speed kept from
// before (speed smoothing 1) moving from a gain of 0 towards 1: the gain then steps by the speed.
TEST_F(KernelBuilds, ReleaseSpeedsOfEachWayWithinTheirBounds)
{
    ReleaseCurveTable table;
    table.build(48000.0f);
    const auto exponentAtRate = [](double rate) { return float(-20.0 / (rate * 0.0084672 * std::log(10.0))); };
    // At the largest |y| = |exponent ln(1021)| each way serves, and at rates that take it.
    const auto exponentAtLargestY = [](double y) { return float(-y / std::log(1021.0)); };
    struct Way {
        const char* name;
        float exponent;
        double bound;
    };
    const Way ways[] = {
        {"cubic at its limit", exponentAtLargestY(0.2), 6e-8},
        {"cubic at 48 kHz", exponentAtRate(48000.0), 6e-8},
        {"quartic at its limit", exponentAtLargestY(0.35), 8e-8},
        {"quartic at 22.05 kHz", exponentAtRate(22050.0), 8e-8},
        {"power past the quartic's limit", exponentAtLargestY(0.351), 2.4e-7},
        {"power at 8 kHz", exponentAtRate(8000.0), 2.4e-7},
    };
    // Crests spaced evenly in log2 over the curve's range, with its two ends.
    constexpr int rows = 160;
    std::vector<float> crest(rows * maxBinStride);
    for (size_t i = 0; i < crest.size(); ++i)
        crest[i] = float(std::exp2(std::log2(1021.0) * double(i) / double(crest.size() - 1)));
    const std::vector<float> target(maxBinStride, 1.0f);
    const std::vector<double> attack(maxBinStride, 0.5);
    for (const SpectralKernels* build : optimisedBuilds()) {
        for (const Way& way : ways) {
            const ReleaseCurve curve{table.data(), way.exponent};
            double largest = 0.0;
            float worstCrest = 0.0f;
            for (int row = 0; row < rows; ++row) {
                SmootherLanes lanes{};
                float speed[maxBinStride];
                const float* rowCrest = crest.data() + row * maxBinStride;
                build->smoothGains(lanes, curve, attack.data(), 1.0f, 1.0, rowCrest, target.data(), speed,
                                   maxBinStride, 1);
                for (int b = 0; b < maxBinStride; ++b) {
                    const double exact = -std::expm1(double(way.exponent) * std::log(double(rowCrest[b])));
                    const double error = std::fabs(speed[b] - exact);
                    if (error > largest) {
                        largest = error;
                        worstCrest = rowCrest[b];
                    }
                }
            }
            EXPECT_LE(largest, way.bound) << build->name << ", " << way.name << ", worst at crest " << worstCrest;
        }
    }
}

// A call without lanes has nothing to smooth: every build returns with the states untouched.
TEST_F(KernelBuilds, SmootherWithoutLanesLeavesItsStates)
{
    ReleaseCurveTable table;
    table.build(48000.0f);
    const std::vector<float> cells(maxBinStride, 0.5f);
    const std::vector<double> attack(maxBinStride, 0.05);
    for (const SpectralKernels* build : optimisedBuilds()) {
        SmootherLanes lanes{};
        lanes.gain[0] = 0.25;
        build->smoothGains(lanes, table.curve(), attack.data(), 0.3f, 0.81, cells.data(), cells.data(), nullptr, 0, 5);
        EXPECT_EQ(lanes.gain[0], 0.25) << build->name;
    }
}
