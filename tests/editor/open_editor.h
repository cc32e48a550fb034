#pragma once
// A Zarn editor on a client of its own, open in an offscreen window that has drawn its first frame.
#include "editor/zarn_gui.h"
#include "engine/zarn_client.h"
#include "tests/gui/editor_fixture.h"

#include <memory>

namespace editortest {

struct OpenEditor {
    std::unique_ptr<zarn::ZarnClient> client = norix::makeClient<zarn::ZarnClient>();
    std::unique_ptr<zarn::ZarnGUI> editor = std::make_unique<zarn::ZarnGUI>(*client, guitest::offscreenServices());
    norix::OffscreenWindow* window = nullptr;

    // At the size the editor opens with, or resized to `width` (at its aspect) before the first frame.
    explicit OpenEditor(int32_t width = 0)
    {
        editor->openEditorWindow(nullptr, nullptr, nullptr, norix::WindowBackendKind::platformDefault);
        window = norix::OffscreenWindow::from(editor->editorWindow());
        if (width > 0)
            window->resizeClientArea(width, width * 550 / 800, false);
        window->runFrame(); // the first frame draws the background, which decodes the artwork
    }
};

} // namespace editortest
