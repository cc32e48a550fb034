// Each lighting pass on small synthetic maps: edge cases checked on the pass's own output, and
// every pass against the double-precision reference.
#include "gui/pbr_compositor.h"
#include "gui/pbr_reference.h"

#include "material_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace norix {
namespace {

// One thread's tile images and a record over the maps, for calling passes directly.
struct PassBench {
    // Sizes every image to the whole map. It then zeroes each accumulator pixel, because the light
    // passes add into the accumulator and the expected values assume a black start. The
    // one-element arrays are the images of thread 0, the index that run passes to processTile.
    explicit PassBench(test::MaterialMaps& maps) : maps(maps)
    {
        output.resize(maps.width, maps.height);
        normals[0].resize(maps.width, maps.height);
        accumulators[0].resize(maps.width, maps.height, 0, 16);
        curvatures[0].resize(maps.width, maps.height);
        for (int32_t y = 0; y < maps.height; ++y)
            for (int32_t x = 0; x < maps.width; ++x)
                accumulators[0].at(x, y) = {0, 0, 0, 0};
    }
    CompositorBuffers buffers()
    {
        // Holds pointers to the maps' diffuse, material and depth images, so changes made to the
        // maps after the bench is built still reach the passes.
        return {output.view(), &maps.diffuse, &maps.material, &maps.depth, normals, accumulators, curvatures};
    }
    IntRect whole() const { return {0, 0, maps.width, maps.height}; }
    // Prepares with a tile size equal to the map and lights one tile covering all of it, so a pass
    // never meets a tile edge inside the map.
    void run(CompositorPass& pass)
    {
        pass.prepareBuffers(maps.width, maps.height, maps.width, maps.height);
        pass.processTile(buffers(), whole(), 0);
    }
    ColorRGBA32F& acc(int32_t x, int32_t y) { return accumulators[0].at(x, y); }

