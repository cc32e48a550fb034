/*
 * Wraps the host's component descriptor: version 1 is created through the host's factory, and
 * versions 2 and 3 are looked up from it. Each declaration forwards to the matching entry,
 * answering nullObject when version 1 is missing; temporary data needs version 2 and answers
 * unimplemented without it. Registering process procedures from a property map goes to version 3
 * when present, otherwise the map is read here and rebuilt into version-1 registrations. Property
 * maps made here, copies included, are kept by the descriptor for its own lifetime.
 */
#include "formats/aax/aax_component_descriptor.h"

#include "formats/aax/abi/acf_identifiers.h"

#include <vector>

namespace norix {

namespace ids = acf::published;
using acf::aax::nullObject;
using acf::aax::unimplemented;

AAX_VComponentDescriptor::AAX_VComponentDescriptor(void* hostUnknown) : unknown_(HostRef::retain(hostUnknown))
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    v1_ = createThroughFactory(factory, ids::componentDescriptorClass, ids::componentDescriptorV1);
    // Versions 2 and 3 are optional; a null handle here selects the fallback in the methods that
    // use them.
    v2_ = lookUpInterface(v1_.get(), ids::componentDescriptorV2);
    v3_ = lookUpInterface(v1_.get(), ids::componentDescriptorV3);
}

acf::Result AAX_VComponentDescriptor::resetFields() const { return forwardOr(nullObject, v1_, 3); }

acf::Result AAX_VComponentDescriptor::declareReservedField(int32_t field, uint32_t kind) const
{
    return forwardOr(nullObject, v1_, 4, field, kind);
}

acf::Result AAX_VComponentDescriptor::declareAudioInputs(int32_t field) const { return forwardOr(nullObject, v1_, 5, field); }
acf::Result AAX_VComponentDescriptor::declareAudioOutputs(int32_t field) const { return forwardOr(nullObject, v1_, 6, field); }
acf::Result AAX_VComponentDescriptor::declareBufferLength(int32_t field) const { return forwardOr(nullObject, v1_, 7, field); }
acf::Result AAX_VComponentDescriptor::declareSampleRate(int32_t field) const { return forwardOr(nullObject, v1_, 8, field); }
acf::Result AAX_VComponentDescriptor::declareClock(int32_t field) const { return forwardOr(nullObject, v1_, 9, field); }
acf::Result AAX_VComponentDescriptor::declareSidechainInput(int32_t field) const { return forwardOr(nullObject, v1_, 10, field); }

acf::Result AAX_VComponentDescriptor::declareDataInPort(int32_t field, uint32_t packetSize, int32_t buffered) const
{
    return forwardOr(nullObject, v1_, 11, field, packetSize, buffered);
}

acf::Result AAX_VComponentDescriptor::declareAuxOutputStem(int32_t field, int32_t stemFormat, const char* name) const
{
    return forwardOr(nullObject, v1_, 12, field, stemFormat, name);
}

acf::Result AAX_VComponentDescriptor::declarePrivateData(int32_t field, int32_t bytes, int32_t options) const
{
    return forwardOr(nullObject, v1_, 13, field, bytes, options);
}

acf::Result AAX_VComponentDescriptor::declareDmaInstance(int32_t field, int32_t mode) const
{
    return forwardOr(nullObject, v1_, 14, field, mode);
}

acf::Result AAX_VComponentDescriptor::declareMidiNode(int32_t field, int32_t kind, const char* name,
                                                      uint32_t mask) const
{
    return forwardOr(nullObject, v1_, 15, field, kind, name, mask);
}

acf::Result AAX_VComponentDescriptor::addCpuProcessProcedure(acf::ProcessProcedure procedure,
                                                             const AAX_VPropertyMap* properties,
                                                             acf::InstanceInitProcedure init,
                                                             acf::BackgroundProcedure background,
                                                             uint32_t* procedureId) const
{
    return forwardOr(nullObject, v1_, 16, procedure, hostMapOf(properties), init, background, procedureId);
}

acf::Result AAX_VComponentDescriptor::addDspProcessProcedure(const char* library, const char* procedure,
                                                             const AAX_VPropertyMap* properties, const char* init,
                                                             const char* background, uint32_t* procedureId) const
{
    return forwardOr(nullObject, v1_, 17, library, procedure, hostMapOf(properties), init, background, procedureId);
}

