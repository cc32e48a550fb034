#pragma once
// UIRawSlider: the editor's linear fader on the Raw layer: a track, a value bar from fillOrigin to
// the value, an optional handle (circle or rectangle with a band) that swells with a hover glow,
// and a ghost handle showing where a press would put the value. Bound to a FloatParameter and
// optionally to the BoolParameter of its section, which any press switches on first.
//
// Input (element-local pixels, any button):
//   press  opens the drag's gesture; alt or a double click sets the default; a press farther than
//          jumpRadius * K from the handle jumps the value to the press; a nearer one grabs it.
//   drag   moving by the element's length changes the value by dragSensitivity (ten times less with
//          ctrl or shift; alt snaps to the default); a value pushed past an end stays there until
//          the pointer comes back to where the end was reached. The drag's end closes the gesture
//          and forgets the ends, so the next drag starts live.
//   A second press while the slider is already dragged (a right press during a left drag) ends
//   that drag first, so gestures never nest.
//
// K is the cross size: the width of a vertical slider, the height of a horizontal one.
// Threads: input and animation [UI thread]; drawing [pool worker] reads the parameters by atomic
// loads and the pointer and glow fields as the window thread left them; listener callbacks [any
// thread] only invalidate.
#include "client/parameter_kinds.h"
#include "editor/drag_restart.h"
#include "editor/repainting_element.h"
#include "editor/widget_painting.h"
#include "gui/relative_drag.h"

namespace zarn {

using namespace norix;

class UIRawSlider : public RepaintingElement {
public:
    // [UI thread] Listens to both parameters (borrowed; they must outlive the slider);
    // enableParameter may be null.
    UIRawSlider(UIContext& context, FloatParameter& parameter, BoolParameter* enableParameter);

    // --- Style ------------------------------------------------------------------------------------
    int32_t handleStyle = 0; // 0 circle, 1 rectangle with a band, other values no handle
    bool vertical = true;    // value 0 at the bottom; false: value 0 at the left
    ColorRGBA8 trackColor{90, 90, 90, 255};
    ColorRGBA8 fillColor{90, 90, 120, 255};
    ColorRGBA8 fillColorDragged{255, 255, 0, 255};
    ColorRGBA8 fillColorHovered{255, 255, 255, 255};
    ColorRGBA8 fillColorDisabled{65, 65, 65, 255};
    // The handle while the section is off: grey, but lighter than the bar so the value stays
    // readable on a dark panel.
    ColorRGBA8 handleColorDisabled{150, 150, 150, 255};
    ColorRGBA8 ghostColor{65, 65, 65, 255};
    float fillOrigin = 0.0f;      // normalized start of the value bar
    float dragSensitivity = 1.0f; // normalized change per element length
    float trackThickness = 0.1f;  // fraction of K
    float handleRadiusIdle = 0.3f;
    float handleAspect = 1.7f;
    float handleBandFraction = 0.0f;
    ColorRGBA8 handleBandColor{255, 255, 255, 255};
    ColorRGBA8 handleBandColorDragged{255, 255, 255, 255};
    float jumpRadius = 0.6f; // fraction of K
    float handleRadiusHot = 0.3f;
    float glowSpeed = 8.0f; // per second

    // --- State --------------------------------------------------------------------------------------
    FloatParameter& parameter() const { return parameter_; }
    float glow() const { return glow_; }
    const StickyEnds& stickyEnds() const { return stickyEnds_; }

    // --- UIElement ------------------------------------------------------------------------------------
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;
    void pointerEntered() override;
    void pointerLeft() override;
    void relayout() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

private:
    struct Geometry;
    Geometry geometry() const;
    ColorRGBA8 stateColor() const;
    void paintHandle(const Geometry& g, float along, float radius, ColorRGBA8 color, const ColorRGBA8* band);

    FloatParameter& parameter_;
    BoolParameter* enableParameter_;
    WholeElementCanvas canvas_;
    StickyEnds stickyEnds_;
    int32_t pointerX_ = 1000, pointerY_ = 1000;
    float glow_ = 0.0f;
    DragRestart dragRestart_;
};

} // namespace zarn
