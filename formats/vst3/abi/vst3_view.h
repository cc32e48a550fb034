/*
 * The editor view, the host's frame and the Linux run loop use the same layout as the other
 * interfaces: a struct holding only a pointer to its function table, with the object passed first
 * to each call. The host hands the view a parent window through attached, naming the window kind
 * with one of the platform type strings, and gives it a frame through setFrame, through which the
 * view asks to be resized. On Linux a timer handler registered on the host's run loop is called
 * back through onTimer.
 */
#pragma once
// Our own declarations of the VST 3 editor view and the host's frame around it.
#include "formats/vst3/abi/vst3_base.h"

namespace vst3 {

// Edges, not a size: width is right - left and height bottom - top, so {0, 0, 400, 300} is 400 by
// 300.
struct ViewRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(ViewRect) == 16);

// Passed as the type argument of isPlatformTypeSupported and attached, telling which kind of
// handle the parent pointer holds.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kEditorViewName = "editor";

struct IPlugView;
struct IPlugFrame;
struct IPlugFrameVtbl {
    VST3_UNKNOWN_SLOTS(IPlugFrame);
    tresult(VST3_CALL* resizeView)(IPlugFrame* self, IPlugView* view, ViewRect* newSize);
};
struct IPlugFrame {
    const IPlugFrameVtbl* vtbl;
};
VST3_SLOT(IPlugFrameVtbl, resizeView, 3);
inline constexpr Uid IPlugFrame_iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

struct IPlugViewVtbl {
    VST3_UNKNOWN_SLOTS(IPlugView);
    tresult(VST3_CALL* isPlatformTypeSupported)(IPlugView* self, const char* type);
    tresult(VST3_CALL* attached)(IPlugView* self, void* parent, const char* type);
    tresult(VST3_CALL* removed)(IPlugView* self);
    tresult(VST3_CALL* onWheel)(IPlugView* self, float distance);
    tresult(VST3_CALL* onKeyDown)(IPlugView* self, char16 key, int16_t keyCode, int16_t modifiers);
    tresult(VST3_CALL* onKeyUp)(IPlugView* self, char16 key, int16_t keyCode, int16_t modifiers);
    tresult(VST3_CALL* getSize)(IPlugView* self, ViewRect* size);
    tresult(VST3_CALL* onSize)(IPlugView* self, ViewRect* newSize);
    tresult(VST3_CALL* onFocus)(IPlugView* self, TBool state);
    tresult(VST3_CALL* setFrame)(IPlugView* self, IPlugFrame* frame);
    tresult(VST3_CALL* canResize)(IPlugView* self);
    tresult(VST3_CALL* checkSizeConstraint)(IPlugView* self, ViewRect* rect);
};
struct IPlugView {
    const IPlugViewVtbl* vtbl;
};
// After the unknown slots, isPlatformTypeSupported sits at 3 and each member adds one: attached 4,
// getSize 9, checkSizeConstraint 14.
VST3_SLOT(IPlugViewVtbl, attached, 4);
VST3_SLOT(IPlugViewVtbl, getSize, 9);
VST3_SLOT(IPlugViewVtbl, checkSizeConstraint, 14);
inline constexpr Uid IPlugView_iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

} // namespace vst3

// Linux: the host's run loop, asked for through the view's frame; a plug-in registers a timer on
// it to be called back on the host's UI thread.
namespace vst3 {

struct ITimerHandler;
struct ITimerHandlerVtbl {
    VST3_UNKNOWN_SLOTS(ITimerHandler);
    void(VST3_CALL* onTimer)(ITimerHandler* self);
};
struct ITimerHandler {
    const ITimerHandlerVtbl* vtbl;
};
VST3_SLOT(ITimerHandlerVtbl, onTimer, 3);
inline constexpr Uid ITimerHandler_iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

struct IEventHandler; // registered by plug-ins that watch a file descriptor; not used here
struct IRunLoop;
struct IRunLoopVtbl {
    VST3_UNKNOWN_SLOTS(IRunLoop);
    tresult(VST3_CALL* registerEventHandler)(IRunLoop* self, IEventHandler* handler, int fd);
    tresult(VST3_CALL* unregisterEventHandler)(IRunLoop* self, IEventHandler* handler);
    tresult(VST3_CALL* registerTimer)(IRunLoop* self, ITimerHandler* handler, uint64_t milliseconds);
    tresult(VST3_CALL* unregisterTimer)(IRunLoop* self, ITimerHandler* handler);
};
struct IRunLoop {
    const IRunLoopVtbl* vtbl;
};
// unregisterTimer is the fourth slot after the unknown ones, at 6, behind the two event handler
// slots and registerTimer.
VST3_SLOT(IRunLoopVtbl, unregisterTimer, 6);
inline constexpr Uid IRunLoop_iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

} // namespace vst3
