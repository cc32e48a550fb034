/*
 * Answers the elements' size, resize and lookup queries by delegating to the owning editor root,
 * and keeps the sixteen user pointer slots. askEditorResize is the only call that decides
 * anything: it may go through the host, the window or both.
 */
#include "gui/ui_context.h"

#include "client/client_interface.h"
#include "gui/ui_element.h"
#include "platform/window.h"

#include <cstring>

namespace norix {

UIContext::UIContext(IEditorRoot& root) : root_(root) {}

PixelSize UIContext::defaultEditorSize()
{
    return root_.editorSizeRules().defaultSize();
}

PixelSize UIContext::userAreaSize()
{
    return root_.currentUserSize();
}

PixelSize UIContext::windowAreaSize()
{
    return root_.currentWindowSize();
}

bool UIContext::askEditorResize(int32_t width, int32_t height)
{
    // Asking for the current size succeeds without touching the host or the window.
    if (root_.currentWindowSize() == PixelSize{width, height})
        return true;
    IClient* host = root_.editorHostCallbacks();
    // With no host the format counts as LV2, so only the direct window resize below can run.
    const PluginFormatId format = host ? host->pluginFormatId() : PluginFormatId::lv2;
    // The host is asked first when there is one; only an accepting VST3 host is left to resize the
    // window. A refusal, or any other format, falls through to the direct resize.
    if (host && host->requestEditorResize(width, height) && format == PluginFormatId::vst3)
        return true; // the host resizes the window itself
    IWindow* window = root_.editorWindow();
    if (!window)
        return false;
    // This host sizes its plug-in frame by the child window's own size only.
    const bool alsoParents = format == PluginFormatId::vst2 && host->hostApplication() == HostKind::cubase;
    return window->resizeClientArea(width, height, alsoParents);
}

void UIContext::snapToValidSize(int32_t& width, int32_t& height)
{
    // An integer that a float holds exactly comes back unchanged; larger ones return rounded to
    // float precision.
    auto throughFloat = [](int32_t v) { return int32_t(float(v) + 0.5f); };
    int32_t w = throughFloat(width);
    int32_t h = throughFloat(height);
    root_.editorSizeRules().snapToNearestSize(w, h);
    width = throughFloat(w);
    height = throughFloat(h);
}

bool UIContext::editorCanResize()
{
    return root_.editorSizeRules().isSizeAdjustable();
}

bool UIContext::storeUserPointer(int32_t index, void* pointer)
{
    if (index < 0 || index >= userPointerCount)
        return false;
    userPointers_[index] = pointer;
    return true;
}

void* UIContext::fetchUserPointer(int32_t index)
{
    return index >= 0 && index < userPointerCount ? userPointers_[index] : nullptr;
}

UIElement& UIContext::treeRoot()
{
    return root_.rootElement();
}

UIElement* UIContext::elementWithId(const char* id)
{
    if (!id)
        return nullptr;
    // The reserved name is checked before the tree search, so it finds the root whatever the
    // root's own id is.
    if (std::strcmp(id, "__ROOT__") == 0)
        return &root_.rootElement();
    return root_.rootElement().findById(id);
}

} // namespace norix
