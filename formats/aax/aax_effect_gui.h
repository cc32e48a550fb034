#pragma once
// AAXEffectGUI: the editor object an AAX host creates (kind-1 create callback) for an instance whose
// view it wants to show. It finds the instance's AAXClient through IACFAAXClient, creates the
// plug-in's editor on the first view, opens and closes the editor's window in the host's parent
// window, and reports the editor's size. The editor belongs to the client and outlives this object.
//
// Lending: while a view exists this object lends its view container to the AAXClient (for resize
// requests) and holds a retained link to the AAXClient. Closing the view, replacing the container
// and destroying this object all take the loan back first.
//
// A plug-in that has no editor opens no view, nor does a container whose parent is not a window of
// the platform's kind (an HWND on Windows): attaching it then answers "not implemented", and the
// host keeps its own generic controls.
//
// Threads: every operation on the host's UI thread; the editor-access flag is shared with the
// audio thread (reportViewSize takes it without waiting).
#include "formats/aax/aax_controller.h"
#include "formats/aax/aax_transport.h"
#include "formats/aax/aax_view_container.h"
#include "formats/aax/acf_unknown.h"

#include <memory>

namespace norix {

class Client;

class AAXEffectGUI final : public CACFUnknown {
public:
    AAXEffectGUI();
    ~AAXEffectGUI() override;

    void* guiInterface() { return &guiInterface_; }
    acf::Result innerFindInterface(const acf::Uid& id, void** outInterface) override;

    acf::Result initializeGui(void* hostControllerUnknown);
    acf::Result uninitializeGui();
    acf::Result attachViewContainer(void* hostViewContainerUnknown);
    acf::Result reportViewSize(acf::Point* size);

private:
    acf::Result createViewContents();
    void deleteViewContents();
    Client* linkedClient() const;

    ExportedInterface<AAXEffectGUI> guiInterface_;
    std::unique_ptr<AAX_VController> controller_;
    void* effectParameters_ = nullptr; // retained
    std::unique_ptr<AAX_VViewContainer> viewContainer_;
    std::unique_ptr<AAX_VTransport> transport_;
    void* clientLink_ = nullptr; // the instance's IACFAAXClient, retained while a view exists
};

} // namespace norix
