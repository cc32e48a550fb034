// A steady frame of the displays allocates nothing: drawing, animation steps and feed intake reuse
// what the first frames set up.
#include "editor/eq_control.h"
#include "editor/gain_map.h"

#include "engine/parameter_list.h"
#include "tests/editor/display_fixture.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace norix;
using namespace displaytest;
namespace param = zarn::param;

// Each frame drives one gain map and a paired sidechain and output EQ control through feedback,
// pointer hover, animation, a parameter change and drawing. The first twenty frames are warm-up,
// and only the five frames that follow the trap's construction are measured.
TEST(SteadyFrame, DisplaysDrawAnimateAndTakeFeedbackWithoutAllocating)
{
    DisplayFixture f;
    auto& map = f.root.makeChild<zarn::UIGainMap>(*f.root.context, f.font, *f.client);
    auto& sc = f.root.makeChild<zarn::UIEQControl>(*f.root.context, f.font, *f.client, zarn::EqSection::sidechain, nullptr);
    auto& out = f.root.makeChild<zarn::UIEQControl>(*f.root.context, f.font, *f.client, zarn::EqSection::output, nullptr);
    zarn::UIEQControl::pair(sc, out);
    map.setPosition({272, 12, 528, 268});
    sc.setPosition({0, 306, 325, 456});
    out.setPosition({475, 306, 800, 456});
    // Band 0 of the sidechain is made visible and enabled at 9 dB, and the tooltip delay is zero,
    // so hovering band 0 in each frame shows its tooltip. The check at 165 relies on this.
    map.trailDelaySteps = 2;
    f.set(param::sidechainBand(0, param::BandVisible), 1);
    f.set(param::sidechainBand(0, param::BandEnable), 1);
    f.set(param::sidechainBand(0, param::BandGain), 9);
    sc.tooltipDelay = 0;

    zarn::FeedbackRecord record;
    record.binCount = 64;
    record.minHz = 20;
    record.maxHz = 20000;
    for (size_t i = 0; i < 64; ++i) {
        // The bins rise geometrically from 20 Hz by a factor of 1.115. Bin 63 is 20 · 1.115^63,
        // about 19 kHz, so all 64 bins stay inside minHz..maxHz.
        record.binHz[i] = 20.0f * std::pow(1.115f, float(i));
        record.sidechainSpectrum[i] = record.outputSpectrum[i] = 0.02f;
        record.compLevel[i] = 0.01f * float(i + 1);
        record.compGain[i] = record.compGainCurve[i] = 0.6f;
    }
    auto mapImage = filledImage(256, 256, {0, 0, 0, 255});
    auto eqImage = filledImage(325, 150, {0, 0, 0, 255});
    // The second EQ rectangle lies inside the first, so each EQ draw also gets an overlapping area
    // list.
    const std::vector<IntRect> mapArea{{0, 0, 256, 256}}, eqArea{{0, 0, 325, 150}, {10, 10, 20, 20}};
    MouseState none;
    RectList posted;
    const auto frame = [&] {
        map.takeFeedback(record);
        sc.feedDisplay(record.compGainCurve.data(), record.sidechainSpectrum.data(), record.binHz.data(), 64);
        out.feedDisplay(nullptr, record.outputSpectrum.data(), record.binHz.data(), 64);
        // The sidechain control's top is at y = 306, so adding mapY(9) puts the pointer on band
        // 0's point at its 9 dB gain.
        f.router.pointerMoved(int32_t(sc.mapX(sc.band(0).frequencyHz)), 306 + int32_t(sc.mapY(9)), 0, 0, none);
        f.root.animateTree(0.015, 0);
        f.set(param::SidechainTilt, 0.5); // the curve is recomputed at the next draw
        map.drawRawLayer(mapImage.view(), mapArea);
        sc.drawRawLayer(eqImage.view(), eqArea);
        out.drawRawLayer(eqImage.view(), eqArea);
        // Posted areas are drained into one list and cleared in every frame, so nothing builds up
        // from frame to frame.
        f.root.context->rawAreas.drainInto(posted);
        posted.clear();
    };
    for (int i = 0; i < 20; ++i) // warm-up: canvases, gradient pools, glyph cache
        frame();
    // This makes sure the measured frames also draw a visible tooltip.
    ASSERT_TRUE(sc.tooltipVisible());
    testkit::AllocationTrap trap;
    for (int i = 0; i < 5; ++i)
        frame();
}

} // namespace
