#pragma once
// HostRef: one retained reference to a host ACF object, released when the holder goes.
#include "formats/aax/abi/acf_abi.h"

#include <utility>

namespace norix {

class HostRef {
public:
    HostRef() = default;
    // Takes over a reference the caller already holds (a lookup's or a factory's result).
    static HostRef adopt(void* object) { return HostRef(object); }
    // Adds a reference of its own.
    static HostRef retain(void* object)
    {
        if (object)
            acf::callEntry<uint32_t>(object, acf::retainEntry);
        return HostRef(object);
    }
    ~HostRef() { reset(); }
    HostRef(HostRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    HostRef& operator=(HostRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    HostRef(const HostRef&) = delete;
    HostRef& operator=(const HostRef&) = delete;

    void reset()
    {
        if (void* object = std::exchange(object_, nullptr))
            acf::callEntry<uint32_t>(object, acf::releaseEntry);
    }
    void* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Calls entry `entry` of the object; the caller checks that it exists.
    template <typename R, typename... Args>
    R call(size_t entry, Args... args) const
    {
        return acf::callEntry<R>(object_, entry, args...);
    }

private:
    explicit HostRef(void* object) : object_(object) {}
    void* object_ = nullptr;
};

// Calls entry `entry` of a host interface, or answers `absent` without calling anything when the
// host did not give that interface.
template <typename... Args>
acf::Result forwardOr(acf::Result absent, const HostRef& host, size_t entry, Args... args)
{
    return host ? host.call<acf::Result>(entry, args...) : absent;
}

// Looks an interface up on a host object; empty when the object is null or has no such interface.
HostRef lookUpInterface(void* object, const acf::Uid& id);
// Creates a host object through the component factory (entry 3: class, no outer object, interface,
// out object); empty when the factory is missing or refuses.
HostRef createThroughFactory(const HostRef& factory, const acf::Uid& classId, const acf::Uid& interfaceId);

} // namespace norix
