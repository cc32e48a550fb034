#pragma once
// UIContext: the one object every element of an editor shares. It records the focused, dragged
// and hovered elements, keeps the two invalid-area lists (PBR and Raw), sixteen free pointer slots
// for the editor's own objects and the image resizer whose scratch the widgets share, and answers
// the elements' questions about the editor's size through IUIContext.
//
// The editor root creates and owns it, and implements IEditorRoot for it.
//
// Threads: pbrAreas.addArea and rawAreas.addArea [any thread]; everything else [UI thread].
#include "gui/invalid_area_list.h"
#include "gui/size_rules.h"
#include "graphics/resizer.h"

#include <cstdint>

namespace norix {

class IClient;
class IWindow;
class UIElement;

// What the context needs of the editor root that owns it.
class IEditorRoot {
public:
    // [UI thread] The root of the element tree (the editor root itself).
    virtual UIElement& rootElement() = 0;
    virtual const SizeRules& editorSizeRules() const = 0;
    // [UI thread] The current user size (the editor's drawn size) and window (client area) size.
    virtual PixelSize currentUserSize() const = 0;
    virtual PixelSize currentWindowSize() const = 0;
    // [UI thread] What openEditorWindow received; null while no window is open.
    virtual IClient* editorHostCallbacks() const = 0;
    // [UI thread] The open window; null while none is open.
    virtual IWindow* editorWindow() const = 0;

protected:
    ~IEditorRoot() = default;
};

// The context as elements see it. Every call: [UI thread].
class IUIContext {
public:
    static constexpr int32_t userPointerCount = 16;

    virtual float uiScaleFactor() = 0;   // 1.0
    virtual float userScaleFactor() = 0; // 1.0
    // The design size of the root's size rules.
    virtual PixelSize defaultEditorSize() = 0;
    virtual int32_t defaultEditorWidth() = 0;
    virtual int32_t defaultEditorHeight() = 0;
    virtual PixelSize userAreaSize() = 0;
    virtual PixelSize windowAreaSize() = 0;
    virtual PixelSize windowAreaSizeDevice() = 0; // the same as windowAreaSize
    // Asks for a new window size (the window resizer widget): true at once when it is the current
    // size; otherwise the host is asked first (a VST3 host that accepts resizes the window
    // itself), and the window is resized directly (with its parents for VST2 in host kind 3).
    // False when no window is open.
    virtual bool askEditorResize(int32_t width, int32_t height) = 0;
    // The nearest valid size (SizeRules::snapToNearestSize); each integer passes through a float
    // with +0.5 and truncation on the way in and out.
    virtual void snapToValidSize(int32_t& width, int32_t& height) = 0;
    virtual bool editorCanResize() = 0;
    // The image resizer whose scratch the widgets share, one at a time on the UI thread.
    virtual ImageResizer& ownedBlockRef() = 0;
    // Slots 0..15; another index is refused (false, nothing stored; fetch gives null).
    virtual bool storeUserPointer(int32_t index, void* pointer) = 0;
    virtual void* fetchUserPointer(int32_t index) = 0;
    virtual UIElement& treeRoot() = 0;
    // null for null; the root for "__ROOT__"; otherwise findById on the root.
    virtual UIElement* elementWithId(const char* id) = 0;

protected:
    ~IUIContext() = default;
};

class UIContext final : public IUIContext {
public:
    // [UI thread] root is borrowed and may still be under construction (nothing is asked of it
    // here). Raises OutOfMemoryError when a list's lock can't be created.
    explicit UIContext(IEditorRoot& root);
    UIContext(const UIContext&) = delete;
    UIContext& operator=(const UIContext&) = delete;

    // Set and cleared by input routing only. Borrowed.
    UIElement* focused = nullptr;
    UIElement* dragged = nullptr;
    UIElement* hovered = nullptr;

    InvalidAreaList pbrAreas;
    InvalidAreaList rawAreas;

    float uiScaleFactor() override { return 1.0f; }
    float userScaleFactor() override { return 1.0f; }
    PixelSize defaultEditorSize() override;
    int32_t defaultEditorWidth() override { return defaultEditorSize().width; }
    int32_t defaultEditorHeight() override { return defaultEditorSize().height; }
    PixelSize userAreaSize() override;
    PixelSize windowAreaSize() override;
    PixelSize windowAreaSizeDevice() override { return windowAreaSize(); }
    bool askEditorResize(int32_t width, int32_t height) override;
    void snapToValidSize(int32_t& width, int32_t& height) override;
    bool editorCanResize() override;
    ImageResizer& ownedBlockRef() override { return sharedResizer_; }
    bool storeUserPointer(int32_t index, void* pointer) override;
    void* fetchUserPointer(int32_t index) override;
    UIElement& treeRoot() override;
    UIElement* elementWithId(const char* id) override;

private:
    IEditorRoot& root_;
    ImageResizer sharedResizer_;
    void* userPointers_[userPointerCount] = {};
};

} // namespace norix
