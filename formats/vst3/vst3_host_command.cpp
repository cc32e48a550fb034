/*
 * Passes the client's requests to the VST 3 host: edit gestures and automation go through the
 * component handler, and resizes go through the plug frame. Handler, frame and view are looked up
 * on the owning VST3Client at every call, so whichever ones the host currently provides are used.
 */
#include "formats/vst3/vst3_host_command.h"

#include "formats/vst3/vst3_client.h"

namespace norix {

using namespace vst3;

void VST3HostCommand::hostEditBegin(int32_t parameterIndex)
{
    if (IComponentHandler* handler = owner_.componentHandler())
        handler->vtbl->beginEdit(handler, static_cast<ParamID>(parameterIndex));
}

void VST3HostCommand::hostAutomate(int32_t parameterIndex, float normalized)
{
    if (IComponentHandler* handler = owner_.componentHandler())
        handler->vtbl->performEdit(handler, static_cast<ParamID>(parameterIndex), static_cast<double>(normalized));
}

void VST3HostCommand::hostEditEnd(int32_t parameterIndex)
{
    if (IComponentHandler* handler = owner_.componentHandler())
        handler->vtbl->endEdit(handler, static_cast<ParamID>(parameterIndex));
}

bool VST3HostCommand::hostResizeRequest(int32_t width, int32_t height)
{
    IPlugFrame* frame = owner_.plugFrame();
    IPlugView* view = owner_.openView();
    if (!frame || !view)
        return false;
    // The rectangle starts at the origin, so the requested size alone defines it; any result other
    // than kResultOk counts as a refusal.
    ViewRect rect{0, 0, width, height};
    return frame->vtbl->resizeView(frame, view, &rect) == kResultOk;
}

HostKind VST3HostCommand::hostApplicationKind()
{
    return owner_.hostKind();
}

} // namespace norix
