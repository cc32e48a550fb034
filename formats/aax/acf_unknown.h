#pragma once
// The ACF object model of the AAX build: CACFUnknown, the reference-counted base of the two ACF
// objects the host creates (the effect-parameters object AAXClient and the editor object
// AAXEffectGUI), its non-delegating companion PrivateUnknown, and the process-wide count of live
// objects that ACFCanUnloadNow reports.
//
// Every interface table of an object forwards entries 0-2 to the outer unknown, which is always the
// object's own PrivateUnknown (objects of this library are never aggregated), so all interfaces of
// one object share one reference count and a successful lookup through any of them retains the
// object once. Objects are handed to the host with a count of 0; the release that brings the count
// back to 0 destroys the object.
//
// Threads: retain, release and lookup from any host thread; counts change by atomic operations.
#include "formats/aax/abi/acf_abi.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace norix {

// [any thread, lock-free] Constructed and not yet destroyed ACF objects of this library.
int32_t liveObjectCount();

// One interface of one of our objects as the host sees it: the table pointer first, then the
// object it belongs to.
template <typename Owner>
struct ExportedInterface {
    const void* const* table;
    Owner* owner;

    static Owner& of(void* self) { return *static_cast<ExportedInterface*>(self)->owner; }
};

class CACFUnknown {
public:
    virtual ~CACFUnknown();
    CACFUnknown(const CACFUnknown&) = delete;
    CACFUnknown& operator=(const CACFUnknown&) = delete;

    // [any thread] The non-delegating operations (reached through the PrivateUnknown).
    // A lookup clears the output first; a found interface is retained.
    virtual acf::Result innerFindInterface(const acf::Uid& id, void** outInterface);
    uint32_t innerRetain();
    uint32_t innerRelease();

    // [any thread] Entries 0-2 of every interface table: forwarded to the outer unknown.
    acf::Result outerFindInterface(const acf::Uid* id, void** outInterface);
    uint32_t outerRetain();
    uint32_t outerRelease();

    // The object's IUnknown (its PrivateUnknown), not retained.
    void* unknownInterface();
    int32_t referenceCount() const { return count_.load(std::memory_order_relaxed); }

protected:
    CACFUnknown(); // count 0, liveObjectCount + 1

    // Called by innerRelease just before the object deletes itself.
    virtual void releaseHook() {}

    // Retains the object and hands out `interface` (for innerFindInterface overrides).
    acf::Result answer(void* interface, void** outInterface);

private:
    struct PrivateUnknown;

    std::atomic<int32_t> count_{0};
    std::unique_ptr<PrivateUnknown> inner_;
};

// Table entries 0-2 of an interface of Owner (a CACFUnknown): forward to the outer unknown.
template <typename Owner>
struct ForwardingEntries {
    static acf::Result findInterface(void* self, const acf::Uid* id, void** out)
    {
        return ExportedInterface<Owner>::of(self).outerFindInterface(id, out);
    }
    static uint32_t retain(void* self) { return ExportedInterface<Owner>::of(self).outerRetain(); }
    static uint32_t release(void* self) { return ExportedInterface<Owner>::of(self).outerRelease(); }
};

} // namespace norix
