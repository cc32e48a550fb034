#include "formats/aax/aax_effect_gui.h"

#include "client/client.h"
#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "formats/aax/abi/acf_identifiers.h"

#include <iterator>
#include <utility>

namespace norix {

namespace {

using namespace acf::aax;
using acf::success;

// The editor's window embeds in the host's parent: an HWND on Windows (the platform default).
constexpr WindowBackendKind editorBackend = WindowBackendKind::platformDefault;

// The only kind of parent the editor can embed in. (The Linux build exists for the tests, whose
// fake host hands its X11 parent over as this kind.)
#ifdef __APPLE__
constexpr ViewKind embeddableKind = ViewKind::nsView;
#else
constexpr ViewKind embeddableKind = ViewKind::hwnd;
#endif

// The container's native view when it is one the editor can embed in, else null.
void* embeddableParent(const AAX_VViewContainer* container)
{
    if (!container || container->viewKind() != embeddableKind)
        return nullptr;
    return container->nativeView();
}

// IACFAAXClient entries 50 and 51 (aax_client_table.cpp).
Client* clientOf(void* aaxClient)
{
    return aaxClient ? acf::callEntry<Client*>(aaxClient, 50) : nullptr;
}

void linkViewContainer(void* aaxClient, const AAX_VViewContainer* container)
{
    if (aaxClient)
        acf::callEntry<acf::Result>(aaxClient, 51, container);
}

void release(void*& object)
{
    if (void* held = std::exchange(object, nullptr))
        acf::callEntry<uint32_t>(held, acf::releaseEntry);
}

AAXEffectGUI& owner(void* self)
{
    return ExportedInterface<AAXEffectGUI>::of(self);
}

acf::Result initializeGui(void* self, void* controller)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).initializeGui(controller); });
}

acf::Result uninitializeGui(void* self)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).uninitializeGui(); });
}

acf::Result attachViewContainer(void* self, void* container)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).attachViewContainer(container); });
}

acf::Result reportViewSize(void* self, acf::Point* size)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).reportViewSize(size); });
}

acf::Result answerZero(void*)
{
    return success;
}

acf::Result customLabelQuery(void*)
{
    return nullObject; // no custom labels
}

const void* const guiTable[] = {
    acf::tableEntry(hostEntry<&ForwardingEntries<AAXEffectGUI>::findInterface>),
    acf::tableEntry(hostEntry<&ForwardingEntries<AAXEffectGUI>::retain>),
    acf::tableEntry(hostEntry<&ForwardingEntries<AAXEffectGUI>::release>),
    acf::tableEntry(hostEntry<&initializeGui>),
    acf::tableEntry(hostEntry<&uninitializeGui>),
    acf::tableEntry(hostEntry<&answerZero>), // 5: notifications
    acf::tableEntry(hostEntry<&attachViewContainer>),
    acf::tableEntry(hostEntry<&reportViewSize>),
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&answerZero>), // 10
    acf::tableEntry(hostEntry<&customLabelQuery>),
    acf::tableEntry(hostEntry<&answerZero>),
};
static_assert(std::size(guiTable) == 13);

} // namespace

AAXEffectGUI::AAXEffectGUI() : guiInterface_{guiTable, this} {}

AAXEffectGUI::~AAXEffectGUI()
{
    // A host that drops the object with a view still open must not leave the instance holding a
    // container that dies here.
    if (clientLink_)
        deleteViewContents();
    viewContainer_.reset();
    uninitializeGui();
}

acf::Result AAXEffectGUI::innerFindInterface(const acf::Uid& id, void** outInterface)
{
    if (outInterface && id == acf::published::effectGuiInterface)
        return answer(guiInterface(), outInterface);
    return CACFUnknown::innerFindInterface(id, outInterface);
}

acf::Result AAXEffectGUI::initializeGui(void* hostControllerUnknown)
{
    controller_ = std::make_unique<AAX_VController>(hostControllerUnknown);
    if (!hostControllerUnknown)
        return notInitialized;
    release(effectParameters_);
    void* found = nullptr;
    if (acf::callEntry<acf::Result>(hostControllerUnknown, acf::findInterfaceEntry,
                                    &acf::published::effectParametersV1, &found) == success)
        effectParameters_ = found;
    transport_ = std::make_unique<AAX_VTransport>(hostControllerUnknown);
    return success;
}

acf::Result AAXEffectGUI::uninitializeGui()
{
    release(effectParameters_);
    controller_.reset();
    transport_.reset();
    return success;
}

acf::Result AAXEffectGUI::attachViewContainer(void* hostViewContainerUnknown)
{
    // Whatever view exists goes first, so the instance never holds the container replaced here.
    if (clientLink_)
        deleteViewContents();
    if (!hostViewContainerUnknown) {
        viewContainer_.reset();
        return success;
    }
    viewContainer_ = std::make_unique<AAX_VViewContainer>(hostViewContainerUnknown);
    return createViewContents();
}

acf::Result AAXEffectGUI::createViewContents()
{
    void* link = nullptr;
    if (!effectParameters_ ||
        acf::callEntry<acf::Result>(effectParameters_, acf::findInterfaceEntry, &acf::aaxClientInterface, &link) !=
            success ||
        !link)
        return notInitialized; // no instance to show
    clientLink_ = link;
    Client* client = clientOf(clientLink_);
    if (!client) {
        release(clientLink_);
        return notInitialized;
    }
    // A parent of another kind (or none) is not a window to embed in: its pointer must not be taken
    // for one.
    void* parent = embeddableParent(viewContainer_.get());
    if (!parent) {
        release(clientLink_);
        return unimplemented;
    }
    linkViewContainer(clientLink_, viewContainer_.get());
    client->ensureEditor();
    IGraphics* editor = client->editor();
    if (!editor || !editor->openEditorWindow(parent, nullptr, client, editorBackend)) {
        // No editor (or no window): nothing to show, and the host is told so.
        linkViewContainer(clientLink_, nullptr);
        release(clientLink_);
        return unimplemented;
    }
    return success;
}

void AAXEffectGUI::deleteViewContents()
{
    if (Client* client = linkedClient()) {
        if (IGraphics* editor = client->editor())
            editor->closeEditorWindow();
    }
    linkViewContainer(clientLink_, nullptr);
    release(clientLink_);
}

Client* AAXEffectGUI::linkedClient() const
{
    return clientOf(clientLink_);
}

acf::Result AAXEffectGUI::reportViewSize(acf::Point* size)
{
    Client* client = linkedClient();
    if (!client || !size || !client->tryAcquireEditor())
        return success; // nothing to report: the host keeps its size
    int32_t width = 0, height = 0;
    if (IGraphics* editor = client->editor())
        editor->editorSize(width, height);
    client->releaseEditor();
    if (width <= 0 || height <= 0)
        return success;
    size->vertical = static_cast<float>(height);
    size->horizontal = static_cast<float>(width);
    return success;
}

} // namespace norix
