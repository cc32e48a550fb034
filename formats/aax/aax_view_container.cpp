/*
 * Forwards editor-container requests to fixed entries of the host's view-container interfaces,
 * versions 1 and 2, each looked up once in the constructor. Methods that return plain values fall
 * back to none or null when version 1 is missing. Methods that return a Result fall back to a
 * fixed code.
 */
#include "formats/aax/aax_view_container.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace ids = acf::published;
using acf::aax::unimplemented;

AAX_VViewContainer::AAX_VViewContainer(void* unknown)
    : v1_(lookUpInterface(unknown, ids::viewContainerV1)), v2_(lookUpInterface(unknown, ids::viewContainerV2))
{
}

ViewKind AAX_VViewContainer::viewKind() const
{
    // The host's int32 is turned into a ViewKind as it comes, so a value of 2 reads as uiView.
    return v1_ ? static_cast<ViewKind>(v1_.call<int32_t>(3)) : ViewKind::none;
}

void* AAX_VViewContainer::nativeView() const
{
    return v1_ ? v1_.call<void*>(4) : nullptr;
}

acf::Result AAX_VViewContainer::heldModifierKeys(uint32_t* keys) const { return forwardOr(unimplemented, v1_, 5, keys); }

acf::Result AAX_VViewContainer::requestViewSize(const acf::Point& size) const
{
    // The entry gets a pointer to the caller's Point. Without a container the request answers
    // success, so a resize is not reported as an error.
    return forwardOr(acf::success, v1_, 6, &size);
}

acf::Result AAX_VViewContainer::forwardParameterPress(const char* id, uint32_t keys) const
{
    return forwardOr(unimplemented, v1_, 7, id, keys);
}

acf::Result AAX_VViewContainer::forwardParameterDrag(const char* id, uint32_t keys) const
{
    return forwardOr(unimplemented, v1_, 8, id, keys);
}

acf::Result AAX_VViewContainer::forwardParameterRelease(const char* id, uint32_t keys) const
{
    return forwardOr(unimplemented, v1_, 9, id, keys);
}

acf::Result AAX_VViewContainer::forwardParametersPress(const char* const* ids, uint32_t count, uint32_t keys) const
{
    // These take an array of count identifiers and need version 2, even when version 1 is present.
    return forwardOr(unimplemented, v2_, 10, ids, count, keys);
}

acf::Result AAX_VViewContainer::forwardParametersDrag(const char* const* ids, uint32_t count, uint32_t keys) const
{
    return forwardOr(unimplemented, v2_, 11, ids, count, keys);
}

acf::Result AAX_VViewContainer::forwardParametersRelease(const char* const* ids, uint32_t count, uint32_t keys) const
{
    return forwardOr(unimplemented, v2_, 12, ids, count, keys);
}

} // namespace norix
