/*
 * Implements the shared reference count and interface lookup of every ACF object in this library.
 * The host reaches the non-delegating operations through the PrivateUnknown's three-entry table.
 * Every other interface reaches them through the outer operations, which call back into that same
 * table. The process-wide counter goes up in each constructor and down in the destructor.
 */
#include "formats/aax/acf_unknown.h"

#include "core/host_entry.h"
#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace {

// Counts constructed objects, not references, so ACFCanUnloadNow can see when none are left.
std::atomic<int32_t> liveObjects{0};

} // namespace

int32_t liveObjectCount()
{
    return liveObjects.load();
}

// The object's IUnknown: its table leads to the owner's non-delegating operations.
struct CACFUnknown::PrivateUnknown {
    static acf::Result findInterface(void* self, const acf::Uid* id, void** out)
    {
        return ExportedInterface<CACFUnknown>::of(self).innerFindInterface(*id, out);
    }
    static uint32_t retain(void* self) { return ExportedInterface<CACFUnknown>::of(self).innerRetain(); }
    static uint32_t release(void* self) { return ExportedInterface<CACFUnknown>::of(self).innerRelease(); }

    static inline const void* const table[] = {
        acf::tableEntry(hostEntry<&findInterface>),
        acf::tableEntry(hostEntry<&retain>),
        acf::tableEntry(hostEntry<&release>),
    };

    explicit PrivateUnknown(CACFUnknown& owner) : unknown{table, &owner} {}
    ExportedInterface<CACFUnknown> unknown;
};

// The PrivateUnknown stores a pointer back to this object, so a call through its table lands on
// this object's inner operations.
CACFUnknown::CACFUnknown() : inner_(std::make_unique<PrivateUnknown>(*this))
{
    liveObjects.fetch_add(1);
}

CACFUnknown::~CACFUnknown()
{
    if (inner_) {
        inner_.reset();
        liveObjects.fetch_sub(1);
    }
}

void* CACFUnknown::unknownInterface()
{
    return &inner_->unknown;
}

// Retains before handing out the interface, so the caller owns exactly one new reference.
acf::Result CACFUnknown::answer(void* interface, void** outInterface)
{
    innerRetain();
    *outInterface = interface;
    return acf::success;
}

acf::Result CACFUnknown::innerFindInterface(const acf::Uid& id, void** outInterface)
{
    // With no output slot, the lookup fails without retaining anything.
    if (!outInterface)
        return acf::noSuchInterface;
    *outInterface = nullptr;
    // The base answers only the unknown identifier. Overrides add their own interfaces and call
    // answer for each.
    if (id == acf::published::unknownInterface)
        return answer(unknownInterface(), outInterface);
    return acf::noSuchInterface;
}

uint32_t CACFUnknown::innerRetain()
{
    // fetch_add returns the previous value, so going from 0 to 1 returns 1.
    return static_cast<uint32_t>(count_.fetch_add(1) + 1);
}

uint32_t CACFUnknown::innerRelease()
{
    // Going from 1 to 0 runs releaseHook, deletes the object and returns 0. After the delete, the
    // method uses only the local before.
    const int32_t before = count_.fetch_sub(1);
    if (before <= 0) {
        count_.fetch_add(1); // a release without a retain: a host fault that must not free us twice
        return 0;
    }
    if (before == 1) {
        releaseHook();
        delete this;
    }
    return static_cast<uint32_t>(before - 1);
}

acf::Result CACFUnknown::outerFindInterface(const acf::Uid* id, void** outInterface)
{
    // A null identifier is caught here because PrivateUnknown::findInterface dereferences it.
    if (!id) {
        if (outInterface)
            *outInterface = nullptr;
        return acf::noSuchInterface;
    }
    // Goes through the PrivateUnknown's table rather than calling innerFindInterface directly, so
    // every lookup takes the same entry path as a host call.
    return acf::callEntry<acf::Result>(unknownInterface(), acf::findInterfaceEntry, id, outInterface);
}

uint32_t CACFUnknown::outerRetain()
{
    return acf::callEntry<uint32_t>(unknownInterface(), acf::retainEntry);
}

uint32_t CACFUnknown::outerRelease()
{
    return acf::callEntry<uint32_t>(unknownInterface(), acf::releaseEntry);
}

} // namespace norix
