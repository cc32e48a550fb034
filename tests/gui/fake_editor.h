#pragma once
// A stand-in for the editor root: an element tree with its context, sizes and (optionally) a host
// and a window, plus a recording element for routing tests.
#include "client/client_interface.h"
#include "gui/ui_context.h"
#include "gui/ui_element.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

namespace guitest {

using namespace norix;

class FakeRoot : public UIElement, public IEditorRoot {
public:
    explicit FakeRoot(uint32_t flags = 0, SizeRules rules = SizeRules::listed(800, 550, {1.0f, 2.0f}))
        : UIElement(flags), rules(rules), context(std::make_unique<UIContext>(*this))
    {
        attachContext(*context);
    }

    UIElement& rootElement() override { return *this; }
    const SizeRules& editorSizeRules() const override { return rules; }
    PixelSize currentUserSize() const override { return userSize; }
    PixelSize currentWindowSize() const override { return windowSize; }
    IClient* editorHostCallbacks() const override { return host; }
    IWindow* editorWindow() const override { return window; }

    SizeRules rules;
    std::unique_ptr<UIContext> context;
    PixelSize userSize{800, 550};
    PixelSize windowSize{800, 550};
    IClient* host = nullptr;
    IWindow* window = nullptr;
};

// Takes everything the context's lists hold, in list order.
inline std::vector<IntRect> drain(InvalidAreaList& list)
{
    RectList out;
    list.drainInto(out);
    return {out.begin(), out.end()};
}

} // namespace guitest
