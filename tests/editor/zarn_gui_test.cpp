// The editor over a real ZarnClient on the offscreen window: inventory, listeners, layout, theme
// and feedback intake.
#include "editor/zarn_gui.h"
#include "editor/feedback_levels.h"
#include "editor/zarn_theme.h"
#include "engine/parameter_list.h"
#include "engine/zarn_client.h"
#include "tests/gui/editor_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <typeindex>
#include <vector>

namespace {

using namespace norix;
using namespace zarn;

// The client is declared first, so the editor that holds a reference to it is destroyed before it.
struct EditorOnClient {
    std::unique_ptr<ZarnClient> client = makeClient<ZarnClient>();
    std::unique_ptr<ZarnGUI> editor = std::make_unique<ZarnGUI>(*client, guitest::offscreenServices());

    // Opens the editor window with no host handles and returns its offscreen window.
    OffscreenWindow& open()
    {
        editor->openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
        return *OffscreenWindow::from(editor->editorWindow());
    }
    IntRect rectOf(EditorWidget row) const { return editor->widget(row)->position(); }
    // Empties both invalid-area lists; returns how many areas they held.
    size_t drainInvalidAreas()
    {
        // Both lists drain into one list, so the returned count is their sum.
        RectList areas;
        editor->uiContext().pbrAreas.drainInto(areas);
        editor->uiContext().rawAreas.drainInto(areas);
        return areas.size();
    }
};

// Expected class, flags and z order of one editor child; only the two full-window layers set a z
// order.
struct InventoryRow {
    EditorWidget row;
    std::type_index type;
    uint32_t flags;
    int32_t zOrder = 0;
};

const std::vector<InventoryRow>& builtInventory()
{
    // 6 is 2 | 4 and 5 is 1 | 4, so the 4 bit is what the animated kinds add to pbr or raw.
    constexpr uint32_t raw = 1, pbr = 2, pbrAnimated = 6, rawAnimated = 5;
    // Order matters: row i must be the editor's child i.
    static const std::vector<InventoryRow> rows = {
        {EditorWidget::logo, typeid(UILogo), pbrAnimated},
        {EditorWidget::globalHint, typeid(UIGlobalHint), rawAnimated},
        {EditorWidget::windowResizer, typeid(UIWindowResizer), rawAnimated},
        {EditorWidget::expandEnableSwitch, typeid(UIOnOffSwitch), pbrAnimated},
        {EditorWidget::compEnableSwitch, typeid(UIOnOffSwitch), pbrAnimated},
        {EditorWidget::vintageSwitch, typeid(UIOnOffSwitch), pbrAnimated},
        {EditorWidget::sidechainEqEnableSwitch, typeid(UIOnOffSwitch), pbrAnimated},
        {EditorWidget::outputEqEnableSwitch, typeid(UIOnOffSwitch), pbrAnimated},
        {EditorWidget::expRelativeSwitch, typeid(UICondSwitch), pbrAnimated},
        {EditorWidget::stereoLinkKnob, typeid(UIKnob), pbrAnimated},
        {EditorWidget::attackHighKnob, typeid(UIMirrorCondKnob), pbrAnimated},
        {EditorWidget::attackLowKnob, typeid(UIMirrorCondKnob), pbrAnimated},
        {EditorWidget::compReleaseKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::compLinkBandsKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::expAttackKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::expReleaseKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::expLinkBandsKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::evenKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::stageKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::rateMinKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::rateMaxKnob, typeid(UICondKnob), pbrAnimated},
        {EditorWidget::compWidthControl, typeid(UIWidthControl), raw},
        {EditorWidget::expWidthControl, typeid(UIWidthControl), raw},
        {EditorWidget::inputGainSlider, typeid(UIMirrorSlider), rawAnimated},
        {EditorWidget::dryGainSlider, typeid(UIRawSlider), rawAnimated},
        {EditorWidget::wetGainSlider, typeid(UIMirrorSlider), rawAnimated},
        {EditorWidget::outputTiltSlider, typeid(UIRawSlider), rawAnimated},
        {EditorWidget::sidechainTiltSlider, typeid(UIRawSlider), rawAnimated},
        {EditorWidget::selectivitySelector, typeid(UIZarnSelector), raw},
        {EditorWidget::gainMap, typeid(UIGainMap), rawAnimated},
        {EditorWidget::sidechainEq, typeid(UIEQControl), rawAnimated},
        {EditorWidget::outputEq, typeid(UIEQControl), rawAnimated},
        {EditorWidget::listenControl, typeid(UIListenControl), rawAnimated},
        {EditorWidget::neonCompEdge, typeid(UINeon), pbr},
        {EditorWidget::neonExpandEdge, typeid(UINeon), pbr},
        {EditorWidget::neonSidechainEdge, typeid(UINeon), pbr},
        {EditorWidget::neonOutputEdge, typeid(UINeon), pbr},
        {EditorWidget::neonVintageEdge, typeid(UINeon), pbr},
        {EditorWidget::neonGainMapTop, typeid(UINeon), pbr},
        {EditorWidget::neonGainMapBottom, typeid(UINeon), pbr},
        {EditorWidget::neonSidechainTop, typeid(UINeon), pbr},
        {EditorWidget::neonSidechainBottom, typeid(UINeon), pbr},
        {EditorWidget::neonOutputTop, typeid(UINeon), pbr},
        {EditorWidget::neonOutputBottom, typeid(UINeon), pbr},
        {EditorWidget::neonHintTop, typeid(UINeon), pbr},
        {EditorWidget::neonHintBottom, typeid(UINeon), pbr},
        {EditorWidget::overlayLayer, typeid(UIRawLayer), 1, 6},
        {EditorWidget::colorCorrection, typeid(UIColorCorrection), 1, 7},
    };
    return rows;
}

// Checks the editor before any window opens: every child matches its inventory row and parent, no
// child is placed yet, and no feedback has been shown yet (sequence -1).
TEST(ZarnGUI, ChildrenFollowTheInventoryWithTheirClassesFlagsAndZOrders)
{
    EditorOnClient e;
    const auto children = e.editor->children();
    const auto& rows = builtInventory();
    ASSERT_EQ(rows.size(), size_t(kEditorWidgetCount));
    ASSERT_EQ(children.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(placementOf(rows[i].row).name);
        UIElement* child = children[i];
        EXPECT_EQ(child, e.editor->widget(rows[i].row));
        EXPECT_EQ(std::type_index(typeid(*child)), rows[i].type);
        EXPECT_EQ(child->flags(), rows[i].flags);
        EXPECT_EQ(child->zOrder(), rows[i].zOrder);
        EXPECT_EQ(child->parent(), e.editor.get());
        EXPECT_EQ(child->position(), IntRect{}) << "nothing is placed before the first window";
    }
    EXPECT_EQ(e.editor->redrawMargin(), 25);
    EXPECT_EQ(e.editor->lastShownSequence(), -1);
}

// A right-button drag on one attack knob carries the other along; each knob is the other's partner.
TEST(ZarnGUI, AttackKnobsMirrorEachOther)
{
    EditorOnClient e;
    OffscreenWindow& window = e.open();
    // Presses the right button at the knob's centre, moves in four equal steps and releases; dy
    // -40 visits y - 10, -20, -30 and -40.
    auto rightDrag = [&](EditorWidget row, int32_t dy) {
        const IntRect r = e.rectOf(row);
        const int32_t x = (r.minX + r.maxX) / 2, y = (r.minY + r.maxY) / 2;
        MouseState held;
        held.rightDown = true;
        window.injectPointerMove(x, y);
        window.injectPointerPress(PointerButton::right, false, held);
        for (int32_t step = 1; step <= 4; ++step)
            window.injectPointerMove(x, y + dy * step / 4, held);
        window.injectPointerRelease(PointerButton::right);
    };
    auto normalized = [&](int32_t index) { return e.client->parameter(index).currentNormalized(); };

    // Dragging up raises the value above its default, and the partner's value must then match
    // exactly.
    rightDrag(EditorWidget::attackHighKnob, -40);
    EXPECT_GT(normalized(param::AttackHi), e.client->parameter(param::AttackHi).defaultNormalized());
    EXPECT_EQ(normalized(param::AttackLo), normalized(param::AttackHi));
    // Dragging the low knob down lowers it below default and carries the high knob to the same
    // value.
    rightDrag(EditorWidget::attackLowKnob, 60);
    EXPECT_LT(normalized(param::AttackLo), e.client->parameter(param::AttackLo).defaultNormalized());
    EXPECT_EQ(normalized(param::AttackHi), normalized(param::AttackLo));
}

TEST(ZarnGUI, SizeRulesOfferElevenScalesWithTheTenthAt1825)
{
    const SizeRules rules = zarnSizeRules();
    // Index 9 is the tenth scale.
    ASSERT_EQ(rules.scaleCount, 11);
    EXPECT_EQ(rules.scales[9], 1.825f);
    EXPECT_EQ(rules.defaultSize(), (PixelSize{800, 550}));
    // The entry just past the count must read as NaN.
    EXPECT_TRUE(std::isnan(rules.scales[11]));
    // 800 * 1.825 = 1460 and 550 * 1.825 = 1003.75, rounded to 1004; snapping must keep the width.
    int32_t w = 1460, h = 1004; // 1.825 x the design
    rules.snapToNearestSize(w, h);
    EXPECT_EQ(w, 1460);
}

// Counts only value changes; gesture begin and end are ignored.
class CountingListener final : public IParameterListener {
public:
    void parameterValueChanged(Parameter&) override { ++changes; }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}
    int changes = 0;
};

