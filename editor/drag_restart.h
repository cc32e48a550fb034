#pragma once
// DragRestart: a press on a widget that is already being dragged (a right press during a left
// drag). The input router ends the running drag only after the new press was handled, so a press
// that opens gestures would nest them inside the running drag's gesture, and that drag's end would
// then close the wrong ones. The widget ends its own drag first, and ignores the router's late
// dragEnded. [UI thread]
#include "gui/ui_context.h"
#include "gui/ui_element.h"

#include <utility>

namespace zarn {

using namespace norix;

class DragRestart {
public:
    // From mouseDown, only for a press the widget will report as handled: ends e's running drag now.
    void endRunningDrag(UIElement& e)
    {
        if (e.context().dragged != &e)
            return;
        e.dragEnded();
        lateEndPending_ = true;
    }
    // From dragEnded: true when this is the router's late end of a drag already ended.
    bool swallowLateEnd() { return std::exchange(lateEndPending_, false); }

private:
    bool lateEndPending_ = false;
};

} // namespace zarn
