#pragma once
// NorixView: the editor view a VST 3 host asks the controller for. It opens the client's editor in
// the host's parent window, reports and negotiates its size and closes it again; the editor itself
// lives in the client, so closing or releasing a view never destroys it.
//
// The view holds a reference to its VST3Client for as long as it lives, and when it goes (even
// without `removed`) it takes its frame and itself back out of the owner, so nothing dangles.
// Windows: "HWND" on Windows, "X11EmbedWindowID" on Linux. While the view is attached a 15 ms
// timer on the host's UI thread tells the host of preset switches made meanwhile (the owner counts
// the ticking views: a host may attach several); on Linux it is
// the host's run loop (offered by the frame), which also drives the editor's window, on Windows a
// thread timer (the editor's window has a timer of its own there).
//
// Threads: [UI thread] every entry; viewLock serialises editor creation, opening, closing, size
// queries and resizing.
#include "core/lazy_mutex.h"
#include "formats/vst3/abi/vst3_view.h"
#include "formats/vst3/interface_slot.h"
#include "formats/vst3/ref_count.h"
#include "formats/vst3/run_loop_timer.h"
#include "gui/graphics_interface.h"


namespace norix {

class VST3Client;

class NorixView final {
public:
    // Adds a reference to owner; the new view holds one reference of its own.
    explicit NorixView(VST3Client& owner);
    NorixView(const NorixView&) = delete;
    NorixView& operator=(const NorixView&) = delete;

    vst3::IPlugView* face() { return &slot_.face; }

    vst3::tresult findInterface(const char* iid, void** obj);
    uint32_t retainRef() { return refCount_.retain(); }
    uint32_t releaseRef();
    vst3::tresult supportsWindowType(const char* type) const;
    vst3::tresult attachToParent(void* parent, const char* type);
    vst3::tresult detachFromParent();
    vst3::tresult reportSize(vst3::ViewRect* rect);
    vst3::tresult applyHostSize(const vst3::ViewRect* rect);
    vst3::tresult takeHostFrame(vst3::IPlugFrame* frame);
    vst3::tresult allowsResize();
    vst3::tresult constrainSize(vst3::ViewRect* rect);

private:
    ~NorixView();
    // Under viewLock: the client's editor, created on first use; null when there is none.
    IGraphics* editor();
    // Runs body(editor) under viewLock: invalid argument when `required` is null, false when the
    // client has no editor.
    template <typename Body>
    vst3::tresult withEditor(const void* required, Body&& body)
    {
        if (!required)
            return vst3::kInvalidArgument;
        LazyMutexLock lock(viewLock_);
        IGraphics* graphics = editor();
        return graphics ? body(*graphics) : vst3::kResultFalse;
    }

    // [UI thread] The view's timer: drives the editor's window (Linux) and tells the host of
    // values changed meanwhile.
    static void idleEditor(void* view);
    // Under viewLock: stops the timer, and the owner counts one ticking view less.
    void stopTicking();

    InterfaceSlot<vst3::IPlugView, NorixView> slot_;
    RefCount refCount_;
    VST3Client& owner_;
    LazyMutex viewLock_;
    bool attached_ = false;
    // The host's frame as last given by setFrame: `removed` takes it out of the owner (no resize
    // requests without a window) but the view keeps it, so that attaching again is driven again.
    vst3::IPlugFrame* frame_ = nullptr;
    RunLoopTimer idleTimer_{&NorixView::idleEditor, this};
};

} // namespace norix
