#pragma once
// How one C++ object presents several VST 3 interfaces: each interface is a slot holding the
// interface record the host sees (its table pointer) and a pointer back to the object. The host
// only ever reads the table pointer; the object's entries find their way back through ownerOf.
namespace norix {

template <typename Face, typename Owner>
struct InterfaceSlot {
    Face face; // first member: a pointer to the slot is a pointer to the interface
    Owner* owner;

    InterfaceSlot(const decltype(Face::vtbl) table, Owner* object) : face{table}, owner(object) {}
};

// The object behind an interface pointer handed out from an InterfaceSlot<Face, Owner>.
template <typename Owner, typename Face>
Owner& ownerOf(Face* face)
{
    return *reinterpret_cast<InterfaceSlot<Face, Owner>*>(face)->owner;
}

} // namespace norix