acf::Result AAX_VComponentDescriptor::declareMeters(int32_t field, const uint32_t* meterIds, uint32_t count) const
{
    return forwardOr(nullObject, v1_, 18, field, meterIds, count);
}

acf::Result AAX_VComponentDescriptor::declareTemporaryData(int32_t field, uint32_t elementSize) const
{
    return forwardOr(unimplemented, v2_, 19, field, elementSize);
}

acf::Result AAX_VComponentDescriptor::addProcessProceduresFromProperties(AAX_VPropertyMap* properties,
                                                                         uint32_t* procedureIds, int32_t capacity)
{
    // With version 3, the host does the whole job, reading the map and filling the id array
    // itself.
    if (v3_)
        return v3_.call<acf::Result>(20, hostMapOf(properties), procedureIds, capacity);
    if (!properties || !v1_)
        return nullObject;

    constexpr int32_t nativeTypeId = 13, audioSuiteTypeId = 14, dspTypeId = 15, dspBufferLength = 54;
    // A missing pointer property reads as null; the const is cast away only because the host
    // entries take plain pointers.
    const auto pointer = [&](int32_t id) {
        const void* value = nullptr;
        properties->readPointerProperty(id, &value);
        return const_cast<void*>(value);
    };
    int32_t value = 0;
    acf::Result result = acf::success;
    std::vector<uint32_t> registered;
    // Keeps the id of each registration that succeeded and only the first failure as the result,
    // so a failed CPU registration does not stop the DSP one.
    const auto add = [&](acf::Result added, uint32_t id) {
        if (added == acf::success)
            registered.push_back(id);
        else if (result == acf::success)
            result = added;
    };
    // A map with the native or the AudioSuite type gets one CPU procedure (entry 16), with pointer
    // properties 36, 37 and 38 as procedure, init and background.
    if (properties->readProperty(nativeTypeId, &value) || properties->readProperty(audioSuiteTypeId, &value)) {
        const AAX_VPropertyMap* nativeMap = properties;
        // When the map carries dspBufferLength, the CPU registration gets a copy without that
        // property; if the copy can't be made, nativeMap becomes null.
        if (properties->readProperty(dspBufferLength, &value))
            nativeMap = copyPropertyMap(*properties, dspBufferLength);
        uint32_t id = 0;
        add(v1_.call<acf::Result>(16, pointer(36), hostMapOf(nativeMap), pointer(37), pointer(38), &id), id);
    }
    // A DSP type registers through entry 17 with the original map, the buffer length included.
    if (properties->readProperty(dspTypeId, &value)) {
        uint32_t id = 0;
        add(v1_.call<acf::Result>(17, pointer(39), pointer(40), hostMapOf(properties), pointer(41), pointer(42), &id),
            id);
    }
    // The array needs room for every id plus a terminating 0, so two registrations need capacity
    // 3. Too small answers arrayTooSmall even though the host has already registered the
    // procedures.
    if (!procedureIds || capacity < 0 || static_cast<size_t>(capacity) < registered.size() + 1)
        return acf::aax::arrayTooSmall;
    for (size_t i = 0; i < registered.size(); ++i)
        procedureIds[i] = registered[i];
    // The 0 marks the end of the list of ids.
    procedureIds[registered.size()] = 0;
    return result;
}

AAX_VPropertyMap* AAX_VComponentDescriptor::createPropertyMap()
{
    auto map = AAX_VPropertyMap::create(unknown_.get());
    if (!map)
        return nullptr;
    maps_.push_back(std::move(map));
    return maps_.back().get();
}

AAX_VPropertyMap* AAX_VComponentDescriptor::copyPropertyMap(const AAX_VPropertyMap& source, int32_t leftOut)
{
    AAX_VPropertyMap* copy = createPropertyMap();
    if (!copy)
        return nullptr;
    // Only ids 10 through 401 are visited. An id found as an integer is copied as one, otherwise
    // as a pointer if present, so an id readable both ways keeps only its integer.
    for (int32_t id = 10; id <= 401; ++id) {
        if (id == leftOut)
            continue;
        int32_t value = 0;
        const void* pointer = nullptr;
        if (source.readProperty(id, &value))
            copy->storeProperty(id, value);
        else if (source.readPointerProperty(id, &pointer))
            copy->storePointerProperty(id, pointer);
    }
    return copy;
}

} // namespace norix
