// ZarnClient::createEditor lives with the editor so that the engine's own code knows nothing of it.
#include "editor/zarn_gui.h"
#include "engine/zarn_client.h"
#include "platform/window_factory.h"

namespace zarn {

std::unique_ptr<norix::IGraphics> ZarnClient::createEditor()
{
    norix::EditorRootServices services;
    services.windowFactory = norix::createNativeWindow;
    return std::make_unique<ZarnGUI>(*this, services);
}

} // namespace zarn