TEST(ZarnGUI, DestroyingTheEditorRestoresEveryParametersListenerList)
{
    auto client = makeClient<ZarnClient>();
    CountingListener probe;
    // The probe is attached before the editor exists, so the counts recorded below include it.
    client->parameter(param::CompEnable).attachListener(probe);
    std::vector<size_t> before;
    for (int32_t i = 0; i < client->parameterCount(); ++i)
        before.push_back(client->parameter(i).listenerCount());

    auto editor = std::make_unique<ZarnGUI>(*client, guitest::offscreenServices());
    // The editor adds more than three listeners to CompEnable.
    EXPECT_GT(client->parameter(param::CompEnable).listenerCount(), before[param::CompEnable] + 3);
    editor.reset();

    for (int32_t i = 0; i < client->parameterCount(); ++i)
        EXPECT_EQ(client->parameter(i).listenerCount(), before[size_t(i)]) << client->parameter(i).displayName();
    // After the editor is gone, a host change must still reach the earlier listener exactly once.
    client->parameter(param::CompEnable).applyHostNormalizedValue(0.0);
    EXPECT_EQ(probe.changes, 1) << "the listener that was there before still hears";
    // The probe is a stack object declared after the client, so it is detached before it is
    // destroyed.
    client->parameter(param::CompEnable).detachListener(probe);
}

