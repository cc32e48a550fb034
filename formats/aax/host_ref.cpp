/*
 * Turns a lookup or a factory creation into a HostRef. A failed call gives an empty reference.
 */
#include "formats/aax/host_ref.h"

namespace norix {

HostRef lookUpInterface(void* object, const acf::Uid& id)
{
    if (!object)
        return {};
    void* found = nullptr;
    // A successful lookup hands back a retained interface, which adopt takes over without
    // retaining it again.
    const acf::Result result = acf::callEntry<acf::Result>(object, acf::findInterfaceEntry, &id, &found);
    if (result != acf::success)
        return {}; // a refusing host that still wrote something keeps its reference: we never saw it
    return HostRef::adopt(found);
}

HostRef createThroughFactory(const HostRef& factory, const acf::Uid& classId, const acf::Uid& interfaceId)
{
    if (!factory)
        return {};
    void* created = nullptr;
    // The null outer object asks for a plain object with no aggregation.
    const acf::Result result = factory.call<acf::Result>(acf::factoryCreateEntry, &classId,
                                                         static_cast<void*>(nullptr), &interfaceId, &created);
    if (result != acf::success)
        return {};
    return HostRef::adopt(created);
}

} // namespace norix
