#pragma once
// UISlider: a vertical fader on the PBR layer, bound to a FloatParameter or an IntegerParameter:
// a rail, a lit trail from trailOrigin to the value and a handle that moves with the value and
// sinks a little while dragged. It paints into the private buffers of UIBufferedElementPBR, so
// its picture is rebuilt only after an invalidation.
//
// Input: any press is taken (alt or a double click first reset to the default in a gesture of
// its own); a drag is one gesture and moves the value as the knob's drag does (gui/relative_drag.h)
// from the current value plus the unrounded remainder of the last integer step, so small drags of
// an integer parameter add up. The drag's end clears the sticky limits.
//
// Drawing (w x h element, rnd(x) = trunc(x + 0.5), v the value, a the press animation):
//   railW = rnd(w railWidthRatio), handleW = rnd(w handleWidthRatio (1 - 0.06 a)),
//   handleH = rnd(h handleHeightRatio (1 - 0.12 a)), railMargin = max(0, rnd((rnd(h handleHeightRatio)
//   - railW) / 2)); the rail (depth railDepth) and track (trackDiffuse) are centred; the trail
//   runs between the rows of trailOrigin and v; the handle's top row is trunc((h - handleH)(1 - v)
//   + 0.5), its depth profile SliderHandleStyle.
//
// Threads: input, animation and styling [UI thread]; drawing [pool worker] reads the parameter by
// atomic loads; parameterValueChanged [any thread] only invalidates.
#include "gui/buffered_element.h"
#include "gui/numeric_parameter.h"
#include "gui/relative_drag.h"

namespace norix {

// Depth profile of the slider's handle.
enum class SliderHandleStyle : int32_t {
    twoCrests = 0,
    ridge = 1,
    groove = 2,
    flat = 3,
    none = 4, // any other value: no handle depth
};

class UISlider : public UIBufferedElementPBR, public IParameterListener {
public:
    // [UI thread] Listen to the parameter (borrowed; it must outlive the slider).
    UISlider(UIContext& context, FloatParameter& parameter);
    UISlider(UIContext& context, IntegerParameter& parameter);

    // --- Style ------------------------------------------------------------------------------------
    uint16_t railDepth = 30000;
    ColorRGBA8 trackDiffuse{130, 90, 45, 5};
    ColorRGBA8 trailDiffuse{240, 165, 102, 130};
    float railWidthRatio = 0.2f;
    ColorRGBA8 trailDiffuseBelow{240, 165, 102, 130};
    float trailOrigin = 0.0f;
    SliderHandleStyle handleStyle = SliderHandleStyle::twoCrests;
    float handleHeightRatio = 0.25f;
    float handleWidthRatio = 0.7f;
    ColorRGBA8 handleDiffuse{248, 245, 233, 16};
    ColorRGBA8 handleMaterial{0, 255, 128, 255};
    float animationSpeed = 30.0f; // per second

    Parameter& parameter() const { return parameter_.parameter(); }
    float animation() const { return animation_; }
    float dragRemainder() const { return dragRemainder_; }
    float stickyBelowY() const { return sticky_.below(); }
    float stickyAboveY() const { return sticky_.above(); }
    float dragSpeed() const { return dragSpeedFactor_; }
    void setDragSpeed(float speed) { dragSpeedFactor_ = speed; }
    void resetDragLimits() { sticky_.clear(); }

    // --- UIElement --------------------------------------------------------------------------------
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;
    void pointerEntered() override;
    void pointerLeft() override;
    void stepAnimation(double dt, double time) override;

    // --- IParameterListener -----------------------------------------------------------------------
    void parameterValueChanged(Parameter& parameter) override;
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}

protected:
    void drawBuffered(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const ImageView<ColorL8>& diffuseOpacity,
                      const ImageView<ColorL8>& depthOpacity, const ImageView<ColorL8>& materialOpacity) override;

private:
    UISlider(UIContext& context, NumericParameterRef parameter);
    bool isDragged() const;

    NumericParameterRef parameter_;
    float dragSpeedFactor_ = 0.25f;
    float animation_ = 0.0f;
    StickyEnds sticky_;
    float dragRemainder_ = 0.0f;
};

} // namespace norix
