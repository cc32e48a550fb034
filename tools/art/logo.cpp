/*
 * Builds the logo on a transparent 118 x 104 layer: seven bars on a shared base line at y 50, a
 * rule just below spanning the same width, and the name centred beneath.
 */
#include "tools/art/logo.h"

using norix::ColorRGBA8;

namespace zarn::art {

InkLayer renderLogo(norix::Font& font)
{
    constexpr int32_t kWidth = 118, kHeight = 104;
    constexpr ColorRGBA8 kMark = {248, 204, 179, 255};
    constexpr ColorRGBA8 kName = {238, 236, 232, 255};
    InkLayer ink(kWidth, kHeight, {238, 236, 232, 0});

    // Seven bars, 8 wide with 5-pixel gaps, centred: a spectrum whose peak has been pressed flat.
    constexpr int kBars = 7;
    constexpr float kBarWidth = 8.0f, kGap = 5.0f, kBase = 50.0f;
    constexpr float kHeights[kBars] = {13, 26, 37, 42, 38, 29, 17};
    // Total span is 7 × 8 + 6 × 5 = 86, so left is (118 − 86) / 2 = 16 and bars and rule end at
    // 102.
    const float left = (float(kWidth) - (kBars * kBarWidth + (kBars - 1) * kGap)) * 0.5f;
    for (int i = 0; i < kBars; ++i) {
        const float x = left + float(i) * (kBarWidth + kGap);
        ink.rect("logo bar", x, kBase - kHeights[i], x + kBarWidth, kBase, kMark);
    }
    ink.rect("logo rule", left, kBase + 4, float(kWidth) - left, kBase + 7, kMark);
    ink.textCentred(font, "Zarn", float(kWidth) * 0.5f, 80.0f, 36.0f, 0.5f, kName);
    return ink;
}

} // namespace zarn::art
