/*
 * Builds and lays out the plug-in editor as a tree of widgets under a lit background root. The
 * constructor runs fixed steps: lights, widgets, overlay, theme, FIFO. Each widget goes through
 * addWidget, which records it in widgets_ at its EditorWidget row, and most also get a typed
 * pointer. Many widgets are tied to a bool parameter that enables them, and some pairs are linked
 * as mirrors after both exist. Layout later walks the rows, asks widgetRect for each rectangle,
 * and places the two whole-editor layers after all other widgets.
 */
#include "editor/zarn_gui.h"

#include "editor/editor_assets.h"
#include "engine/parameter_list.h"
#include "engine/zarn_client.h"
#include "graphics/embedded_font.h"
#include "graphics/image_decoding.h"
#include "gui/pbr_compositor.h"

#include <iterator>
#include <limits>
#include <tuple>
#include <vector>

namespace zarn {

using namespace norix;

namespace {

// Cursor kinds the knobs show (the windows map kinds they don't know to the arrow).
constexpr CursorKind kKnobDragCursor = CursorKind(7);
constexpr CursorKind kKnobHoverCursor = CursorKind(2);
constexpr int32_t kOverlayZOrder = 6;
constexpr int32_t kColorCorrectionZOrder = 7;
constexpr uint32_t kPbrAnimated = ElementFlags::pbrLayer | ElementFlags::animated;
constexpr uint32_t kRawAnimated = ElementFlags::rawLayer | ElementFlags::animated;

// The final grade: rows of (offset, r, g, b) weights for red, green and blue.
constexpr GradingMatrix kGradingMatrix = {-0.05f, 0.91f, 1.02f, 0.10f, //
                                          -0.01f, 0.81f, 1.11f, 0.19f, //
                                          0.00f,  0.90f, 1.05f, 0.10f};

constexpr char kMakerHomePage[] = "https://pelmar.example/";

// A reference dynamic_cast throws std::bad_cast when the parameter at index is of another kind, so
// a wrong index fails at construction.
BoolParameter& boolParameter(Client& client, int32_t index)
{
    return dynamic_cast<BoolParameter&>(client.parameter(index));
}

FloatParameter& floatParameter(Client& client, int32_t index)
{
    return dynamic_cast<FloatParameter&>(client.parameter(index));
}

OwnedImage<ColorRGBA8> decodeEmbedded(std::span<const uint8_t> bytes)
{
    return decodeImageToRGBA8(bytes.data(), int64_t(bytes.size()));
}

} // namespace

SizeRules zarnSizeRules()
{
    // NaN marks the scale slots past scaleCount and the min/max range as unused.
    constexpr float unused = std::numeric_limits<float>::quiet_NaN();
    SizeRules rules = SizeRules::listed(kDesignWidth, kDesignHeight, {});
    rules.scaleCount = int32_t(kEditorScales.size());
    // Slots below scaleCount copy kEditorScales in order, and the rest get NaN, so kEditorScales
    // is read only within its size.
    for (int i = 0; i < SizeRules::maxScales; ++i)
        rules.scales[i] = i < rules.scaleCount ? kEditorScales[size_t(i)] : unused;
    rules.minScale = rules.maxScale = unused;
    return rules;
}

// Order matters. The overlay and colour correction are made after the widgets so that they come
// later among the children. applyTheme needs every widget to exist.
ZarnGUI::ZarnGUI(ZarnClient& client, const EditorRootServices& services)
    : PBRBackgroundGUI(zarnSizeRules(), editorBackgroundAssets(), services), client_(client),
      font_(embeddedFontData())
{
    lightMaterialLayers();
    setRedrawMargin(editorRedrawMargin);
    createWidgets();
    createOverlay();
    applyTheme();
    feedbackFifo_.init(1, fifoCapacity);
}

ZarnGUI::~ZarnGUI()
{
    // The widgets borrow the font and the overlay image.
    destroyWidgets();
}

void ZarnGUI::lightMaterialLayers()
{
    auto* pbr = dynamic_cast<PBRCompositor*>(&compositor());
    if (!pbr)
        return; // a test compositor has no lights
    pbr->setObliqueLightColor({0.2352f, 0.2352f, 0.2352f});
    pbr->setDirectionalLightDirection({-0.4380407f, 0.8760814f, 0.2014987f});
    pbr->setDirectionalLightColor({0.43624f, 0.43624f, 0.55104f});
    pbr->setSpecularLightDirection({0.0f, 0.9950371f, 0.09950372f});
    pbr->setSpecularLightColor({0.168f, 0.168f, 0.168f});
    pbr->setOcclusionStrength(0.042f);
    pbr->setSkyboxStrength(0.56f);
}

// The element is created as a child, and its visibility starts from the tree's current state so
// that a widget added to a hidden editor starts hidden. Its pointer is stored under its row for
// place() and widget(), and a second widget on the same row would replace the first entry.
template <typename Element, typename... Args>
Element& ZarnGUI::addWidget(EditorWidget row, Args&&... args)
{
    Element& element = makeChild<Element>(std::forward<Args>(args)...);
    element.applyParentVisibility(visibleInTree());
    widgets_[size_t(row)] = &element;
    return element;
}

void ZarnGUI::applyKnobSettings(UIKnob& knob)
{
    knob.setDragSpeed(0.25f);
    knob.resetDragLimits();
    knob.setDragCursor(kKnobDragCursor);
    knob.setHoverCursor(kKnobHoverCursor);
}

// The knob constructor is chosen by parameter kind: integer parameters use their own overload, and
// any other kind must be a FloatParameter or the reference cast throws. The knob is then tied to
// the condition bool parameter with the value 1.
template <typename Knob>
Knob& ZarnGUI::addCondKnob(EditorWidget row, int32_t parameter, int32_t condition)
{
    Parameter& p = client_.parameter(parameter);
    Knob* knob;
    if (auto* integer = dynamic_cast<IntegerParameter*>(&p))
        knob = &addWidget<Knob>(row, uiContext(), *integer);
    else
        knob = &addWidget<Knob>(row, uiContext(), dynamic_cast<FloatParameter&>(p));
    applyKnobSettings(*knob);
    knob->setFlags(kPbrAnimated);
    knob->addCondition(boolParameter(client_, condition), 1);
    return *knob;
}

void ZarnGUI::createWidgets()
{
    UIContext& context = uiContext();
    logo = &addWidget<UILogo>(EditorWidget::logo, context, decodeEmbedded(editorLogoImage()));
    logo->link = kMakerHomePage;
    logo->setFlags(kPbrAnimated);

    // Every parameter in index order is passed to the global hint.
    std::vector<Parameter*> all;
    for (int32_t i = 0; i < client_.parameterCount(); ++i)
        all.push_back(&client_.parameter(i));
    globalHint = &addWidget<UIGlobalHint>(EditorWidget::globalHint, context, all, font_);

    windowResizer = &addWidget<UIWindowResizer>(EditorWidget::windowResizer, context);
    windowResizer->setFlags(kRawAnimated);
    windowResizer->setDragCursor(CursorKind::diagonalResize);
    windowResizer->setHoverCursor(CursorKind::diagonalResize);

    // This call order sets the children's order, and so the drawing and hit-testing order among
    // equal z-orders. globalHint must already exist, because createDisplays hands it to both EQ
    // controls.
    createSwitches();
    createKnobs();
    createWidthControls();
    createSliders();
    createDisplays();
    createNeons();
}

void ZarnGUI::createSwitches()
{
    auto addSwitch = [&](EditorWidget row, int32_t parameter) -> UIOnOffSwitch& {
        auto& sw = addWidget<UIOnOffSwitch>(row, uiContext(), boolParameter(client_, parameter));
        sw.setFlags(kPbrAnimated);
        return sw;
    };
    expandEnableSwitch = &addSwitch(EditorWidget::expandEnableSwitch, param::ExpandEnable);
    compEnableSwitch = &addSwitch(EditorWidget::compEnableSwitch, param::CompEnable);
    vintageSwitch = &addSwitch(EditorWidget::vintageSwitch, param::Vintage);
    sidechainEqEnableSwitch = &addSwitch(EditorWidget::sidechainEqEnableSwitch, param::SidechainEqEnable);
    outputEqEnableSwitch = &addSwitch(EditorWidget::outputEqEnableSwitch, param::OutputEqEnable);

    // The relative switch is made directly, not through addSwitch, so that it can be tied to the
    // expander's enable parameter.
    expRelativeSwitch = &addWidget<UICondSwitch>(EditorWidget::expRelativeSwitch, uiContext(),
                                                 boolParameter(client_, param::ExpRelative));
    expRelativeSwitch->setFlags(kPbrAnimated);
    expRelativeSwitch->addCondition(boolParameter(client_, param::ExpandEnable), 1);
}

void ZarnGUI::createKnobs()
{
    stereoLinkKnob = &addWidget<UIKnob>(EditorWidget::stereoLinkKnob, uiContext(),
                                        floatParameter(client_, param::StereoLink));
    stereoLinkKnob->setFlags(kPbrAnimated);
    applyKnobSettings(*stereoLinkKnob);

    attackHighKnob = &addCondKnob<UIMirrorCondKnob>(EditorWidget::attackHighKnob, param::AttackHi, param::CompEnable);
    attackLowKnob = &addCondKnob<UIMirrorCondKnob>(EditorWidget::attackLowKnob, param::AttackLo, param::CompEnable);
    compReleaseKnob = &addCondKnob<UICondKnob>(EditorWidget::compReleaseKnob, param::CompRelease, param::CompEnable);
    compLinkBandsKnob = &addCondKnob<UICondKnob>(EditorWidget::compLinkBandsKnob, param::CompLinkBands, param::CompEnable);
    expAttackKnob = &addCondKnob<UICondKnob>(EditorWidget::expAttackKnob, param::ExpAttack, param::ExpandEnable);
    expReleaseKnob = &addCondKnob<UICondKnob>(EditorWidget::expReleaseKnob, param::ExpRelease, param::ExpandEnable);
    expLinkBandsKnob = &addCondKnob<UICondKnob>(EditorWidget::expLinkBandsKnob, param::ExpLinkBands, param::ExpandEnable);
    evenKnob = &addCondKnob<UICondKnob>(EditorWidget::evenKnob, param::Even, param::Vintage);
    stageKnob = &addCondKnob<UICondKnob>(EditorWidget::stageKnob, param::Stage, param::Vintage);
    rateMinKnob = &addCondKnob<UICondKnob>(EditorWidget::rateMinKnob, param::RateMin, param::Vintage);
    rateMaxKnob = &addCondKnob<UICondKnob>(EditorWidget::rateMaxKnob, param::RateMax, param::Vintage);
    // Each attack knob is linked to the other, which needs both to exist first.
    attackHighKnob->setMirrorKnob(attackLowKnob);
    attackLowKnob->setMirrorKnob(attackHighKnob);
}

void ZarnGUI::createWidthControls()
{
    compWidthControl = &addWidget<UIWidthControl>(EditorWidget::compWidthControl, uiContext(),
                                                  floatParameter(client_, param::CompSidechainWidth),
                                                  boolParameter(client_, param::CompEnable));
    expWidthControl = &addWidget<UIWidthControl>(EditorWidget::expWidthControl, uiContext(),
                                                 floatParameter(client_, param::ExpSidechainWidth),
                                                 boolParameter(client_, param::ExpandEnable));
    // Unlike the sliders, the width controls get the raw layer without the animated flag.
    compWidthControl->setFlags(ElementFlags::rawLayer);
    expWidthControl->setFlags(ElementFlags::rawLayer);
}

void ZarnGUI::createSliders()
{
    // enable may be null, as for dry gain, which has no enable switch.
    auto addSlider = [&](EditorWidget row, int32_t parameter, BoolParameter* enable) -> UIRawSlider& {
        auto& slider = addWidget<UIRawSlider>(row, uiContext(), floatParameter(client_, parameter), enable);
        slider.setFlags(kRawAnimated);
        return slider;
    };
    inputGainSlider = &addWidget<UIMirrorSlider>(EditorWidget::inputGainSlider, uiContext(),
                                                 floatParameter(client_, param::InputGain));
    inputGainSlider->setFlags(kRawAnimated);
    dryGainSlider = &addSlider(EditorWidget::dryGainSlider, param::DryGain, nullptr);
    wetGainSlider = &addWidget<UIMirrorSlider>(EditorWidget::wetGainSlider, uiContext(),
                                               floatParameter(client_, param::WetGain));
    wetGainSlider->setFlags(kRawAnimated);
    outputTiltSlider = &addSlider(EditorWidget::outputTiltSlider, param::OutputTilt,
                                  &boolParameter(client_, param::OutputEqEnable));
    sidechainTiltSlider = &addSlider(EditorWidget::sidechainTiltSlider, param::SidechainTilt,
                                     &boolParameter(client_, param::SidechainEqEnable));

    // Input and wet gain move together against the ratio (the input inversely weighted).
    FloatParameter& ratio = floatParameter(client_, param::CompRatio);
    // The link runs both ways, with opposite booleans in the mirror mode for the input and the wet
    // slider.
    inputGainSlider->setMirrorSlider(wetGainSlider);
    wetGainSlider->setMirrorSlider(inputGainSlider);
    inputGainSlider->setMirrorMode(&ratio, true, -1.0f);
    wetGainSlider->setMirrorMode(&ratio, false, -1.0f);

    // Throws std::bad_cast if Selectivity is not an integer parameter.
    selectivitySelector = &addWidget<UIZarnSelector>(EditorWidget::selectivitySelector, uiContext(),
                                                     dynamic_cast<IntegerParameter&>(client_.parameter(param::Selectivity)));
    selectivitySelector->setFlags(ElementFlags::rawLayer);
}

void ZarnGUI::createDisplays()
{
    gainMap = &addWidget<UIGainMap>(EditorWidget::gainMap, uiContext(), font_, client_);
    gainMap->setFlags(kRawAnimated);
    sidechainEq = &addWidget<UIEQControl>(EditorWidget::sidechainEq, uiContext(), font_, client_,
                                          EqSection::sidechain, globalHint);
    outputEq = &addWidget<UIEQControl>(EditorWidget::outputEq, uiContext(), font_, client_, EqSection::output,
                                       globalHint);
    sidechainEq->setFlags(kRawAnimated);
    outputEq->setFlags(kRawAnimated);
    // Links the two EQ controls after both are made.
    UIEQControl::pair(*sidechainEq, *outputEq);

    listenControl = &addWidget<UIListenControl>(EditorWidget::listenControl, uiContext(),
                                                boolParameter(client_, param::Listen));
    listenControl->setFlags(kRawAnimated);
}

void ZarnGUI::createNeons()
{
    // Each strip lights with its section's switch; the display frames' lines without one are always lit.
    struct Strip {
        EditorWidget row;
        int32_t parameter; // -1: always lit
    };
    constexpr Strip strips[] = {
        {EditorWidget::neonCompEdge, param::CompEnable},
        {EditorWidget::neonExpandEdge, param::ExpandEnable},
        {EditorWidget::neonSidechainEdge, param::SidechainEqEnable},
        {EditorWidget::neonOutputEdge, param::OutputEqEnable},
        {EditorWidget::neonVintageEdge, param::Vintage},
        {EditorWidget::neonGainMapTop, -1},
        {EditorWidget::neonGainMapBottom, -1},
        {EditorWidget::neonSidechainTop, param::SidechainEqEnable},
        {EditorWidget::neonSidechainBottom, param::SidechainEqEnable},
        {EditorWidget::neonOutputTop, param::OutputEqEnable},
        {EditorWidget::neonOutputBottom, param::OutputEqEnable},
        {EditorWidget::neonHintTop, -1},
        {EditorWidget::neonHintBottom, -1},
    };
    // Adding a strip without growing the neons array fails to compile, and so does growing the
    // array without a strip.
    static_assert(std::size(strips) == std::tuple_size_v<decltype(neons)>);
    for (size_t i = 0; i < std::size(strips); ++i) {
        // A parameter of -1 gives a null condition, which is the always-lit case.
        BoolParameter* lightsWith = strips[i].parameter < 0 ? nullptr : &boolParameter(client_, strips[i].parameter);
        neons[i] = &addWidget<UINeon>(strips[i].row, uiContext(), lightsWith);
        neons[i]->setFlags(ElementFlags::pbrLayer);
    }
}

void ZarnGUI::createOverlay()
{
    // Kept as a member because the raw layer borrows the image for its whole life.
    overlayImage_ = decodeEmbedded(editorOverlayImage());
    overlayLayer = &addWidget<UIRawLayer>(EditorWidget::overlayLayer, uiContext(), overlayImage_);
    // The colour correction's z-order 7 puts it above the overlay's 6, so the grade applies to the
    // overlay as well.
    overlayLayer->setZOrder(kOverlayZOrder);
    colorCorrection = &addWidget<UIColorCorrection>(EditorWidget::colorCorrection, uiContext());
    colorCorrection->setGradingMatrix(kGradingMatrix);
    colorCorrection->setZOrder(kColorCorrectionZOrder);
}

// --- Layout ---------------------------------------------------------------------------------------

void ZarnGUI::relayout()
{
    // Ordinary widgets are placed first and the two full-editor layers after them, both sized to
    // the whole editor.
    layoutWidgets();
    const IntRect editor = position();
    place(EditorWidget::overlayLayer, editor.width(), editor.height());
    place(EditorWidget::colorCorrection, editor.width(), editor.height());
}

void ZarnGUI::layoutWidgets()
{
    const IntRect editor = position();
    for (const WidgetPlacement& placement : editorLayout()) {
        if (placement.rule == PlacementRule::wholeEditor)
            continue; // the two full-editor layers follow the widgets
        place(placement.widget, editor.width(), editor.height());
    }
    // The hint's text size and letter spacing follow the layout scale of the current width.
    if (globalHint) {
        const HintTextStyle style = globalHintTextStyle(layoutScale(editor.width()));
        globalHint->textSize = style.textSize;
        globalHint->letterSpacing = style.letterSpacing;
    }
}

void ZarnGUI::place(EditorWidget row, int32_t width, int32_t height)
{
    // A row with no widget built is skipped.
    UIElement* element = widgets_[size_t(row)];
    if (!element)
        return;
    const IntRect rect = widgetRect(row, width, height);
    // An unchanged rectangle costs nothing: no invalidation and no relayout.
    if (rect == element->position())
        return;
    // Invalidating before and after the move repaints both the area the widget leaves and the area
    // it enters. relayout runs last so that the element sees its new size.
    element->invalidateAll(DrawLayer::own);
    element->setPosition(rect);
    element->invalidateAll(DrawLayer::own);
    element->relayout();
}

} // namespace zarn
