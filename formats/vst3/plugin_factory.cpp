/*
 * Implements the factory the host calls: each table entry gets the PluginFactory back through
 * ownerOf and calls a member. Registration stores every class as an entry holding both an extended
 * record and a wide record, so lookups by class identifier and wide queries always have a record
 * to use. Classes registered only in wide form are marked wideOnly, and the narrower queries
 * answer false for them with a zeroed record. createInstance runs the entry's callback, asks the
 * new object for the wanted interface and drops the creator's reference.
 */
#include "formats/vst3/plugin_factory.h"

#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "formats/vst3/vst3_text.h"

#include <cstring>
#include <string_view>

namespace norix {

using namespace vst3;

namespace {

PluginFactory& factoryOf(IPluginFactory3* face)
{
    return ownerOf<PluginFactory>(face);
}

tresult VST3_CALL queryInterface(IPluginFactory3* self, const char* iid, void** obj)
{
    return guardedCall(kNoInterface, [&] { return factoryOf(self).findInterface(iid, obj); });
}
uint32_t VST3_CALL addRef(IPluginFactory3* self)
{
    return factoryOf(self).retainRef();
}
uint32_t VST3_CALL release(IPluginFactory3* self)
{
    return factoryOf(self).releaseRef();
}
tresult VST3_CALL getFactoryInfo(IPluginFactory3* self, PFactoryInfo* info)
{
    return factoryOf(self).copyFactoryDescription(info);
}
int32_t VST3_CALL countClasses(IPluginFactory3* self)
{
    return factoryOf(self).classCount();
}
tresult VST3_CALL getClassInfo(IPluginFactory3* self, int32_t index, PClassInfo* info)
{
    return factoryOf(self).copyBasicClassInfo(index, info);
}
tresult VST3_CALL createInstance(IPluginFactory3* self, const char* cid, const char* iid, void** obj)
{
    return guardedCall(kOutOfMemory, [&] { return factoryOf(self).instantiateClass(cid, iid, obj); });
}
tresult VST3_CALL getClassInfo2(IPluginFactory3* self, int32_t index, PClassInfo2* info)
{
    return factoryOf(self).copyExtendedClassInfo(index, info);
}
tresult VST3_CALL getClassInfoUnicode(IPluginFactory3* self, int32_t index, PClassInfoW* info)
{
    return factoryOf(self).copyWideClassInfo(index, info);
}
tresult VST3_CALL setHostContext(IPluginFactory3*, FUnknown*)
{
    return kNotImplemented;
}

// Filled by position in the order IPluginFactory3Vtbl lays out, so one table serves all four
// factory interfaces that findInterface accepts.
constexpr IPluginFactory3Vtbl factoryTable = {
    hostEntry<&queryInterface>, hostEntry<&addRef>, hostEntry<&release>, hostEntry<&getFactoryInfo>,
    hostEntry<&countClasses>, hostEntry<&getClassInfo>,
    hostEntry<&createInstance>, hostEntry<&getClassInfo2>, hostEntry<&getClassInfoUnicode>, hostEntry<&setHostContext>,
};

// appendEntry reserves this many extra slots at a time: 0 becomes 10 at the first entry, and 10
// becomes 20 at the eleventh.
constexpr size_t classTableStep = 10;

template <size_t N>
std::string_view field(const char (&text)[N])
{
    // strnlen stops at N, so a field that fills its whole array with no terminator is still read
    // only within the array.
    return {text, strnlen(text, N)};
}

} // namespace

PClassInfoW widenClassRecord(const PClassInfo2& record)
{
    PClassInfoW wide{};
    std::memcpy(wide.cid, record.cid, sizeof wide.cid);
    wide.cardinality = record.cardinality;
    wide.classFlags = record.classFlags;
    // Category and subcategories stay narrow in the wide record; only name, vendor and the two
    // versions are widened.
    vst3text::copyToField(field(record.category), wide.category, sizeof wide.category);
    vst3text::copyToField(field(record.subCategories), wide.subCategories, sizeof wide.subCategories);
    vst3text::widenToField(field(record.name), wide.name, kClassNameSize);
    vst3text::widenToField(field(record.vendor), wide.vendor, kVendorSize);
    vst3text::widenToField(field(record.version), wide.version, kVersionSize);
    vst3text::widenToField(field(record.sdkVersion), wide.sdkVersion, kVersionSize);
    return wide;
}

PluginFactory::PluginFactory(const PFactoryInfo& description, DestructionHook onDestroy)
    : slot_(&factoryTable, this), description_(description), onDestroy_(onDestroy)
{
}

void PluginFactory::appendEntry(const ClassEntry& entry)
{
    if (classes_.size() == classes_.capacity())
        classes_.reserve(classes_.capacity() + classTableStep);
    classes_.push_back(entry);
}

bool PluginFactory::addExtendedClass(const PClassInfo2& record, CreateCallback create, void* context)
{
    if (!create)
        return false;
    appendEntry({record, widenClassRecord(record), create, context, false});
    return true;
}

bool PluginFactory::addBasicClass(const PClassInfo& record, CreateCallback create, void* context)
{
    // Fields the basic record lacks (vendor, versions, subcategories, class flags) stay zero in
    // the extended record.
    PClassInfo2 extended{};
    std::memcpy(extended.cid, record.cid, sizeof extended.cid);
    extended.cardinality = record.cardinality;
    std::memcpy(extended.category, record.category, sizeof extended.category);
    std::memcpy(extended.name, record.name, sizeof extended.name);
    return addExtendedClass(extended, create, context);
}

bool PluginFactory::addWideClass(const PClassInfoW& record, CreateCallback create, void* context)
{
    if (!create)
        return false;
    // The extended record stays empty; wideOnly tells the basic and extended queries to answer
    // false.
    appendEntry({PClassInfo2{}, record, create, context, true});
    return true;
}

tresult PluginFactory::findInterface(const char* iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // Each of these identifiers gets the same face pointer and one added reference.
    for (const Uid* known : {&FUnknown_iid, &IPluginFactory_iid, &IPluginFactory2_iid, &IPluginFactory3_iid}) {
        if (known->matches(iid)) {
            retainRef();
            *obj = face();
            return kResultOk;
        }
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32_t PluginFactory::releaseRef()
{
    const uint32_t count = refCount_.release();
    if (count == 0) {
        // The hook runs before delete, so it still sees a whole factory; the count comes from a
        // local afterwards.
        if (onDestroy_)
            onDestroy_(this);
        delete this;
    }
    return count;
}

tresult PluginFactory::copyFactoryDescription(PFactoryInfo* info) const
{
    if (info)
        *info = description_;
    return kResultOk;
}

bool PluginFactory::validIndex(int32_t index, const void* out) const
{
    return out && index >= 0 && index < classCount();
}

tresult PluginFactory::copyBasicClassInfo(int32_t index, PClassInfo* info) const
{
    if (!validIndex(index, info))
        return kInvalidArgument;
    const ClassEntry& entry = classes_[static_cast<size_t>(index)];
    *info = PClassInfo{};
    if (entry.wideOnly)
        return kResultFalse;
    std::memcpy(info->cid, entry.extended.cid, sizeof info->cid);
    info->cardinality = entry.extended.cardinality;
    std::memcpy(info->category, entry.extended.category, sizeof info->category);
    std::memcpy(info->name, entry.extended.name, sizeof info->name);
    return kResultOk;
}

tresult PluginFactory::copyExtendedClassInfo(int32_t index, PClassInfo2* info) const
{
    if (!validIndex(index, info))
        return kInvalidArgument;
    const ClassEntry& entry = classes_[static_cast<size_t>(index)];
    *info = entry.wideOnly ? PClassInfo2{} : entry.extended;
    return entry.wideOnly ? kResultFalse : kResultOk;
}

tresult PluginFactory::copyWideClassInfo(int32_t index, PClassInfoW* info) const
{
    if (!validIndex(index, info))
        return kInvalidArgument;
    *info = classes_[static_cast<size_t>(index)].wide;
    return kResultOk;
}

tresult PluginFactory::instantiateClass(const char* cid, const char* iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    // Every entry has a wide record, so matching on wide.cid covers all three kinds of
    // registration; if identifiers repeat, the first registered entry wins.
    for (const ClassEntry& entry : classes_) {
        if (std::memcmp(entry.wide.cid, cid, sizeof entry.wide.cid) != 0)
            continue;
        FUnknown* object = entry.create(entry.context);
        // A null result from the callback is reported as out of memory.
        if (!object)
            return kOutOfMemory;
        const tresult found = object->vtbl->queryInterface(object, iid, obj);
        object->vtbl->release(object); // the host now holds the only reference, or nobody does
        if (found != kResultOk) {
            *obj = nullptr;
            // When the query fails, the release just above has already destroyed the object, since
            // its only reference was the creator's.
            return kNoInterface;
        }
        return kResultOk;
    }
    // No registered class has this identifier.
    return kNoInterface;
}

} // namespace norix
