#include "formats/aax/aax_host_services.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace ids = acf::placeholder;
using acf::aax::nullObject;
using acf::aax::unimplemented;

// --- Controller -------------------------------------------------------------------------------------

AAX_VController::AAX_VController(void* unknown)
    : v1_(lookUpInterface(unknown, ids::controllerV1)),
      v2_(lookUpInterface(unknown, ids::controllerV2)),
      v3_(lookUpInterface(unknown, ids::controllerV3)),
      factory_(lookUpInterface(unknown, ids::componentFactory))
{
}

acf::Result AAX_VController::sampleRate(float* rate) const
{
    return v1_ ? v1_.call<acf::Result>(4, rate) : nullObject;
}

acf::Result AAX_VController::inputStemFormat(int32_t* stemFormat) const
{
    return v1_ ? v1_.call<acf::Result>(5, stemFormat) : nullObject;
}

acf::Result AAX_VController::outputStemFormat(int32_t* stemFormat) const
{
    return v1_ ? v1_.call<acf::Result>(6, stemFormat) : nullObject;
}

acf::Result AAX_VController::currentLatency(int32_t* frames) const
{
    return v1_ ? v1_.call<acf::Result>(7, frames) : nullObject;
}

acf::Result AAX_VController::reportLatency(int32_t frames) const
{
    return v1_ ? v1_.call<acf::Result>(10, frames) : nullObject;
}

acf::Result AAX_VController::automationTimestamp(uint64_t* stamp) const
{
    if (v2_)
        return v2_.call<acf::Result>(22, stamp);
    if (stamp)
        *stamp = 0;
    return unimplemented;
}

acf::Result AAX_VController::isOfflineRender(uint8_t* offline) const
{
    return v3_ ? v3_.call<acf::Result>(25, offline) : unimplemented;
}

// --- Transport --------------------------------------------------------------------------------------

AAX_VTransport::AAX_VTransport(void* unknown)
    : v1_(lookUpInterface(unknown, ids::transportV1)), v2_(lookUpInterface(unknown, ids::transportV2))
{
}

acf::Result AAX_VTransport::tempo(double* beatsPerMinute) const
{
    return v1_ ? v1_.call<acf::Result>(3, beatsPerMinute) : nullObject;
}

acf::Result AAX_VTransport::isPlaying(uint8_t* playing) const
{
    return v1_ ? v1_.call<acf::Result>(5, playing) : nullObject;
}

acf::Result AAX_VTransport::samplePosition(int64_t* position) const
{
    return v1_ ? v1_.call<acf::Result>(8, position) : nullObject;
}

// --- Automation delegate ------------------------------------------------------------------------------

AAX_VAutomationDelegate::AAX_VAutomationDelegate(void* unknown)
    : delegate_(lookUpInterface(unknown, ids::automationDelegate))
{
}

acf::Result AAX_VAutomationDelegate::registerParameter(const char* id) const
{
    return delegate_ ? delegate_.call<acf::Result>(3, id) : nullObject;
}

acf::Result AAX_VAutomationDelegate::unregisterParameter(const char* id) const
{
    return delegate_ ? delegate_.call<acf::Result>(4, id) : nullObject;
}

acf::Result AAX_VAutomationDelegate::postValue(const char* id, double value) const
{
    return delegate_ ? delegate_.call<acf::Result>(5, id, value) : nullObject;
}

acf::Result AAX_VAutomationDelegate::touchParameter(const char* id) const
{
    return delegate_ ? delegate_.call<acf::Result>(7, id) : nullObject;
}

acf::Result AAX_VAutomationDelegate::releaseParameter(const char* id) const
{
    return delegate_ ? delegate_.call<acf::Result>(8, id) : nullObject;
}

// --- View container -----------------------------------------------------------------------------------

AAX_VViewContainer::AAX_VViewContainer(void* unknown)
    : v1_(lookUpInterface(unknown, ids::viewContainerV1)), v2_(lookUpInterface(unknown, ids::viewContainerV2))
{
}

void* AAX_VViewContainer::nativeView() const
{
    return v1_ ? v1_.call<void*>(4) : nullptr;
}

acf::Result AAX_VViewContainer::requestViewSize(const acf::Point& size) const
{
    return v1_ ? v1_.call<acf::Result>(6, &size) : acf::success;
}

// --- Host services ------------------------------------------------------------------------------------

AAX_VHostServices::AAX_VHostServices(void* hostUnknown)
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    v1_ = createThroughFactory(factory, ids::hostServicesClass, ids::hostServicesV1);
    v2_ = createThroughFactory(factory, ids::hostServicesClass, ids::hostServicesV2);
}

} // namespace norix
