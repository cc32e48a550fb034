/*
 * Connects the host's IPlugView table to NorixView: each free function gets the view back from the
 * interface pointer through ownerOf and passes the call to a member, most of them inside
 * guardedCall. The members open the client's editor in the host's parent window and close it
 * again, and keep the owner's record of the open view and its frame in step. While attached they
 * run an idle timer, and the owner counts the views that tick. Size queries, resizes and
 * constraints go through withEditor, which takes viewLock and creates the editor on first use.
 */
#include "formats/vst3/norix_view.h"

#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "formats/vst3/vst3_client.h"

#include <cstring>

namespace norix {

using namespace vst3;

namespace {

#ifdef _WIN32
// Chosen at compile time: supportsWindowType accepts only this exact string, and attachToParent
// opens the editor with the backend that matches it.
constexpr const char* nativeWindowType = kPlatformTypeHWND;
constexpr WindowBackendKind nativeBackend = WindowBackendKind::win32Window;
#else
constexpr const char* nativeWindowType = kPlatformTypeX11EmbedWindowID;
constexpr WindowBackendKind nativeBackend = WindowBackendKind::x11EmbedWindowId;
#endif
// Period of the idle timer while attached, which gives about 66 ticks a second.
constexpr uint64_t idlePeriodMs = 15;

// Valid only for pointers handed out by face(), because the interface record is the first member
// of slot_.
NorixView& viewOf(IPlugView* face)
{
    return ownerOf<NorixView>(face);
}

tresult VST3_CALL queryInterface(IPlugView* self, const char* iid, void** obj)
{
    return viewOf(self).findInterface(iid, obj);
}
uint32_t VST3_CALL addRef(IPlugView* self)
{
    return viewOf(self).retainRef();
}
uint32_t VST3_CALL release(IPlugView* self)
{
    return guardedCall(0u, [&] { return viewOf(self).releaseRef(); });
}
tresult VST3_CALL isPlatformTypeSupported(IPlugView* self, const char* type)
{
    return viewOf(self).supportsWindowType(type);
}
tresult VST3_CALL attached(IPlugView* self, void* parent, const char* type)
{
    return guardedCall(kResultFalse, [&] { return viewOf(self).attachToParent(parent, type); });
}
tresult VST3_CALL removed(IPlugView* self)
{
    return guardedCall(kResultFalse, [&] { return viewOf(self).detachFromParent(); });
}
tresult VST3_CALL onWheel(IPlugView*, float)
{
    return kResultFalse; // the editor window takes its own input
}
// Fills both the key-down and the key-up slot of the table.
tresult VST3_CALL onKey(IPlugView*, char16, int16_t, int16_t)
{
    return kResultFalse;
}
tresult VST3_CALL getSize(IPlugView* self, ViewRect* rect)
{
    return guardedCall(kResultFalse, [&] { return viewOf(self).reportSize(rect); });
}
tresult VST3_CALL onSize(IPlugView* self, ViewRect* rect)
{
    return guardedCall(kResultFalse, [&] { return viewOf(self).applyHostSize(rect); });
}
// Accepts every focus change and does nothing with it.
tresult VST3_CALL onFocus(IPlugView*, TBool)
{
    return kResultOk;
}
tresult VST3_CALL setFrame(IPlugView* self, IPlugFrame* frame)
{
    return viewOf(self).takeHostFrame(frame);
}
tresult VST3_CALL canResize(IPlugView* self)
{
    return guardedCall(kResultFalse, [&] { return viewOf(self).allowsResize(); });
}
tresult VST3_CALL checkSizeConstraint(IPlugView* self, ViewRect* rect)
{
    return guardedCall(kResultFalse, [&] { return viewOf(self).constrainSize(rect); });
}

// Filled by position, so the order must match IPlugViewVtbl exactly: swapping two entries would
// route host calls to the wrong member.
constexpr IPlugViewVtbl viewTable = {
    hostEntry<&queryInterface>, hostEntry<&addRef>, hostEntry<&release>, hostEntry<&isPlatformTypeSupported>,
    hostEntry<&attached>, hostEntry<&removed>, hostEntry<&onWheel>, hostEntry<&onKey>, hostEntry<&onKey>,
    hostEntry<&getSize>, hostEntry<&onSize>, hostEntry<&onFocus>, hostEntry<&setFrame>, hostEntry<&canResize>,
    hostEntry<&checkSizeConstraint>,
};

} // namespace

// The owner reference taken here is given back only at the end of the destructor, so every owner_
// call the view makes finds the owner alive.
NorixView::NorixView(VST3Client& owner) : slot_(&viewTable, this), owner_(owner)
{
    viewLock_.ensureCreated();
    owner_.retainRef();
}

NorixView::~NorixView()
{
    {
        // A host may release the view without `removed`: nothing of it may stay behind.
        LazyMutexLock lock(viewLock_);
        stopTicking();
        // Closes the window only if this view opened it; no editor is created here.
        if (attached_ && owner_.client().editor())
            owner_.client().editor()->closeEditorWindow();
        // Clears the owner's record only when it names this view, so another open view keeps its
        // frame.
        if (owner_.openView() == face())
            owner_.setViewFrame(nullptr, nullptr);
    }
    // Outside the lock block, and last, because this may be the owner's final reference.
    owner_.releaseRef();
}

tresult NorixView::findInterface(const char* iid, void** obj)
{
    // A null out-pointer gets kInvalidArgument and nothing is written to it.
    if (!obj)
        return kInvalidArgument;
    if (IPlugView_iid.matches(iid) || FUnknown_iid.matches(iid)) {
        // Each successful query adds a reference that the host must release.
        retainRef();
        *obj = face();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32_t NorixView::releaseRef()
{
    // The count is kept in a local so that nothing reads a member after delete; the destructor is
    // private, so this is the only path that destroys a view.
    const uint32_t count = refCount_.release();
    if (count == 0)
        delete this;
    return count;
}

IGraphics* NorixView::editor()
{
    owner_.client().ensureEditor();
    return owner_.client().editor();
}

// A null type counts as unsupported instead of reaching strcmp.
tresult NorixView::supportsWindowType(const char* type) const
{
    return type && std::strcmp(type, nativeWindowType) == 0 ? kResultOk : kResultFalse;
}

tresult NorixView::attachToParent(void* parent, const char* type)
{
    if (supportsWindowType(type) != kResultOk)
        return kResultFalse;
    LazyMutexLock lock(viewLock_);
    IGraphics* graphics = editor();
    // attached_ becomes true only once the window has really opened.
    if (!graphics || !graphics->openEditorWindow(parent, nullptr, &owner_.client(), nativeBackend))
        return kResultFalse;
    attached_ = true;
    if (frame_)
        owner_.setViewFrame(frame_, face());
    // Keeps the owner's count right: attaching twice without removed first adds one ticking view,
    // then the second attach subtracts one and adds one, leaving one.
    stopTicking(); // attached again without `removed`
    // The owner counts the view only when the timer really started.
    if (idleTimer_.start(frame_, idlePeriodMs))
        owner_.addTickingView();
    return kResultOk;
}

tresult NorixView::detachFromParent()
{
    LazyMutexLock lock(viewLock_);
    // The timer and the owner's record are cleared even when the view was never attached, and
    // frame_ stays for a later attach.
    stopTicking();
    if (owner_.openView() == face())
        owner_.setViewFrame(nullptr, nullptr);
    IGraphics* graphics = owner_.client().editor();
    if (!attached_ || !graphics)
        return kResultFalse;
    graphics->closeEditorWindow();
    attached_ = false;
    return kResultOk;
}

void NorixView::stopTicking()
{
    if (!idleTimer_.running())
        return;
    idleTimer_.stop();
    owner_.removeTickingView();
}

void NorixView::idleEditor(void* view)
{
    auto& self = *static_cast<NorixView*>(view);
#ifndef _WIN32
    // On Windows the editor's window gets its messages and its own timer without the host's help.
    {
        LazyMutexLock lock(self.viewLock_);
        // Uses the existing editor only; a tick never creates one.
        if (IGraphics* graphics = self.owner_.client().editor())
            graphics->idleFromHost();
    }
#endif
    // The tick runs on the host's UI thread: a preset chosen in the process call is told here.
    self.owner_.tellHostOfValueChanges();
}

tresult NorixView::reportSize(ViewRect* rect)
{
    return withEditor(rect, [rect](IGraphics& graphics) {
        int32_t width = 0, height = 0;
        // Reports the editor's size at the origin: an 800×600 editor gives {0, 0, 800, 600}.
        graphics.editorSize(width, height);
        *rect = ViewRect{0, 0, width, height};
        return kResultOk;
    });
}

tresult NorixView::applyHostSize(const ViewRect* rect)
{
    return withEditor(rect, [rect](IGraphics& graphics) {
        // The size is taken from the rect's extents: {100, 50, 900, 650} asks for 800×600.
        const bool resized = graphics.resizeEditorWindow(rect->right - rect->left, rect->bottom - rect->top);
        return resized ? kResultOk : kResultFalse;
    });
}

tresult NorixView::takeHostFrame(IPlugFrame* frame)
{
    frame_ = frame;
    // A null frame also clears the owner's record; the frame is stored even while detached.
    owner_.setViewFrame(frame, frame ? face() : nullptr);
    return kResultOk;
}

tresult NorixView::allowsResize()
{
    // Passes `this` as the required pointer, which is never null, so only the editor check can
    // fail.
    return withEditor(this, [](IGraphics& graphics) { return graphics.isSizeAdjustable() ? kResultOk : kResultFalse; });
}

tresult NorixView::constrainSize(ViewRect* rect)
{
    return withEditor(rect, [this, rect](IGraphics& graphics) {
        // Snaps the extents to a valid editor size and keeps left and top: {10, 20, 410, 320} is
        // 400×300, and if that snaps to 380×300 the rect becomes {10, 20, 390, 320}.
        int32_t width = rect->right - rect->left, height = rect->bottom - rect->top;
        if (owner_.hostKind() == HostKind::reaper)
            graphics.largestValidSizeBelow(width, height);
        else
            graphics.nearestValidSize(width, height);
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        return kResultOk;
    });
}

} // namespace norix
