#pragma once
// MirrorDrag: whether the current drag of a mirroring widget also drives its linked parameter, and
// that drag's gesture on it. The press asks for it; the drag's begin settles it and opens the
// gesture; the drag's end closes it. Settling it at the begin keeps a press during another drag
// from closing a gesture the earlier drag never opened. [UI thread]
#include "client/parameter.h"

#include <utility>

namespace zarn {

using namespace norix;

class MirrorDrag {
public:
    // From mouseDown: whether the drag this press starts mirrors.
    void request(bool wanted) { requested_ = wanted; }
    // From dragBegan; linked is the linked parameter (ignored when the drag does not mirror).
    void begin(Parameter* linked)
    {
        active_ = std::exchange(requested_, false) && linked;
        if (active_)
            linked->openEditGesture();
    }
    // From dragEnded, with the same linked parameter.
    void end(Parameter* linked)
    {
        if (active_)
            linked->closeEditGesture();
        active_ = false;
    }
    bool active() const { return active_; }

private:
    bool requested_ = false;
    bool active_ = false;
};

} // namespace zarn
