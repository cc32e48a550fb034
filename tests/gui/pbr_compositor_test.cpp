/*
 * Tests PBRCompositor on the synthetic maps of material_maps.h. lightWith builds a fresh pool and
 * compositor for a Split, assigns a gradient skybox, prepares buffers at the prepared tile size
 * and lights the whole map cut at the cut tile size, so results from different splits can be
 * compared pixel by pixel with samePixels. The tests check that output does not depend on tiling,
 * worker count or the AVX2 path, that only the given tiles are written, how lighting is refused
 * before or after a failed preparation, that lighting after preparation allocates nothing, the
 * setters and pass list, and the light direction in a lit scene.
 */
#include "gui/pbr_compositor.h"

#include "core/errors.h"
#include "material_maps.h"
#include "tests/graphics/png_writer.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace norix {
namespace {

// The worker count and the two tile sizes of one lighting run.
struct Split {
    int workers;
    int32_t tileWidth, tileHeight;     // as prepared
    int32_t cutWidth, cutHeight;       // as cut (larger than prepared is lit in pieces)
};

OwnedImage<ColorRGBA8> lightWith(const Split& split, test::MaterialMaps& maps)
{
    ThreadPool pool(split.workers, 0, 0);
    PBRCompositor compositor(pool);
    // Each run assigns the same skybox before preparing, so all splits light identical inputs.
    compositor.skyboxPass().assignSkybox(test::makeGradientSkybox(200, 120));
    compositor.prepareBuffers(maps.width, maps.height, split.tileWidth, split.tileHeight);
    OwnedImage<ColorRGBA8> lit;
    lit.resize(maps.width, maps.height, 0, 16, 3);
    compositor.lightTiles(lit.view(), test::tilesOf({0, 0, maps.width, maps.height}, split.cutWidth, split.cutHeight),
                          maps.diffuse, maps.material, maps.depth);
    return lit;
}

bool samePixels(const OwnedImage<ColorRGBA8>& a, const OwnedImage<ColorRGBA8>& b)
{
    // Loops over a's size only; both images come from lightWith on the same maps, so their sizes
    // match.
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (!(a.at(x, y) == b.at(x, y)))
                return false;
    return true;
}

TEST(PbrCompositorTest, OutputIsTheSameForAnyTileSplitAndWorkerCount)
{
    test::MaterialMaps maps(150, 97);
    test::fillRandom(maps, 11);
    // Turns AVX2 back on when the test ends, however it ends, since the setting outlives this
    // test.
    struct Restore {
        ~Restore() { pbr::allowAvx2(true); }
    } restore;
    for (const bool avx2 : {false, true}) { // the baseline build and, where there is AVX2, its build
        pbr::allowAvx2(avx2);
        // The reference is one worker with 64 x 64 tiles, made anew for each build setting, so
        // each build is compared only with itself.
        const OwnedImage<ColorRGBA8> reference = lightWith({1, 64, 64, 64, 64}, maps);
        // The splits add a second worker, tiles that do not divide 150 x 97 (7 x 5, 13 x 64, 3 x
        // 1), one tile for the whole map, and 150 x 97 tiles cut for 64 x 64 buffers, which are
        // lit in pieces.
        for (const Split split : {Split{2, 64, 64, 64, 64}, Split{2, 7, 5, 7, 5}, Split{1, 150, 97, 150, 97},
                                  Split{2, 13, 64, 13, 64}, Split{2, 64, 64, 150, 97}, Split{2, 3, 1, 3, 1}})
            EXPECT_TRUE(samePixels(lightWith(split, maps), reference))
                << split.workers << " workers, tiles " << split.cutWidth << " x " << split.cutHeight
                << (avx2 ? ", AVX2 build" : ", baseline build");
    }
}

TEST(PbrCompositorTest, LightsOnlyItsTiles)
{
    test::MaterialMaps maps(40, 30);
    test::fillRandom(maps, 5);
    ThreadPool pool(2, 0, 0);
    PBRCompositor compositor(pool);
    // Buffers for 64 x 64 tiles are larger than the 40 x 30 map, so any tile fits.
    compositor.prepareBuffers(40, 30, 64, 64);
    OwnedImage<ColorRGBA8> lit;
    lit.resize(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            lit.at(x, y) = {1, 2, 3, 4};
    // An empty tile list writes nothing.
    compositor.lightTiles(lit.view(), {}, maps.diffuse, maps.material, maps.depth);
    EXPECT_EQ(lit.at(0, 0), (ColorRGBA8{1, 2, 3, 4}));
    compositor.lightTiles(lit.view(), std::vector<IntRect>{{10, 10, 20, 15}}, maps.diffuse, maps.material, maps.depth);
    // Lit pixels get alpha 255, which tells them from the {1, 2, 3, 4} fill; the tile is
    // half-open, so x 20 and x 9 stay untouched.
    EXPECT_EQ(lit.at(10, 10).a, 255);
    EXPECT_EQ(lit.at(19, 14).a, 255);
    EXPECT_EQ(lit.at(20, 14), (ColorRGBA8{1, 2, 3, 4}));
    EXPECT_EQ(lit.at(9, 10), (ColorRGBA8{1, 2, 3, 4}));
}

TEST(PbrCompositorTest, FailedPreparationIsReportedAndNothingIsLitUntilItSucceeds)
{
    test::MaterialMaps maps(40, 30);
    test::fillRandom(maps, 5);
    ThreadPool pool(2, 0, 0);
    PBRCompositor compositor(pool);
    OwnedImage<ColorRGBA8> lit;
    lit.resize(40, 30);
    const std::vector<IntRect> tiles{{0, 0, 40, 30}};
    // Lighting before any prepareBuffers throws CompositorError.
    EXPECT_THROW(compositor.lightTiles(lit.view(), tiles, maps.diffuse, maps.material, maps.depth), CompositorError);

    // Scratch for a 2^20 x 2^20 tile can't be had: the error reaches the caller.
    EXPECT_THROW(compositor.prepareBuffers(40, 30, 1 << 20, 1 << 20), OutOfMemoryError);
    // After the failed prepareBuffers the compositor is still unprepared and still refuses to
    // light.
    EXPECT_THROW(compositor.lightTiles(lit.view(), tiles, maps.diffuse, maps.material, maps.depth), CompositorError);

    // A successful preparation lifts the refusal.
    compositor.prepareBuffers(40, 30, 16, 16);
    EXPECT_NO_THROW(compositor.lightTiles(lit.view(), tiles, maps.diffuse, maps.material, maps.depth));
}

TEST(PbrCompositorTest, LightTooNarrowForTheSpecularRowsIsRefused)
{
    test::MaterialMaps maps(40, 30);
    test::fillRandom(maps, 5);
    ThreadPool pool(1, 0, 0);
    PBRCompositor compositor(pool);
    // The tile spans x 24..40, beyond the 20 columns prepared for, so lightTiles must throw
    // CompositorError.
    compositor.prepareBuffers(20, 30, 16, 16); // the lit area is said to be narrower than it is
    OwnedImage<ColorRGBA8> lit;
    lit.resize(40, 30);
    EXPECT_THROW(compositor.lightTiles(lit.view(), std::vector<IntRect>{{24, 0, 40, 16}}, maps.diffuse, maps.material,
                                       maps.depth),
                 CompositorError);
}

TEST(PbrCompositorTest, LightingAfterPreparationAllocatesNothing)
{
    test::MaterialMaps maps(64, 48);
    test::fillRandom(maps, 9);
    ThreadPool pool(1, 0, 0);
    PBRCompositor compositor(pool);
    compositor.skyboxPass().assignSkybox(test::makeGradientSkybox(64, 32));
    compositor.prepareBuffers(64, 48, 64, 64);
    OwnedImage<ColorRGBA8> lit;
    lit.resize(64, 48);
    const std::vector<IntRect> tiles{{0, 0, 64, 48}}; // one tile: lit on this thread, which the trap watches
    // The skybox, buffers and images are all made before the trap, which covers only the lighting
    // call.
    testkit::AllocationTrap trap;
    compositor.lightTiles(lit.view(), tiles, maps.diffuse, maps.material, maps.depth);
}

TEST(PbrCompositorTest, SettersStoreTheirValuesUnchanged)
{
    ThreadPool pool(1, 0, 0);
    PBRCompositor compositor(pool);
    compositor.setObliqueLightColor({1, 2, 3});
    compositor.setDirectionalLightDirection({0, 0, 2});
    compositor.setDirectionalLightColor({4, 5, 6});
    compositor.setSpecularLightDirection({0, 3, 0});
    compositor.setSpecularLightColor({7, 8, 9});
    compositor.setSkyboxStrength(0.25f);
    compositor.setOcclusionStrength(0.5f);
    EXPECT_EQ(compositor.obliquePass().colour, (Vec3f{1, 2, 3}));
    EXPECT_EQ(compositor.directionalPass().direction, (Vec3f{0, 0, 2}));
    EXPECT_EQ(compositor.directionalPass().colour, (Vec3f{4, 5, 6}));
    EXPECT_EQ(compositor.specularPass().direction, (Vec3f{0, 3, 0}));
    EXPECT_EQ(compositor.specularPass().colour, (Vec3f{7, 8, 9}));
    EXPECT_EQ(compositor.skyboxPass().amount, 0.25f);
    EXPECT_EQ(compositor.occlusionPass().strength, 0.5f);
    // The compositor holds eight passes, and all of them start enabled.
    EXPECT_EQ(compositor.passCount(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_TRUE(compositor.pass(i).enabled);
}

double meanBrightness(const OwnedImage<ColorRGBA8>& image, const IntRect& r)
{
    double sum = 0;
    for (int32_t y = r.minY; y < r.maxY; ++y)
        for (int32_t x = r.minX; x < r.maxX; ++x)
            sum += image.at(x, y).r + image.at(x, y).g + image.at(x, y).b;
    // Mean of r, g and b over the rectangle, in 0..255; an empty rectangle gives 0 / 0, a NaN.
    return sum / (3.0 * r.width() * r.height());
}

// The scene of material_maps.h lit at the editor's size. Light comes from the top of the
// screen, so raised shapes are brighter along their upper edges than along their lower ones.
// Set ZARN_RENDER_DIR to keep the picture as lit_scene.png.
TEST(PbrCompositorTest, LitSceneIsLitFromAbove)
{
    test::MaterialMaps maps(800, 550);
    test::fillScene(maps);
    // From fillScene's box fractions, the bar is 0.55..0.9 of 800 = 440..720 and 0.2..0.35 of 550
    // = 110..192.5, and the groove's 0.55..0.6 gives 302.5..330; each compared strip lies within
    // the bevel just inside an edge, and the pairs must differ by more than 20.
    const OwnedImage<ColorRGBA8> lit = lightWith({2, 64, 64, 64, 64}, maps);

    // The raised bar spans x 440..720, y 110..192, with bevels of 6 pixels: compare them.
    EXPECT_GT(meanBrightness(lit, {460, 111, 700, 116}), meanBrightness(lit, {460, 187, 700, 192}) + 20);
    // The groove (y 302..330) is the other way round.
    EXPECT_LT(meanBrightness(lit, {460, 303, 700, 306}) + 20, meanBrightness(lit, {460, 327, 700, 330}));

    // The picture is written only when ZARN_RENDER_DIR is set, as an 8-bit RGB PNG (colour type 2)
    // without alpha.
    if (const char* dir = std::getenv("ZARN_RENDER_DIR")) {
        std::vector<uint8_t> rgb;
        for (int32_t y = 0; y < lit.height(); ++y)
            for (int32_t x = 0; x < lit.width(); ++x)
                for (uint8_t c : {lit.at(x, y).r, lit.at(x, y).g, lit.at(x, y).b})
                    rgb.push_back(c);
        const auto png = test::makePng(uint32_t(lit.width()), uint32_t(lit.height()), 8, 2, rgb);
        std::ofstream(std::string(dir) + "/lit_scene.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
}

} // namespace
} // namespace norix
