#pragma once
// PluginFactory: the class factory a VST 3 host receives from GetPluginFactory. It reports the
// vendor, lists the classes the library offers and creates instances by class identifier. Generic:
// a table of classes, each with its records, a create callback and a context pointer.
//
// Lifetime: reference counted (1 at creation); the last release deletes it and runs the
// destruction hook, which the module uses to forget its process-wide pointer.
// Threads: the count is atomic; registration happens before the factory is handed out, and the
// host's queries only read.
#include "formats/vst3/abi/vst3_factory.h"
#include "formats/vst3/interface_slot.h"
#include "formats/vst3/ref_count.h"

#include <cstdint>
#include <vector>

namespace norix {

class PluginFactory {
public:
    // Returns a new object as its FUnknown, holding one reference, or null. Must not throw.
    using CreateCallback = vst3::FUnknown* (*)(void* context);
    using DestructionHook = void (*)(PluginFactory* dying);

    explicit PluginFactory(const vst3::PFactoryInfo& description, DestructionHook onDestroy = nullptr);
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;

    // Registration (before the factory is handed out). False for a null callback.
    bool addExtendedClass(const vst3::PClassInfo2& record, CreateCallback create, void* context);
    bool addBasicClass(const vst3::PClassInfo& record, CreateCallback create, void* context);
    bool addWideClass(const vst3::PClassInfoW& record, CreateCallback create, void* context);

    // Runs when the last reference goes, before the factory is deleted.
    void setDestructionHook(DestructionHook onDestroy) { onDestroy_ = onDestroy; }

    vst3::IPluginFactory3* face() { return &slot_.face; }

    // --- The host's entries -------------------------------------------------------------------
    vst3::tresult findInterface(const char* iid, void** obj);
    uint32_t retainRef() { return refCount_.retain(); }
    uint32_t releaseRef();
    // Adds a reference unless the count already reached 0 (the factory is being destroyed).
    bool tryRetain() { return refCount_.tryRetain(); }
    vst3::tresult copyFactoryDescription(vst3::PFactoryInfo* info) const;
    int32_t classCount() const { return static_cast<int32_t>(classes_.size()); }
    vst3::tresult copyBasicClassInfo(int32_t index, vst3::PClassInfo* info) const;
    vst3::tresult copyExtendedClassInfo(int32_t index, vst3::PClassInfo2* info) const;
    vst3::tresult copyWideClassInfo(int32_t index, vst3::PClassInfoW* info) const;
    vst3::tresult instantiateClass(const char* cid, const char* iid, void** obj);

    // Table capacity (grows in steps of 10 entries).
    size_t classCapacity() const { return classes_.capacity(); }

private:
    struct ClassEntry {
        vst3::PClassInfo2 extended;
        vst3::PClassInfoW wide;
        CreateCallback create;
        void* context;
        bool wideOnly;
    };
    ~PluginFactory() = default;
    bool validIndex(int32_t index, const void* out) const;
    void appendEntry(const ClassEntry& entry);

    InterfaceSlot<vst3::IPluginFactory3, PluginFactory> slot_;
    RefCount refCount_;
    vst3::PFactoryInfo description_;
    DestructionHook onDestroy_;
    std::vector<ClassEntry> classes_;
};

// The wide form of an extended class record: texts widened one byte per unit.
vst3::PClassInfoW widenClassRecord(const vst3::PClassInfo2& record);

} // namespace norix
