/*
 * Exercises two light widgets drawn into PBR maps with diffuse, material and depth layers. The
 * neon strip writes onDiffuse or offDiffuse according to an optional switch and writes its strip
 * material. It leaves depth as it was and invalidates only the PBR layers. The prism draws four
 * bands whose diffuse alpha acts as emission: a band glows more when its own switch is on, and
 * more still when the master is on too. The fixture owns all six switches, and addPrism builds a
 * 64 x 48 prism with band 0 in red.
 */
#include "editor/ui_neon.h"
#include "editor/ui_prism.h"

#include "tests/gui/widget_fixture.h"

namespace {

using namespace zarn;
using namespace guitest;

struct LightFixture : ::testing::Test {
    BoolParameter section{"Section", 0, true};
    std::array<BoolParameter, 4> bands{BoolParameter{"B0", 1, true}, BoolParameter{"B1", 2, true},
                                       BoolParameter{"B2", 3, true}, BoolParameter{"B3", 4, true}};
    BoolParameter master{"Master", 5, true};
    WidgetTree tree;

    UIPrism& addPrism()
    {
        auto& prism = tree.root.makeChild<UIPrism>(tree.context(),
                                                   UIPrism::BandSwitches{bands[0], bands[1], bands[2], bands[3]}, master);
        prism.bandColors = {ColorRGBA8{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 0, 0}};
        prism.setPosition({0, 0, 64, 48});
        return prism;
    }
};

TEST_F(LightFixture, NeonFollowsItsSwitchAndLeavesDepthAlone)
{
    auto& neon = tree.root.makeChild<UINeon>(tree.context(), &section);
    // With no switch, this strip is expected to be drawn lit whatever the section state is.
    auto& always = tree.root.makeChild<UINeon>(tree.context(), nullptr);
    neon.setPosition({0, 0, 20, 4});
    always.setPosition({0, 10, 20, 14});
    for (bool on : {true, false}) {
        set(section, on);
        // The before and untouched maps are never drawn into, so they serve as the blank
        // reference.
        PbrMaps maps(20, 4), before(20, 4), fixed(20, 4);
        maps.drawAll(neon);
        fixed.drawAll(always);
        EXPECT_EQ(maps.diffuse.at(7, 2), on ? neon.onDiffuse : neon.offDiffuse);
        EXPECT_EQ(maps.material.at(7, 2), neon.stripMaterial);
        EXPECT_EQ(maps.depth.at(7, 2), before.depth.at(7, 2));
        EXPECT_EQ(fixed.diffuse.at(7, 2), always.onDiffuse) << "no switch: always lit";
    }
    // The count is read here to clear it, so only the invalidations from the next switch change
    // are counted.
    tree.pbrInvalidations();
    set(section, true);
    EXPECT_GT(tree.pbrInvalidations(), 0u);
    EXPECT_EQ(tree.rawInvalidations(), 0u);
    expectPbrCropInvariant(neon);
    PbrMaps maps(20, 4), untouched(20, 4);
    // This rectangle has minX equal to maxX, so it is empty. Drawing through it must leave the map
    // as it was.
    const IntRect empty{5, 2, 5, 3};
    maps.draw(neon, {&empty, 1});
    EXPECT_EQ(maps.diffuse.at(5, 2), untouched.diffuse.at(5, 2));
}

TEST_F(LightFixture, PrismBandsGlowByTheirSwitchesAndTheMaster)
{
    UIPrism& prism = addPrism();
    // The canvas blends each band over the map by its alpha, the emission: compare what reaches
    // a pixel inside band 0 (and one of band 2, whose switch stays on) in each state.
    auto emission = [&](bool band0, bool masterOn, int32_t x, int32_t y) {
        set(bands[0], band0);
        set(master, masterOn);
        PbrMaps maps(64, 48);
        maps.drawAll(prism);
        return maps.diffuse.at(x, y).a;
    };
    // Point (60, 46) lies in band 0. Its emission is expected to rank as band and master on, then
    // band on alone, then band off.
    EXPECT_GT(emission(true, true, 60, 46), emission(true, false, 60, 46));
    EXPECT_GT(emission(true, false, 60, 46), emission(false, true, 60, 46));
    EXPECT_EQ(emission(false, true, 60, 46), emission(false, false, 60, 46)) << "the master only dims lit bands";
    // Point (20, 40) lies in band 2, whose switch is never changed.
    EXPECT_EQ(emission(false, true, 20, 40), emission(true, true, 20, 40)) << "band 2 keeps its own state";
    // At full emission the red band 0 is expected to reach the pixel as opaque red.
    prism.emissiveOn = 255;
    set(bands[0], true);
    set(master, true);
    PbrMaps maps(64, 48);
    maps.drawAll(prism);
    EXPECT_TRUE(nearColor(maps.diffuse.at(60, 46), ColorRGBA8{255, 0, 0, 255}));
}

TEST_F(LightFixture, PrismPaintsOnlyDiffuseAndAnUpperRightRectTouchesOnlyBandZero)
{
    UIPrism& prism = addPrism();
    PbrMaps maps(64, 48), untouched(64, 48);
    const IntRect upperRight{40, 0, 64, 12};
    maps.draw(prism, {&upperRight, 1});
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 40; x < 64; ++x) {
            const ColorRGBA8 d = maps.diffuse.at(x, y);
            // Every pixel in the corner must be either untouched or have zero green and blue,
            // which is band 0's red.
            EXPECT_TRUE(d == untouched.diffuse.at(x, y) || (d.g == 0 && d.b == 0)) << x << "," << y;
        }
    maps.drawAll(prism);
    // After a full draw, the material and depth layers still equal those of an undrawn map.
    EXPECT_TRUE(sameInside(maps.material, untouched.material, untouched.material, {}));
    EXPECT_TRUE(sameInside(maps.depth, untouched.depth, untouched.depth, {}));
    EXPECT_TRUE(prism.mouseDown(5, 5, PointerButton::left, false, {}));
    expectPbrCropInvariant(prism);
}

} // namespace