TEST(ZarnGUI, LayoutAtTheDesignSizeIsTheDesign)
{
    EditorOnClient e;
    e.open();
    for (const WidgetPlacement& p : editorLayout()) {
        // Only the x edges are tested for whole numbers; y edges are truncated as they stand.
        const bool whole = p.design.x1 == float(int32_t(p.design.x1)) && p.design.x2 == float(int32_t(p.design.x2));
        if (p.rule != PlacementRule::scaled || !whole)
            continue;
        // At the design size the scale is 1, so a scaled widget's rect is its design rect
        // truncated to ints.
        const IntRect expected{int32_t(p.design.x1), int32_t(p.design.y1), int32_t(p.design.x2), int32_t(p.design.y2)};
        EXPECT_EQ(e.rectOf(p.widget), expected) << p.name;
    }
    EXPECT_EQ(e.rectOf(EditorWidget::listenControl), (IntRect{174, 279, 190, 294}));
    // Its span runs from 800 to 800, so at this size the strip has no width.
    EXPECT_EQ(e.rectOf(EditorWidget::neonExpandEdge).width(), 0) << "800 to 800";
    for (EditorWidget strip : {EditorWidget::neonCompEdge, EditorWidget::neonSidechainEdge, EditorWidget::neonOutputEdge,
                               EditorWidget::neonVintageEdge})
        EXPECT_EQ(e.rectOf(strip).width(), 1) << placementOf(strip).name;
    // The resizer is a fixed 26 x 26 square in the bottom-right corner.
    EXPECT_EQ(e.rectOf(EditorWidget::windowResizer), (IntRect{774, 524, 800, 550}));
    EXPECT_EQ(e.rectOf(EditorWidget::overlayLayer), (IntRect{0, 0, 800, 550}));
    EXPECT_EQ(e.rectOf(EditorWidget::colorCorrection), (IntRect{0, 0, 800, 550}));
    EXPECT_EQ(e.editor->globalHint->textSize, 14.0f);
    EXPECT_EQ(e.editor->globalHint->letterSpacing, 0.2f);
}