    test::MaterialMaps& maps;
    OwnedImage<ColorRGBA8> output;
    ImageRGB32F normals[1];
    ImageRGBA32F accumulators[1];
    ImageL32F curvatures[1];
};

// Levels are rebuilt after the pixels change; without this the depth levels would still describe
// the earlier contents.
void fillUniform(test::MaterialMaps& maps, ColorRGBA8 diffuse, ColorRGBA8 material, uint16_t depth)
{
    maps.forEachPixel([&](int32_t, int32_t, ColorRGBA8& d, ColorRGBA8& m, uint16_t& z) {
        d = diffuse;
        m = material;
        z = depth;
    });
    maps.rebuildLevels();
}

// Checks only the colour channels, not alpha. The coordinates go into the failure message, and the
// ASSERT stops at the first bad pixel of this call.
void expectAccumulator(PassBench& bench, float r, float g, float b, float tolerance)
{
    for (int32_t y = 0; y < bench.maps.height; ++y)
        for (int32_t x = 0; x < bench.maps.width; ++x) {
            const ColorRGBA32F a = bench.acc(x, y);
            ASSERT_NEAR(a.r, r, tolerance) << x << "," << y;
            ASSERT_NEAR(a.g, g, tolerance) << x << "," << y;
            ASSERT_NEAR(a.b, b, tolerance) << x << "," << y;
        }
}

TEST(PbrPassesTest, FlatDepthIsAFlatFullyLitSurface)
{
    test::MaterialMaps maps(23, 17);
    fillUniform(maps, {255, 255, 255, 0}, {128, 255, 128, 255}, 15000);
    PassBench bench(maps);

    // A uniform depth must give the normal (0, 0, 1) and zero curvature at every pixel, borders
    // included, on a map of odd size.
    PassComputeNormal normals(1);
    bench.run(normals);
    for (int32_t y = 0; y < maps.height; ++y)
        for (int32_t x = 0; x < maps.width; ++x) {
            const ColorRGB32F n = bench.normals[0].at(x, y);
            ASSERT_EQ(n.r, 0.0f);
            ASSERT_EQ(n.g, 0.0f);
            ASSERT_NEAR(n.b, 1.0f, 1e-6f);
            ASSERT_EQ(bench.curvatures[0].at(x, y).l, 0.0f);
        }

    PassAmbientOcclusion occlusion(1); // every level sample equals the depth: factor 1
    bench.run(occlusion);
    expectAccumulator(bench, 0.08125f, 0.08125f, 0.08125f, 1e-6f);

    PassObliqueShadowLight oblique(1); // u >= 0 everywhere: all the light
    oblique.colour = {0.5f, 0.25f, 1.0f};
    // A fresh bench starts with its own zeroed accumulators, so the oblique light is not added on
    // top of the occlusion result above. It shares the same maps.
    PassBench obliqueBench(maps);
    obliqueBench.run(oblique);
    expectAccumulator(obliqueBench, 0.5f, 0.25f, 1.0f, 1e-5f);

    PassDirectionalLight directional(1);
    PassBench directionalBench(maps);
    // The directional pass reads the normals of its own bench, so it is handed the flat normals
    // computed by the first bench.
    directionalBench.normals[0] = std::move(bench.normals[0]);
    directionalBench.run(directional);
    // Traced: e = 0.24 - 0.50196 ≈ -0.01098, f = (0.04975 + 0.5 + 0.01098) / 1.01098 ≈ 0.5546, so
    // each channel should be about 0.481 × 0.5546 ≈ 0.2668.
    const float e = 0.24f - 0.5f * (128.0f / 255.0f);
    const float f = (0.0995037f * 0.5f + 0.5f - e) / (1.0f - e);
    expectAccumulator(directionalBench, 0.481f * f, 0.481f * f, 0.481f * f, 1e-6f);
}

TEST(PbrPassesTest, HighGroundUpRightShadowsAllButTheLeftLight)
{
    test::MaterialMaps maps(32, 32);
    fillUniform(maps, {255, 255, 255, 0}, {128, 255, 128, 255}, 1000);
    // Raises the block x > 12, y < 12 from 1000 to 17000. The pixel (12, 12) lies just outside it,
    // at its lower-left corner.
    maps.forEachPixel([](int32_t x, int32_t y, ColorRGBA8&, ColorRGBA8&, uint16_t& z) {
        if (x > 12 && y < 12)
            z = 17000;
    });
    maps.rebuildLevels();
    PassBench bench(maps);
    PassObliqueShadowLight oblique(1);
    oblique.colour = {1, 1, 1};
    bench.run(oblique);
    // With white light, (12, 12) keeps 0.7 / 1.7 ≈ 0.412 of it.
    EXPECT_NEAR(bench.acc(12, 12).r, 0.7f / 1.7f, 1e-5f);
    EXPECT_NEAR(bench.acc(5, 30).r, 1.0f, 1e-5f); // nothing higher up there
}

TEST(PbrPassesTest, RoughestMaterialHasNoSpecularLight)
{
    test::MaterialMaps maps(19, 11);
    test::fillRandom(maps, 7);
    // Sets the material red channel to 255 at every pixel after the random fill. The tolerance of
    // 0 then demands an exact zero from the specular pass.
    maps.forEachPixel([](int32_t, int32_t, ColorRGBA8&, ColorRGBA8& m, uint16_t&) { m.r = 255; });
    PassBench bench(maps);
    PassComputeNormal normals(1);
    bench.run(normals);
    PassSpecularLight specular(1);
    bench.run(specular);
    expectAccumulator(bench, 0, 0, 0, 0);
}

TEST(PbrPassesTest, SpecularExponentTableSpansItsRange)
{
    PassSpecularLight specular(1);
    // Only the two ends of the table are checked: 548.1 at index 0 and 2.24 at index 255.
    EXPECT_NEAR(specular.exponentTable[0], 548.1f, 0.1f);
    EXPECT_NEAR(specular.exponentTable[255], 2.24f, 1e-5f);
}

TEST(PbrPassesTest, WithoutSkyboxReflectionAddsNothing)
{
    test::MaterialMaps maps(9, 9);
    test::fillRandom(maps, 3);
    PassBench bench(maps);
    PassComputeNormal normals(1);
    bench.run(normals);
    PassSkyboxReflections reflections(1);
    bench.run(reflections);
    expectAccumulator(bench, 0, 0, 0, 0);
    // Assigning an empty image must leave the pass without a skybox, just as it was before any
    // assignment.
    reflections.assignSkybox(OwnedImage<ColorRGBA8>()); // a failed decode: still none
    EXPECT_EQ(reflections.skybox(), nullptr);
}

TEST(PbrPassesTest, AssignedSkyboxBecomesAFullMipmap)
{
    PassSkyboxReflections reflections(1);
    reflections.assignSkybox(test::makeGradientSkybox(1066, 600));
    ASSERT_NE(reflections.skybox(), nullptr);
    const Mipmap<ColorRGBA8>& sky = *reflections.skybox();
    // Flooring each halving of 1066 x 600 gives widths 1066, 533, 266, 133, 66, 33, 16, 8, 4, 2,
    // which is ten levels. Level 9 has a height of 1, so the loop below stops before it.
    EXPECT_EQ(sky.levelCount(), 10u);
    EXPECT_EQ(sky.level(9).width(), 2);
    EXPECT_EQ(sky.level(0).at(5, 0), test::makeGradientSkybox(1066, 600).at(5, 0));
    // A horizontal gradient stays one: every level's top row is bluer than its bottom row.
    for (size_t i = 0; sky.level(i).height() > 1; ++i)
        EXPECT_GT(sky.level(i).at(0, 0).b, sky.level(i).at(0, sky.level(i).height() - 1).b) << i;
}

TEST(PbrPassesTest, ConversionSaturatesAndTurnsNaNToZero)
{
    test::MaterialMaps maps(21, 1); // groups of eight, of four and single pixels
    PassBench bench(maps);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float in[7] = {1.0f, 1.2f, -0.1f, nan, 0.5f, inf, -inf};
    // A value of 0.5 becomes 127, so 127.5 is not rounded up. NaN and -inf give 0, and values
    // above 1 or +inf give 255.
    const uint8_t out[7] = {255, 255, 0, 0, 127, 255, 0};
    for (int32_t x = 0; x < 21; ++x)
        bench.acc(x, 0) = {in[x % 7], in[(x + 1) % 7], in[(x + 2) % 7], nan};
    PassClampAndConvertTo8bit convert(1);
    bench.run(convert);
    for (int32_t x = 0; x < 21; ++x)
        EXPECT_EQ(bench.output.at(x, 0), (ColorRGBA8{out[x % 7], out[(x + 1) % 7], out[(x + 2) % 7], 255})) << x;
}

// --- Against the reference ----------------------------------------------------------------------

struct ReferenceCase {
    const char* name;
    // Every case enables pass 7, and every case except Convert also enables pass 0.
    std::vector<int> passes; // enabled pass indices
    Vec3f specularDirection = defaultLightDirection;
};

class PbrReferenceTest : public testing::TestWithParam<ReferenceCase> {};

// Leaves the passes free to take their AVX2 build again.
struct VectorBuildScope {
    // Runs at scope exit even when an assertion ends the test early, so a later test never
    // inherits the baseline-only setting.
    ~VectorBuildScope() { pbr::allowAvx2(true); }
};

// Assumes both images have the size of a, and compares all four channels, alpha included.
int maxChannelDifference(const OwnedImage<ColorRGBA8>& a, const OwnedImage<ColorRGBA8>& b)
{
    int worst = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x) {
            const ColorRGBA8 p = a.at(x, y), q = b.at(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        }
    return worst;
}

TEST_P(PbrReferenceTest, MatchesTheDoublePrecisionReference)
{
    ThreadPool pool(2, 0, 0);
    PBRCompositor compositor(pool);
    compositor.skyboxPass().assignSkybox(test::makeGradientSkybox(67, 41));
    compositor.setSpecularLightDirection(GetParam().specularDirection);
    // Disables every pass first, whatever the default, so that only the passes the case lists take
    // part.
    for (size_t i = 0; i < compositor.passCount(); ++i)
        compositor.pass(i).enabled = false;
    for (int i : GetParam().passes)
        compositor.pass(size_t(i)).enabled = true;

    struct Size {
        int32_t w, h;
    };
    // Rough random maps in odd sizes, some with only level 0 (a side under 2), and a smooth scene;
    // the baseline build of the passes and, where the processor has it, the AVX2 build.
    const VectorBuildScope restore;
    for (const bool avx2 : {false, true}) {
        pbr::allowAvx2(avx2);
        SCOPED_TRACE(avx2 ? "AVX2 build" : "baseline build");
        // The random seed depends on the size; for example, 37 x 29 gives 37 × 131 + 29 = 4876.
        for (const Size size : {Size{37, 29}, Size{70, 3}, Size{1, 9}, Size{5, 1}, Size{120, 80}}) {
            test::MaterialMaps maps(size.w, size.h);
            if (size.w == 120)
                test::fillScene(maps);
            else
                test::fillRandom(maps, uint32_t(size.w * 131 + size.h));
            OwnedImage<ColorRGBA8> lit, expected;
            lit.resize(size.w, size.h);
            expected.resize(size.w, size.h);
            // The 16 x 16 tile size passed here matches the tilesOf split below. The compositor
            // lights tile by tile, the reference lights the whole area at once, and they may
            // differ by at most one step in any 8-bit channel.
            compositor.prepareBuffers(size.w, size.h, 16, 16);
            compositor.lightTiles(lit.view(), test::tilesOf({0, 0, size.w, size.h}, 16, 16), maps.diffuse, maps.material, maps.depth);
            pbr_reference::lightArea(compositor, expected.view(), {0, 0, size.w, size.h}, maps.diffuse, maps.material,
                                     maps.depth);
            EXPECT_LE(maxChannelDifference(lit, expected), 1) << size.w << " x " << size.h;
        }
    }
}

// FrontSpecular runs the same passes as Specular but with a different light direction. The lambda
// names each instance after its case, so a failure shows for example the suffix Skybox.
INSTANTIATE_TEST_SUITE_P(Passes, PbrReferenceTest,
                         testing::Values(ReferenceCase{"Convert", {7}}, ReferenceCase{"Occlusion", {0, 1, 7}},
                                         ReferenceCase{"Oblique", {0, 2, 7}},
                                         ReferenceCase{"Directional", {0, 3, 7}},
                                         ReferenceCase{"Specular", {0, 4, 7}},
                                         ReferenceCase{"FrontSpecular", {0, 4, 7}, {0.1f, -0.2f, 0.9747f}}, ReferenceCase{"Skybox", {0, 5, 7}},
                                         ReferenceCase{"Emissive", {0, 6, 7}},
                                         ReferenceCase{"All", {0, 1, 2, 3, 4, 5, 6, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace norix
