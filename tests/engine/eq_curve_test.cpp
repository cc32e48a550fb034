/*
 * Checks computeEqCurve one note at a time, reading the result in decibels on the semitone axis.
 * curveDbAt passes a single note with a starting curve of 1.0, so a reading of 0 dB means the
 * curve was left unchanged.
 */
#include "engine/eq_curve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zarn;

namespace {

float curveDbAt(const EqSettings& settings, float note)
{
    float curve = 1.0f;
    computeEqCurve(&note, &curve, 1, settings);
    return 20.0f * std::log10(curve);
}

EqSettings oneBand(float hz, float gainDb, float bandwidth)
{
    EqSettings s;
    s.enabled = true;
    s.bands[0] = {true, hz, gainDb, bandwidth};
    return s;
}

TEST(EqCurve, TriangleBandOnTheSemitoneAxis)
{
    // A 30-semitone band at 440 Hz (note 69) falls linearly from its centre. It gives half its
    // gain 15 semitones away at 84 and 54, and nothing 30 semitones away at 99 or further off at
    // 30.
    EqSettings s = oneBand(440.0f, 6.0f, 30.0f);
    EXPECT_NEAR(curveDbAt(s, 69.0f), 6.0f, 1e-4f);
    EXPECT_NEAR(curveDbAt(s, 84.0f), 3.0f, 1e-4f);
    EXPECT_NEAR(curveDbAt(s, 54.0f), 3.0f, 1e-4f);
    EXPECT_NEAR(curveDbAt(s, 99.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(curveDbAt(s, 30.0f), 0.0f, 1e-5f);
}

TEST(EqCurve, NarrowBandsAreTaller)
{
    EXPECT_NEAR(curveDbAt(oneBand(440.0f, 6.0f, 2.5f), 69.0f), 6.0f * 1.91f, 0.02f);
    EXPECT_NEAR(curveDbAt(oneBand(440.0f, 6.0f, 64.0f), 69.0f), 6.0f * 0.82f, 0.02f);
}

TEST(EqCurve, TiltAndOverlap)
{
    EqSettings s;
    s.enabled = true;
    s.tiltDb = 3.0f;
    // Tilt pivots on note 75.6 and moves tiltDb per octave of 12 semitones, up above the pivot and
    // down below it.
    EXPECT_NEAR(curveDbAt(s, 75.6f + 12.0f), 3.0f, 1e-4f);
    EXPECT_NEAR(curveDbAt(s, 75.6f - 12.0f), -3.0f, 1e-4f);
    EXPECT_NEAR(curveDbAt(s, 75.6f), 0.0f, 1e-5f);

    EqSettings two = oneBand(440.0f, 6.0f, 30.0f);
    two.bands[1] = {true, 440.0f, -2.0f, 30.0f};
    // Two bands at the same centre add in dB, so 6 - 2 = 4.
    EXPECT_NEAR(curveDbAt(two, 69.0f), 4.0f, 1e-4f);
}

TEST(EqCurve, DisabledOrEmptyLeavesCurveAlone)
{
    EqSettings off = oneBand(440.0f, 6.0f, 30.0f);
    off.enabled = false;
    EXPECT_EQ(curveDbAt(off, 69.0f), 0.0f);
    EqSettings bandOff = oneBand(440.0f, 6.0f, 30.0f);
    bandOff.bands[0].enabled = false;
    EXPECT_EQ(curveDbAt(bandOff, 69.0f), 0.0f);
    // Neither a zero bandwidth nor a NaN frequency may change the curve; both must leave exactly 0
    // dB.
    EqSettings broken = oneBand(440.0f, 6.0f, 0.0f);
    broken.bands[1] = {true, NAN, 6.0f, 30.0f};
    EXPECT_EQ(curveDbAt(broken, 69.0f), 0.0f);
}

TEST(EqCurve, SettingsCompareAsAWhole)
{
    EqSettings a = oneBand(440.0f, 6.0f, 30.0f), b = a;
    EXPECT_EQ(a, b);
    // Changing only the last band's gain must make the settings compare unequal, so every band
    // takes part in the comparison.
    b.bands[9].gainDb = 1.0f;
    EXPECT_NE(a, b);
}

} // namespace
