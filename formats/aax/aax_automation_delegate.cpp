/*
 * Wraps the host's automation delegate, looked up once at construction. Each method passes its
 * arguments to one numbered entry of that interface through forwardOr, with nullObject as the
 * answer when the delegate was not found.
 */
#include "formats/aax/aax_automation_delegate.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

using acf::aax::nullObject;

AAX_VAutomationDelegate::AAX_VAutomationDelegate(void* unknown)
    : delegate_(lookUpInterface(unknown, acf::published::automationDelegate))
{
}

acf::Result AAX_VAutomationDelegate::registerParameter(const char* id) const { return forwardOr(nullObject, delegate_, 3, id); }
acf::Result AAX_VAutomationDelegate::unregisterParameter(const char* id) const { return forwardOr(nullObject, delegate_, 4, id); }

acf::Result AAX_VAutomationDelegate::postValue(const char* id, double value) const
{
    return forwardOr(nullObject, delegate_, 5, id, value);
}

acf::Result AAX_VAutomationDelegate::reportCurrentValue(const char* id, double value) const
{
    return forwardOr(nullObject, delegate_, 6, id, value);
}

acf::Result AAX_VAutomationDelegate::touchParameter(const char* id) const { return forwardOr(nullObject, delegate_, 7, id); }
acf::Result AAX_VAutomationDelegate::releaseParameter(const char* id) const { return forwardOr(nullObject, delegate_, 8, id); }

// touched is an out pointer for the host to fill, and it is passed through as given.
acf::Result AAX_VAutomationDelegate::touchStateOf(const char* id, uint8_t* touched) const
{
    return forwardOr(nullObject, delegate_, 9, id, touched);
}

} // namespace norix
