/*
 * Wraps the host's assertion and trace services. Version 1 and version 2 are each created
 * separately through the host's component factory, and each method forwards to one numbered entry
 * of one of them.
 */
#include "formats/aax/aax_host_services.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace ids = acf::published;

AAX_VHostServices::AAX_VHostServices(void* hostUnknown)
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    v1_ = createThroughFactory(factory, ids::hostServicesClass, ids::hostServicesV1);
    v2_ = createThroughFactory(factory, ids::hostServicesClass, ids::hostServicesV2);
}

acf::Result AAX_VHostServices::assertionFailed(const char* file, int32_t line, const char* note) const
{
    return forwardOr(acf::aax::nullObject, v1_, 3, file, line, note);
}

acf::Result AAX_VHostServices::logTrace(int32_t priority, const char* text) const
{
    return forwardOr(acf::aax::nullObject, v1_, 4, priority, text);
}

acf::Result AAX_VHostServices::logTraceWithStack(int32_t priority, int32_t stackPriority, const char* text) const
{
    // The stack-trace variant needs version 2 and answers unimplemented without it.
    return forwardOr(acf::aax::unimplemented, v2_, 5, priority, stackPriority, text);
}

} // namespace norix
