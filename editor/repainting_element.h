#pragma once
// RepaintingElement: the base of the editor widgets that repaint themselves whenever a parameter
// they listen to changes value or opens or closes a gesture (the hint colours and the value both
// show). The callbacks come on any thread and only post the element's rectangle.
#include "client/parameter.h"
#include "gui/ui_element.h"

namespace zarn {

using namespace norix;

class RepaintingElement : public UIElement, public IParameterListener {
public:
    using UIElement::UIElement;

    // [any thread]
    void parameterValueChanged(Parameter&) override { invalidateAll(DrawLayer::own); }
    void parameterEditBegan(Parameter&) override { invalidateAll(DrawLayer::own); }
    void parameterEditEnded(Parameter&) override { invalidateAll(DrawLayer::own); }
};

} // namespace zarn