TEST(ZarnGUI, RelayoutTouchesOnlyWhatMoved)
{
    EditorOnClient e;
    OffscreenWindow& window = e.open();
    window.runFrame();
    // Clears what the first frame invalidated, so the next count reflects only the relayout.
    e.drainInvalidAreas();
    e.editor->relayout();
    EXPECT_EQ(e.drainInvalidAreas(), 0u) << "a second relayout at the same size repaints nothing";

    // Only the height changes: the scaled widgets stay, the corner and the full layers follow.
    const IntRect knob = e.rectOf(EditorWidget::stereoLinkKnob);
    // Only the height grows, by 50; the width stays at the design 800.
    e.editor->assignPosition({0, 0, 800, 600});
    e.editor->relayout();
    EXPECT_EQ(e.rectOf(EditorWidget::stereoLinkKnob), knob);
    // The corner widget moves down by the 50 px of new height.
    EXPECT_EQ(e.rectOf(EditorWidget::windowResizer), (IntRect{774, 574, 800, 600}));
    EXPECT_EQ(e.rectOf(EditorWidget::colorCorrection), (IntRect{0, 0, 800, 600}));
}

TEST(ZarnGUI, ResizingTheWindowScalesEveryWidget)
{
    EditorOnClient e;
    OffscreenWindow& window = e.open();
    // Twice the design size, so the scaled rects, and the hint's 14 pt text, double.
    window.resizeClientArea(1600, 1100, false);
    window.runFrame();
    // Twice a design rect of 272, 12, 528, 268.
    EXPECT_EQ(e.rectOf(EditorWidget::gainMap), (IntRect{544, 24, 1056, 536}));
    // The corner keeps its 26 px size at any scale.
    EXPECT_EQ(e.rectOf(EditorWidget::windowResizer), (IntRect{1574, 1074, 1600, 1100}));
    EXPECT_EQ(e.editor->globalHint->textSize, 28.0f);
    for (EditorWidget strip : {EditorWidget::neonCompEdge, EditorWidget::neonExpandEdge, EditorWidget::neonSidechainEdge,
                               EditorWidget::neonOutputEdge, EditorWidget::neonVintageEdge})
        EXPECT_EQ(e.rectOf(strip).width(), 1) << placementOf(strip).name;

    // Three quarters of the design (550 * 0.75 = 412.5, taken as 413).
    window.resizeClientArea(600, 413, false);
    window.runFrame();
    EXPECT_EQ(e.rectOf(EditorWidget::stereoLinkKnob), (IntRect{150, 37, 177, 64}));
    // At this size the compression edge collapses to zero width at the left border, and the expand
    // edge collapses at the right border.
    EXPECT_EQ(e.rectOf(EditorWidget::neonCompEdge), (IntRect{0, 86, 0, 201}));
    EXPECT_EQ(e.rectOf(EditorWidget::neonExpandEdge), (IntRect{600, 86, 600, 201}));
    for (EditorWidget empty : {EditorWidget::neonSidechainEdge, EditorWidget::neonOutputEdge,
                               EditorWidget::neonVintageEdge, EditorWidget::neonGainMapBottom,
                               EditorWidget::neonSidechainTop, EditorWidget::neonOutputTop})
        EXPECT_TRUE(e.rectOf(empty).width() == 0 || e.rectOf(empty).height() == 0) << placementOf(empty).name;
    EXPECT_EQ(e.rectOf(EditorWidget::neonHintTop).height(), 1);
}

