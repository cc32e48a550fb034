/*
 * Renders the editor background as four per-pixel maps by evaluating a layered surface at each
 * output pixel's centre, measured in design units. shadePixel starts from the grainy faceplate and
 * lays on section plates, display windows, screws, control pockets and knob seats in that order,
 * then scales colour by a vignette. renderPanelMaps rounds each result into bytes and a 16-bit
 * depth. The pockets and seats come from the editor layout, are built once and are shared by every
 * pixel.
 */
#include "tools/art/panel_maps.h"

#include "tools/art/art_math.h"

#include <array>
#include <cmath>

namespace zarn::art {
namespace {

// Float channels let grain, streaks and blends run past 0..255 until toByte clamps them.
struct Rgb {
    float r, g, b;
};

Rgb mixRgb(const Rgb& a, const Rgb& b, float t)
{
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};
}

// One pixel of every map before quantisation. Colours and material in 0..255.
struct Surface {
    float height;
    Rgb colour;
    // Roughness, reflection and specular in r, g, b, as PanelMaps stores them.
    Rgb material;
    float emission;
};

// Heights, in depth units (about 9300 units per pixel make a 45-degree slope for the lighting).
constexpr float kFaceplateHeight = 11000;
// Plates stand 6000 above the faceplate, window floors sit 2500 below it, and the lip adds up to
// 1500 on top of whatever lies under it.
constexpr float kPlateHeight = 17000;
constexpr float kWindowFloorHeight = 8500;
constexpr float kLipHeight = 1500;

// Colours are chosen for the finished picture: the lights are slightly blue and the editor's final
// grade cools and darkens the shadows, so the maps themselves lean warm.
constexpr Rgb kFaceplateColour = {48, 46, 34};
constexpr Rgb kFaceplateMaterial = {215, 30, 50};
constexpr Rgb kPlateColour = {114, 112, 91};
constexpr Rgb kPlateMaterial = {105, 95, 150};
constexpr Rgb kBezelColour = {50, 48, 36};
constexpr Rgb kLipMaterial = {70, 150, 190};
constexpr Rgb kWindowColour = {36, 36, 24};
constexpr Rgb kWindowMaterial = {28, 190, 210};
constexpr Rgb kScrewColour = {165, 160, 135};
constexpr Rgb kScrewMaterial = {55, 170, 220};

constexpr float kPlateCorner = 3.0f;  // design units
constexpr float kPlateBevel = 2.0f;
constexpr float kWindowCorner = 2.5f;
constexpr float kWindowSlope = 3.0f;
constexpr float kLipWidth = 2.4f;

struct Screw {
    float x, y;
    float slotAngle; // radians
};
constexpr std::array<Screw, 4> kScrews = {{
    {10, 10, 0.35f},
    {790, 10, -0.6f},
    {238, 518, 1.1f},
    {568, 518, 0.2f},
}};
constexpr float kScrewRadius = 4.5f;

// Backlight of each display window (emission byte on the window floor).
float windowEmission(PanelSection section)
{
    switch (section) {
    case PanelSection::gainMap: return 14;
    case PanelSection::hintLine: return 12;
    default: return 6;
    }
}

// Long horizontal streaks of brushed metal, in [-1, 1].
float brushedStreaks(float px, float py)
{
    // Dividing px by 220 but leaving py whole makes the fine layer change every row yet slowly
    // along it, which draws the horizontal streaks.
    const float fine = valueNoise(px / 220.0f, py, 11);
    const float medium = valueNoise(px / 90.0f, py / 3.0f, 23);
    return 0.6f * fine + 0.4f * medium;
}

float plateDistance(const SectionPlate& s, float x, float y)
{
    // A section may have a second plate; the minimum distance joins both into one surface, and an
    // empty plate[1] is skipped.
    float d = roundedBoxDistance(x, y, s.plate[0], kPlateCorner);
    if (hasArea(s.plate[1]))
        d = std::min(d, roundedBoxDistance(x, y, s.plate[1], kPlateCorner));
    return d;
}

void addPlate(Surface& s, float d, float pixel, float streak)
{
    // Anti-aliased coverage over one pixel: with pixel 0.5, d = 0 gives 0.5, d = -0.25 gives 1 and
    // d = 0.25 gives 0.
    const float cover = clamp01(0.5f - d / pixel);
    if (cover <= 0)
        return;
    const float t = clamp01(-d / kPlateBevel);
    // Ease-out over the bevel: at d = -1, t = 0.5 and rounded = 0.75, so height is 11000 + 6000 ×
    // 0.75 = 15500.
    const float rounded = 1 - (1 - t) * (1 - t);
    s.height = mix(s.height, kFaceplateHeight + (kPlateHeight - kFaceplateHeight) * rounded, cover);
    const Rgb colour = {kPlateColour.r + 3.0f * streak, kPlateColour.g + 3.0f * streak, kPlateColour.b + 3.2f * streak};
    const Rgb material = {kPlateMaterial.r + 14.0f * streak, kPlateMaterial.g - 6.0f * streak, kPlateMaterial.b};
    s.colour = mixRgb(s.colour, colour, cover);
    s.material = mixRgb(s.material, material, cover);
}

void addWindow(Surface& s, const SectionPlate& section, float x, float y, float pixel)
{
    const float d = roundedBoxDistance(x, y, section.window, kWindowCorner);
    // Beyond the lip nothing changes; d from 0 to kLipWidth is the lip, negative d is inside the
    // window.
    if (d > kLipWidth)
        return;
    if (d >= 0) {
        // The machined lip around the window: a low rounded ridge.
        const float ridge = std::sin(3.14159265f * d / kLipWidth);
        s.height += kLipHeight * ridge;
        s.colour = mixRgb(s.colour, kBezelColour, 0.55f * ridge);
        s.material = mixRgb(s.material, kLipMaterial, ridge);
    }
    const float inside = clamp01(0.5f - d / pixel);
    if (inside <= 0)
        return;
    // The wall slopes down over 3 units: at d = -1.5, t = 0.5, smoothstep gives 0.5 and height
    // mixes to 12750.
    const float t = clamp01(-d / kWindowSlope);
    const float slope = smoothstep(0, 1, t);
    s.height = mix(s.height, kPlateHeight - (kPlateHeight - kWindowFloorHeight) * slope, inside);
    const float floor = smoothstep(0.55f, 1.0f, t);
    // The glass catches a little more light towards its top edge.
    const float glow = 1.0f + 0.25f * clamp01(1.0f - (y - section.window.y1) / 60.0f);
    // glow runs from 1.25 at the window's top edge down to 1 at 60 units below it.
    const Rgb glass = {kWindowColour.r * glow, kWindowColour.g * glow, kWindowColour.b * glow};
    s.colour = mixRgb(s.colour, mixRgb(kBezelColour, glass, floor), inside);
    // Emission then uses the same inside weight, fading in as d goes from -3 to -16, so the
    // backlight reaches full strength only well inside.
    s.material = mixRgb(s.material, mixRgb(kLipMaterial, kWindowMaterial, floor), inside);
    // The backlight fades out towards the bezel rather than stopping at it.
    s.emission = mix(s.emission, windowEmission(section.section) * smoothstep(kWindowSlope, 16.0f, -d), inside);
}

void addScrew(Surface& s, const Screw& screw, float x, float y, float pixel)
{
    const float dx = x - screw.x, dy = y - screw.y;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float outer = kScrewRadius + 1.0f;
    if (r > outer + pixel)
        return;
    // Countersink: a dark groove around the head.
    const float groove = clamp01(1.0f - std::fabs(r - kScrewRadius - 0.4f) / 0.9f);
    // The groove peaks at r = 4.9 and reaches zero at 4.0 and 5.8, so part of it lies under the
    // head's rim; it lowers height by up to 2200.
    s.height -= 2200.0f * groove;
    s.colour = mixRgb(s.colour, {10, 10, 11}, 0.8f * groove);
    const float head = clamp01(0.5f - (r - kScrewRadius) / pixel);
    if (head <= 0)
        return;
    // u is capped at 1 so the square root never sees a negative; the dome tops out at 17000 + 3200
    // = 20200 at the centre.
    const float u = std::min(r / kScrewRadius, 1.0f);
    const float dome = std::sqrt(1.0f - u * u);
    s.height = mix(s.height, kPlateHeight + 3200.0f * dome, head);
    s.colour = mixRgb(s.colour, kScrewColour, head);
    s.material = mixRgb(s.material, kScrewMaterial, head);
    // The slot, across the head at the screw's own angle.
    const float c = std::cos(screw.slotAngle), sn = std::sin(screw.slotAngle);
    // Distance from the line through the centre at slotAngle; the slot is 1.1 units wide and ends
    // at 0.8 of the radius, 3.6 units out.
    const float across = std::fabs(-sn * dx + c * dy);
    const float slot = clamp01(0.5f - (across - 0.55f) / pixel) * clamp01(0.5f - (r - kScrewRadius * 0.8f) / pixel);
    s.height -= 2600.0f * slot * head;
    s.colour = mixRgb(s.colour, {18, 18, 18}, slot * head);
}

// A recess milled into a plate under a control: a rounded pocket with sloped walls.
struct Pocket {
    DesignRect rect;
    float corner, slope, depth;
};

// A thin engraved circle around a knob, just outside its value ring.
struct Seat {
    float cx, cy, radius;
};

DesignRect grown(const DesignRect& r, float dx, float dy)
{
    return {r.x1 - dx, r.y1 - dy, r.x2 + dx, r.y2 + dy};
}

// Pockets and seats follow the editor's layout, so they always sit under their controls.
struct ControlRelief {
    std::vector<Pocket> pockets;
    std::vector<Seat> seats;
};

// A function-local static, so the relief is built from the layout on the first call and reused by
// every later pixel.
const ControlRelief& controlRelief()
{
    static const ControlRelief relief = [] {
        using W = EditorWidget;
        ControlRelief r;
        const auto design = [](W w) { return placementOf(w).design; };
        for (W knob : {W::stereoLinkKnob, W::attackHighKnob, W::attackLowKnob, W::compReleaseKnob, W::compLinkBandsKnob,
                       W::expAttackKnob, W::expReleaseKnob, W::expLinkBandsKnob, W::evenKnob, W::stageKnob,
                       W::rateMinKnob, W::rateMaxKnob}) {
            const DesignRect k = design(knob);
            r.seats.push_back({(k.x1 + k.x2) * 0.5f, (k.y1 + k.y2) * 0.5f, (k.x2 - k.x1) * 0.5f + 1.8f});
        }
        for (W button : {W::expandEnableSwitch, W::compEnableSwitch, W::vintageSwitch, W::sidechainEqEnableSwitch,
                         W::outputEqEnableSwitch, W::expRelativeSwitch, W::compWidthControl, W::expWidthControl})
            r.pockets.push_back({grown(design(button), 1.5f, 1.5f), 2.0f, 1.2f, 2600});
        for (W fader : {W::inputGainSlider, W::dryGainSlider, W::wetGainSlider}) {
            const DesignRect f = design(fader);
            const float cx = (f.x1 + f.x2) * 0.5f;
            r.pockets.push_back({{cx - 2.5f, f.y1 + 8, cx + 2.5f, f.y2 - 8}, 2.0f, 1.0f, 2400});
        }
        for (W tilt : {W::sidechainTiltSlider, W::outputTiltSlider}) {
            const DesignRect t = design(tilt);
            const float cy = (t.y1 + t.y2) * 0.5f;
            r.pockets.push_back({{t.x1 + 3, cy - 2.0f, t.x2 - 3, cy + 2.0f}, 1.8f, 1.0f, 2000});
        }
        r.pockets.push_back({grown(design(W::selectivitySelector), 3, 3), 4.0f, 2.0f, 1300});
        const norix::IntRect listen = widgetRect(W::listenControl, kDesignWidth, kDesignHeight);
        r.pockets.push_back({grown({float(listen.minX), float(listen.minY), float(listen.maxX), float(listen.maxY)}, 1.5f,
                                   1.5f),
                             3.0f, 1.2f, 2000});
        return r;
    }();
    return relief;
}

void addPocket(Surface& s, const Pocket& pocket, float x, float y, float pixel)
{
    const float d = roundedBoxDistance(x, y, pocket.rect, pocket.corner);
    const float inside = clamp01(0.5f - d / pixel);
    if (inside <= 0)
        return;
    const float t = smoothstep(0, 1, clamp01(-d / pocket.slope));
    // Depth is subtracted, so a pocket lowers whatever plate lies under it: a button pocket at d =
    // -0.6 has t = 0.5 and drops 1300.
    s.height -= pocket.depth * t * inside;
    s.colour = mixRgb(s.colour, kBezelColour, 0.6f * t * inside);
}

void addSeat(Surface& s, const Seat& seat, float x, float y)
{
    const float dx = x - seat.cx, dy = y - seat.cy;
    // The seat groove is 1.4 units wide, centred on the radius, and 1600 deep at its middle.
    const float groove = clamp01(1.0f - std::fabs(std::sqrt(dx * dx + dy * dy) - seat.radius) / 0.7f);
    if (groove <= 0)
        return;
    s.height -= 1600.0f * groove;
    s.colour = mixRgb(s.colour, kBezelColour, 0.5f * groove);
}

// x, y are design units for geometry and px, py pixel indices for noise, so grain and streaks keep
// their pixel scale at any size; windows run after every plate so no neighbouring plate covers
// them.
Surface shadePixel(float x, float y, float pixel, float px, float py)
{
    const float grain = valueNoise(px / 3.0f, py / 3.0f, 5);
    Surface s{kFaceplateHeight,
              {kFaceplateColour.r + 1.5f * grain, kFaceplateColour.g + 1.5f * grain, kFaceplateColour.b + 1.5f * grain},
              {kFaceplateMaterial.r + 10.0f * grain, kFaceplateMaterial.g, kFaceplateMaterial.b},
              0};
    const float streak = brushedStreaks(px, py);
    for (const SectionPlate& section : panelSections())
        addPlate(s, plateDistance(section, x, y), pixel, streak);
    for (const SectionPlate& section : panelSections())
        if (hasArea(section.window))
            addWindow(s, section, x, y, pixel);
    for (const Screw& screw : kScrews)
        addScrew(s, screw, x, y, pixel);
    for (const Pocket& pocket : controlRelief().pockets)
        addPocket(s, pocket, x, y, pixel);
    for (const Seat& seat : controlRelief().seats)
        addSeat(s, seat, x, y);
    // A gentle falloff towards the corners keeps the eye in the middle.
    const float vx = (x - 400.0f) / 400.0f, vy = (y - 275.0f) / 275.0f;
    // At the design's corners vx and vy are ±1, so colour falls to 80%; material and emission are
    // not scaled.
    const float vignette = 1.0f - 0.10f * (vx * vx + vy * vy);
    s.colour = {s.colour.r * vignette, s.colour.g * vignette, s.colour.b * vignette};
    return s;
}

uint8_t toByte(float v)
{
    // Rounds halves up and clamps, so overshoot and undershoot saturate rather than wrap.
    return uint8_t(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
}

} // namespace

PanelMaps renderPanelMaps(int32_t width, int32_t height)
{
    PanelMaps maps;
    maps.width = width;
    maps.height = height;
    const size_t count = size_t(width) * size_t(height);
    maps.diffuse.resize(count * 3);
    maps.material.resize(count * 3);
    maps.emissive.resize(count * 2);
    maps.depth.resize(count);
    // Both axes use the scale taken from width, so the design's aspect is kept; at 1600 wide a
    // pixel is 0.5 units.
    const float unitsPerPixel = float(kDesignWidth) / float(width);
    for (int32_t py = 0; py < height; ++py) {
        for (int32_t px = 0; px < width; ++px) {
            const float x = (float(px) + 0.5f) * unitsPerPixel, y = (float(py) + 0.5f) * unitsPerPixel;
            const Surface s = shadePixel(x, y, unitsPerPixel, float(px), float(py));
            const size_t i = size_t(py) * size_t(width) + size_t(px);
            maps.diffuse[i * 3] = toByte(s.colour.r);
            maps.diffuse[i * 3 + 1] = toByte(s.colour.g);
            maps.diffuse[i * 3 + 2] = toByte(s.colour.b);
            maps.material[i * 3] = toByte(s.material.r);
            maps.material[i * 3 + 1] = toByte(s.material.g);
            maps.material[i * 3 + 2] = toByte(s.material.b);
            maps.emissive[i * 2] = toByte(s.emission);
            maps.emissive[i * 2 + 1] = 255;
            maps.depth[i] = uint16_t(std::clamp(std::floor(s.height + 0.5f), 0.0f, 65535.0f));
        }
    }
    return maps;
}

} // namespace zarn::art
