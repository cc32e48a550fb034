#pragma once
// NumericParameterRef: a FloatParameter or an IntegerParameter seen through one interface, for
// the widgets that drive either kind from a normalized value (knobs, sliders, filmstrips).
//   setNormalized  a float gets normalizedToValue(v); an integer gets min + (max - min) v rounded
//                  half away from zero and limited to its range.
//   resetToDefault the default, inside an edit gesture of its own, or inside the caller's open
//                  gesture (a reset pressed during the widget's own drag).
// The parameter is borrowed and must outlive the reference. [UI thread] except where tagged.
#include "client/parameter_kinds.h"

namespace norix {

class NumericParameterRef {
public:
    NumericParameterRef(FloatParameter& p) : parameter_(p), floating_(&p) {}
    NumericParameterRef(IntegerParameter& p) : parameter_(p), integer_(&p) {}

    Parameter& parameter() const { return parameter_; }
    FloatParameter* floating() const { return floating_; }
    IntegerParameter* integer() const { return integer_; }

    // [any thread, lock-free]
    double normalized() const { return parameter_.currentNormalized(); }

    // Inside a gesture the caller opened.
    void setNormalized(double normalized) const
    {
        if (floating_)
            floating_->setFromEditor(floating_->normalizedToValue(normalized));
        else
            integer_->setFromEditor(integer_->normalizedToValue(normalized));
    }

    void resetToDefault(bool insideOpenGesture = false) const
    {
        if (!insideOpenGesture)
            parameter_.openEditGesture();
        if (floating_)
            floating_->setFromEditor(floating_->defaultValue());
        else
            integer_->setFromEditor(integer_->defaultValue());
        if (!insideOpenGesture)
            parameter_.closeEditGesture();
    }

private:
    Parameter& parameter_;
    FloatParameter* floating_ = nullptr;
    IntegerParameter* integer_ = nullptr;
};

} // namespace norix