// The status line shows one or two "name = valueunit" groups. The widest two groups any parameters
// can make, shown together, must be drawn whole (no ink cut at the widget's ends) at every editor
// size, and the widget must lie inside the dark window behind it.
TEST(ZarnGUI, TheWidestStatusLineFitsAtEverySize)
{
    EditorOnClient e;
    OffscreenWindow& window = e.open();
    UIGlobalHint& hint = *e.editor->globalHint;
    ZarnClient& client = *e.client;

    // index is the parameter, normalized the value that gave the widest text, width that text's
    // measured pixel width.
    struct Group {
        int32_t index = -1;
        double normalized = 0;
        int32_t width = 0;
    };
    std::vector<Group> widest; // per parameter, its widest group
    for (int32_t i = 0; i < client.parameterCount(); ++i) {
        Parameter& p = client.parameter(i);
        // Only host-automatable parameters are considered.
        if (!p.isHostAutomatable())
            continue;
        Group best{i};
        // Samples 21 normalized values, 0, 0.05 ... 1.0.
        for (int step = 0; step <= 20; ++step) {
            p.applyHostNormalizedValue(step / 20.0);
            char value[256];
            p.formatCurrentForHost(value, sizeof(value));
            const std::string group = std::string(p.displayName()) + " = " + value + std::string(p.unitLabel());
            GlyphMeasure m;
            // Measured with the hint's spacing and size at the size the window opened at, so the
            // ranking comes from that size only.
            e.editor->font().forEachGlyph(0, 0, hint.letterSpacing, hint.textSize, group, m);
            if (m.box.width() > best.width)
                best = {i, step / 20.0, m.box.width()};
        }
        widest.push_back(best);
    }
    // Widest first, so the first two entries are the pair to show.
    std::sort(widest.begin(), widest.end(), [](const Group& a, const Group& b) { return a.width > b.width; });
    ASSERT_GE(widest.size(), 2u);
    Parameter& first = client.parameter(widest[0].index);
    Parameter& second = client.parameter(widest[1].index);
    // 0.37 is not one of the 21 sampled steps, so the values applied after the gestures open
    // differ from it.
    for (Parameter* p : {&first, &second})
        p->applyHostNormalizedValue(0.37);
    first.openEditGesture();
    second.openEditGesture();
    second.applyHostNormalizedValue(widest[1].normalized);
    first.applyHostNormalizedValue(widest[0].normalized);

    // Each listed editor scale, at width round(800 * scale) and height round(550 * scale).
    for (float scale : kEditorScales) {
        const auto width = int32_t(std::lround(800 * scale)), height = int32_t(std::lround(550 * scale));
        window.resizeClientArea(width, height, false);
        window.runFrame();
        ASSERT_TRUE(hint.lineVisible());
        // Two groups are shown separated by three spaces.
        ASSERT_NE(hint.shownText().find("   "), std::string::npos) << "two groups: " << hint.shownText();
        const IntRect r = hint.position();
        const DesignRect dark = sectionOf(PanelSection::hintLine).window;
        const float c = layoutScale(width);
        // The hint must stay inside the dark hint window scaled to this width, with half a pixel
        // of slack at each end.
        EXPECT_GE(float(r.minX), dark.x1 * c - 0.5f) << width;
        EXPECT_LE(float(r.maxX), dark.x2 * c + 0.5f) << width;

        // Starts black, so any pixel whose green exceeds 40 after drawing is ink.
        OwnedImage<ColorRGBA8> image;
        image.resize(r.width(), r.height());
        for (int32_t y = 0; y < r.height(); ++y)
            for (int32_t x = 0; x < r.width(); ++x)
                image.at(x, y) = {0, 0, 0, 255};
        hint.drawRawLayer(image.view(), std::vector<IntRect>{{0, 0, r.width(), r.height()}});
        int32_t inkMin = r.width(), inkMax = -1;
        for (int32_t y = 0; y < r.height(); ++y)
            for (int32_t x = 0; x < r.width(); ++x)
                if (image.at(x, y).g > 40)
                    inkMin = std::min(inkMin, x), inkMax = std::max(inkMax, x);
        // Ink must leave at least one blank column at each end of the widget.
        EXPECT_GT(inkMin, 0) << "cut on the left at width " << width << ": " << hint.shownText();
        EXPECT_LT(inkMax, r.width() - 1) << "cut on the right at width " << width << ": " << hint.shownText();
        // The ink must span more than half the widget.
        EXPECT_GT(inkMax - inkMin, r.width() / 2) << "still a readable size at width " << width;
    }
    // Closes the gestures opened above, so no edit is left open.
    first.closeEditGesture();
    second.closeEditGesture();
}

