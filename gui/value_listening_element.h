#pragma once
// ValueListeningElement: the base of the library widgets that show a parameter's value and
// nothing of its gestures: a value change repaints the whole element, gestures change nothing.
// The callbacks come on any thread and only post the element's rectangle.
#include "client/parameter.h"
#include "gui/ui_element.h"

namespace norix {

class ValueListeningElement : public UIElement, public IParameterListener {
public:
    using UIElement::UIElement;

    // [any thread]
    void parameterValueChanged(Parameter&) override { invalidateAll(DrawLayer::own); }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}
};

} // namespace norix