// Covers three accents at several factors, checking each channel of the result.
TEST(ZarnTheme, DerivedColoursRoundAsSinglePrecision)
{
    struct Case {
        ColorRGBA8 base;
        float factor;
        ColorRGBA8 expected;
    };
    // Factors such as 1.0f - 0.98f are formed in float, so each factor is the single-precision
    // difference, not an exact decimal.
    const Case cases[] = {
        {kAccentMint, 1.0f - 0.98f, {3, 5, 5, 255}},    {kAccentMint, 1.0f - 0.86f, {24, 36, 33, 255}},
        {kAccentMint, 1.0f - 0.84f, {27, 41, 38, 255}}, {kAccentMint, 1.0f - 0.89f, {18, 28, 26, 255}},
        {kAccentMint, 1.0f - 0.9f, {17, 26, 24, 255}},  {kAccentMint, 0.3f, {50, 77, 71, 255}},
        {kAccentMint, 0.9f, {151, 230, 212, 255}},      {kAccentMint, 0.0f, {0, 0, 0, 255}},
        {kAccentPeach, 0.3f, {74, 61, 54, 255}},        {kAccentPeach, 0.6f, {149, 122, 107, 255}},
        {kAccentPeach, 0.5f, {124, 102, 90, 255}},      {kAccentPeach, 0.25f, {62, 51, 45, 255}},
        {kAccentYellow, 0.5f, {121, 126, 65, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaleColor(c.base, c.factor, 255), c.expected) << c.factor;
}

TEST(ZarnTheme, WidgetsCarryTheThemeNotTheirClassDefaults)
{
    EditorOnClient e;
    ZarnGUI& g = *e.editor;
    EXPECT_EQ(g.accentMint, kAccentMint);
    // Matches the mint case at 1.0f - 0.98f in the rounding test above.
    EXPECT_EQ(g.gainMap->gridColor, (ColorRGBA8{3, 5, 5, 255}));
    // Trail RGB equals mint scaled by 0.9, {151, 230, 212}.
    EXPECT_EQ(g.gainMap->trailColor, (std::array<uint8_t, 3>{151, 230, 212}));
    EXPECT_EQ(g.sidechainEq->gridMinorColor, (ColorRGBA8{17, 26, 24, 255}));
    EXPECT_EQ(g.outputEq->rubberBandColor, (ColorRGBA8{242, 251, 130, 16}));
    // Peach at 0.3 with alpha 24.
    EXPECT_EQ(g.stereoLinkKnob->markerDiffusePressed, (ColorRGBA8{74, 61, 54, 24}));
    EXPECT_EQ(g.stereoLinkKnob->bodyStyle, KnobBodyStyle::dome);
    // Peach at 0.6, with alpha 0.
    EXPECT_EQ(g.rateMaxKnob->trailDiffuseUnlit, (ColorRGBA8{149, 122, 107, 0}));
    EXPECT_FALSE(g.rateMaxKnob->greyWhenInactive);
    EXPECT_TRUE(g.expRelativeSwitch->activateOnClick);
    EXPECT_EQ(g.expRelativeSwitch->inactiveOffDiffuse, (ColorRGBA8{82, 82, 82, 0}));
    EXPECT_EQ(g.compEnableSwitch->baseDepth, 24158);
    EXPECT_EQ(g.logo->emissiveHovered, 60);
    EXPECT_EQ(g.globalHint->flashColor, kAccentYellow);
    EXPECT_EQ(g.stereoLinkKnob->dragSpeed(), 0.25f);

    EXPECT_EQ(g.inputGainSlider->jumpRadius, 1.0f);
    EXPECT_EQ(g.dryGainSlider->handleStyle, 1);
    EXPECT_TRUE(g.wetGainSlider->vertical);
    // Yellow at 0.5.
    EXPECT_EQ(g.wetGainSlider->handleBandColorDragged, (ColorRGBA8{121, 126, 65, 255}));
    EXPECT_FALSE(g.outputTiltSlider->vertical);
    EXPECT_EQ(g.sidechainTiltSlider->handleStyle, 0);
    EXPECT_EQ(g.sidechainTiltSlider->fillOrigin, 0.5f);
    EXPECT_EQ(g.compWidthControl->offColor, (ColorRGBA8{65, 65, 65, 200}));
    EXPECT_EQ(g.selectivitySelector->hoverColor, kAccentYellow);
    EXPECT_EQ(g.listenControl->onColor, kAccentMint);
    // Lit strips at half the accent and full emission (a quarter strength and less does not
    // show); the lower lines a little dimmer.
    EXPECT_EQ(g.neons[0]->onDiffuse, (ColorRGBA8{124, 102, 90, 255}));
    // Peach at 0.25, with alpha 0.
    EXPECT_EQ(g.neons[0]->offDiffuse, (ColorRGBA8{62, 51, 45, 0}));
    // Index 5 is the sixth neon in the inventory, the gain map's top strip.
    EXPECT_EQ(g.neons[5]->onDiffuse, (ColorRGBA8{84, 128, 118, 255})) << "gain map top: an upper line";
    EXPECT_EQ(g.neons[6]->onDiffuse, (ColorRGBA8{67, 102, 94, 255})) << "gain map bottom: a lower line";
    // Mint at 1.0f - 0.84f, with alpha 0.
    EXPECT_EQ(g.neons[12]->offDiffuse, (ColorRGBA8{27, 41, 38, 0}));
}

// Bins are a sixth of an octave apart from 20 Hz: bin 6 is 40 Hz and bin 12 is 80 Hz. bins must
// not exceed the record's arrays.
FeedbackRecord recordWithBins(int32_t bins, float level)
{
    FeedbackRecord r;
    r.sampleRate = 48000.0f;
    r.binCount = bins;
    r.minHz = 5.0f;
    r.maxHz = 24000.0f;
    for (int32_t j = 0; j < bins; ++j) {
        r.binHz[size_t(j)] = 20.0f * std::pow(2.0f, float(j) / 6.0f);
        r.sidechainSpectrum[size_t(j)] = level;
        r.outputSpectrum[size_t(j)] = level;
        r.compLevel[size_t(j)] = level;
        r.compGain[size_t(j)] = 0.5f;
        r.compGainCurve[size_t(j)] = 0.5f;
    }
    return r;
}

TEST(ZarnFeedback, FirstRecordIsShownAndEachTickTakesAtMostOne)
{
    EditorOnClient e;
    e.open();
    for (int i = 0; i < 5; ++i) {
        FeedbackRecord r = recordWithBins(20, 0.1f);
        e.editor->receiveFeedback(&r);
        // receiveFeedback numbers each record it takes, here 0 to 4 in order.
        EXPECT_EQ(r.sequence, i);
    }
    // A full second of time still shows only the oldest record, sequence 0.
    e.editor->stepAnimation(1.0, 0.0); // time for all five, yet one is taken
    EXPECT_EQ(e.editor->lastShownSequence(), 0);
    EXPECT_EQ(e.editor->displayedRecord().binCount, 20);

    FeedbackRecord r = recordWithBins(20, 0.1f);
    e.editor->receiveFeedback(&r);
    e.editor->stepAnimation(1.0, 0.0);
    // The sixth record gets sequence 5; showing it means 1 to 4 were dropped, not queued.
    EXPECT_EQ(e.editor->lastShownSequence(), 5) << "the older four were consumed with the first tick";
}

TEST(ZarnFeedback, ARecordOfferedWhileTheEditorHoldsTheFifoIsDroppedButNumbered)
{
    // No window is opened; the FIFO is used directly.
    EditorOnClient e;
    FeedbackRecord r = recordWithBins(8, 0.1f);
    e.editor->receiveFeedback(&r);
    {
        // The UI thread holds the FIFO while the audio thread offers the second record.
        std::promise<void> held, offered;
        // Two promises order the threads: the hold is taken before the second offer, and released
        // only after it.
        std::thread ui([&] {
            EXPECT_TRUE(e.editor->feedbackFifo().holdAsConsumer());
            held.set_value();
            offered.get_future().wait();
            e.editor->feedbackFifo().releaseConsumerHold();
        });
        held.get_future().wait();
        // This offer is dropped, yet it still takes sequence 1, so the next record is numbered 2.
        e.editor->receiveFeedback(&r); // dropped, sequence 1 used up
        offered.set_value();
        ui.join();
    }
    e.editor->receiveFeedback(&r);

    FeedbackRecord out[16];
    // Pops up to 16 records; only the two that got through, 0 and 2, are there.
    ASSERT_EQ(e.editor->feedbackFifo().popFramesForDisplay(0, 0.0, 16, out), 2);
    EXPECT_EQ(out[0].sequence, 0);
    EXPECT_EQ(out[1].sequence, 2);
}

TEST(ZarnFeedback, SeventeenRecordsLeaveTheNewestSixteen)
{
    EditorOnClient e;
    // Sequences 0 to 16 are offered to a FIFO that keeps 16.
    for (int i = 0; i < 17; ++i) {
        FeedbackRecord r = recordWithBins(4, 0.1f);
        e.editor->receiveFeedback(&r);
    }
    FeedbackRecord out[16];
    ASSERT_EQ(e.editor->feedbackFifo().popFramesForDisplay(0, 0.0, 16, out), 16);
    // The oldest, sequence 0, is the one lost.
    EXPECT_EQ(out[0].sequence, 1);
    EXPECT_EQ(out[15].sequence, 16);
}

TEST(ZarnFeedback, SilenceAndNaNBecomeTheFloorNotMinusInfinity)
{
    // Zero, negative, denormal-sized and NaN levels all map to the floor's dB value.
    for (float level : {0.0f, -1.0f, 1e-30f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(feedbackLevelDb(level), feedbackLevelDb(kFeedbackLevelFloor)) << level;
    // The floor sits at -120 dB, and unity gain is 0 dB.
    EXPECT_NEAR(feedbackLevelDb(kFeedbackLevelFloor), -120.0f, 0.01f);
    EXPECT_EQ(feedbackLevelDb(1.0f), 0.0f);

    // A silent record goes through every display and the frame still draws.
    EditorOnClient e;
    OffscreenWindow& window = e.open();
    FeedbackRecord silent = recordWithBins(64, 0.0f);
    // Forty silent records, each followed by a frame, so the displays draw silence repeatedly.
    for (int i = 0; i < 40; ++i) {
        e.editor->receiveFeedback(&silent);
        window.runFrame(25);
    }
    EXPECT_GT(e.editor->lastShownSequence(), 10);
}

// The whole path: the client's own editor (made as a host would, no window open), audio rendered on
// another thread while the UI thread ticks, records numbered and shown in order.
TEST(ZarnFeedback, TheEngineFeedsTheClientsEditorWhileAudioRuns)
{
    auto client = makeClient<ZarnClient>();
    // Created as a host would create it, with no window opened.
    client->ensureEditor();
    auto* editor = dynamic_cast<ZarnGUI*>(client->editor());
    ASSERT_NE(editor, nullptr);
    // 48 kHz, 512-sample blocks, two inputs and two outputs.
    ASSERT_TRUE(client->resetFromHost(48000.0, 512, 2, 2));

    std::atomic<bool> rendering{true};
    std::thread audio([&] {
        std::vector<float> left(512), right(512), outLeft(512), outRight(512);
        const float* inputs[] = {left.data(), right.data()};
        float* outputs[] = {outLeft.data(), outRight.data()};
        uint32_t noise = 1;
        for (int block = 0; block < 200; ++block) { // about 2 s of audio
            for (size_t i = 0; i < left.size(); ++i) {
                // A linear congruential generator; times 1e-10, the samples stay within about plus
                // or minus 0.21 (2^31 * 1e-10).
                noise = noise * 1664525u + 1013904223u;
                left[i] = right[i] = float(int32_t(noise)) * 1e-10f;
            }
            // 200 blocks of 512 samples at 48 kHz is about 2.13 s.
            client->processFromHost(inputs, outputs, 512, {}, false);
        }
        rendering = false;
    });
    int64_t shown = -1;
    bool inOrder = true;
    // Ticks 15 ms at a time while audio runs, checking the shown sequence never goes down.
    while (rendering) {
        editor->stepAnimation(0.015, 0.0);
        inOrder = inOrder && editor->lastShownSequence() >= shown;
        shown = editor->lastShownSequence();
        std::this_thread::yield();
    }
    audio.join();
    // Extra ticks after the audio stops, to take any records still in the FIFO.
    for (int i = 0; i < 200; ++i)
        editor->stepAnimation(0.1, 0.0);
    EXPECT_TRUE(inOrder);
    EXPECT_GT(editor->lastShownSequence(), 10) << "about 80 records were sent";
    EXPECT_GT(editor->displayedRecord().binCount, 0);
    // The shown record's first bin frequency must be a number, not NaN.
    EXPECT_FALSE(std::isnan(editor->displayedRecord().binHz[0]));
}

} // namespace
