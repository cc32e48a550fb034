// The identifiers the AAX build compares and passes, each held to its published bytes in memory
// order (a typo in any of them would keep a real host from finding the plug-in), and to the
// fake host's own spelling of the same identifier.
#include "formats/aax/abi/acf_identifiers.h"
#include "tests/formats/aax_host_interfaces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

namespace ids = norix::acf::published;
using namespace aaxtest;

// Formats exactly the 16 bytes at data, whatever its type, as two uppercase hex digits per byte in
// memory order, separated by single spaces with none at the start; bytes 00, C0 and then 46 would
// read "00 C0 46". The pointer must reach at least 16 readable bytes. Because it reads raw memory,
// any difference in how a type lays out its fields shows up in the string.
std::string hexBytes(const void* data)
{
    std::string text;
    for (size_t i = 0; i < 16; ++i) {
        char byte[4];
        // The first byte takes no leading space; four chars fit a space, two digits and the
        // terminator.
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", static_cast<const uint8_t*>(data)[i]);
        text += byte;
    }
    return text;
}

// One table row: the library's value and the fake host's value of the same identifier, both held
// to one expected byte string; name only labels a failing row.
struct PublishedId {
    const char* name;
    norix::acf::Uid ours;
    acfUID host;
    const char* memoryBytes;
};

TEST(AAXIdentifiers, EachIsItsPublishedValue)
{
    const PublishedId published[] = {
        {"unknownInterface", ids::unknownInterface, uid::IACFUnknown, "00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 46"},
        {"effectParametersV1", ids::effectParametersV1, uid::IAAXEffectParametersV1, "3D 33 4E 96 4C 33 3F 53 C2 C7 38 34 C3 C2 3E 3E"},
        {"effectParametersV2", ids::effectParametersV2, uid::IAAXEffectParametersV2, "06 7D F4 F1 8F 30 C5 4C 9C 7C 50 A8 3F 8A B8 13"},
        {"effectParametersV3", ids::effectParametersV3, uid::IAAXEffectParametersV3, "9D 0E 54 D2 63 91 BB 42 A6 FD 81 E1 0E A3 24 98"},
        {"effectGuiInterface", ids::effectGuiInterface, uid::IAAXEffectGUIV1, "3D 32 4E 96 4C 42 1A 5E 22 27 28 24 23 22 2E 1E"},
        {"componentFactory", ids::componentFactory, uid::IACFComponentFactory, "96 6A 2B 38 D0 7F D6 11 BC FE 00 30 65 42 A0 24"},
        {"controllerV1", ids::controllerV1, uid::IAAXControllerV1, "3D 3E 5E 9D DC 52 FB 5E 20 18 DE 1D E2 E6 3F 4E"},
        {"controllerV2", ids::controllerV2, uid::IAAXControllerV2, "0E AA 59 4C C0 D7 05 42 8B 6C 32 46 8D 42 D2 02"},
        {"controllerV3", ids::controllerV3, uid::IAAXControllerV3, "8C 16 6F DD 86 DA F8 44 B8 64 D6 CD 22 19 26 E7"},
        {"transportV1", ids::transportV1, uid::IAAXTransportV1, "F4 4E EE 5C 37 63 59 43 B6 3B FE 58 DC 36 54 3A"},
        {"transportV2", ids::transportV2, uid::IAAXTransportV2, "9F BD 3C 20 2C 98 E6 4F A8 27 07 48 02 57 AE C3"},
        {"viewContainerV1", ids::viewContainerV1, uid::IAAXViewContainerV1, "BC 0B DA 22 50 D5 5E 4D 8C C6 73 44 83 B8 83 7F"},
        {"viewContainerV2", ids::viewContainerV2, uid::IAAXViewContainerV2, "BE A0 43 91 79 7A 02 4D AE 25 AA DB A7 6A 50 B2"},
        {"automationDelegate", ids::automationDelegate, uid::IAAXAutomationDelegateV1, "3D 3D 5E 9D DC 42 FA 5E 22 17 EE E2 E8 E5 3E 2E"},
        {"hostServicesV1", ids::hostServicesV1, uid::IAAXHostServicesV1, "2D 2C D4 96 BC EB EF 41 B0 AB 99 91 A0 ED 0C CA"},
        {"hostServicesV2", ids::hostServicesV2, uid::IAAXHostServicesV2, "9E EE 07 A2 42 B4 E4 11 A7 1E 12 E3 F5 12 A3 38"},
        {"collectionInterface", ids::collectionInterface, uid::IAAXCollectionV1, "2D 2C D4 96 BC EB DF 41 B1 AB 99 91 A2 EE 0C CA"},
        {"effectDescriptorV1", ids::effectDescriptorV1, uid::IAAXEffectDescriptorV1, "2D 2C D4 96 BC EB EF 41 D1 CB 49 94 42 E4 0F DA"},
        {"effectDescriptorV2", ids::effectDescriptorV2, uid::IAAXEffectDescriptorV2, "52 CC EC 41 6B 41 72 40 84 BD 40 B0 52 10 A7 4C"},
        {"componentDescriptorV1", ids::componentDescriptorV1, uid::IAAXComponentDescriptorV1, "2D 2C E4 96 BC E2 EF 51 61 C7 48 99 4A EB 0C DA"},
        {"componentDescriptorV2", ids::componentDescriptorV2, uid::IAAXComponentDescriptorV2, "9E 25 95 18 A9 AA 0F 4F A9 85 14 98 37 B7 6F 89"},
        {"componentDescriptorV3", ids::componentDescriptorV3, uid::IAAXComponentDescriptorV3, "D4 FC 9C 97 CB 2B AE 43 9C D0 2D 0E CD 2A DC D5"},
        {"propertyMapV1", ids::propertyMapV1, uid::IAAXPropertyMapV1, "2D 2C EE 96 CC EE FF 5E E2 D7 E8 49 E3 E2 EE EE"},
        {"propertyMapV2", ids::propertyMapV2, uid::IAAXPropertyMapV2, "80 DF 77 71 9C 7C E2 11 B9 2A 08 00 20 0C 9A 66"},
        {"propertyMapV3", ids::propertyMapV3, uid::IAAXPropertyMapV3, "08 B2 4A 6D 4B D3 68 43 B4 F1 58 BC 24 3F 45 C9"},
        {"pluginDefinition", ids::pluginDefinition, uid::IACFPluginDefinition, "15 F0 EE 00 D0 7F D6 11 84 85 00 30 65 42 A0 24"},
        {"hostServicesClass", ids::hostServicesClass, uid::CompHostServices, "2D 2C 88 88 BC EB EF 42 C0 AB 89 81 B0 BD 0C CA"},
        {"collectionClass", ids::collectionClass, uid::CompCollection, "2D 2C 88 89 BC 77 EF 42 70 7B 79 81 B7 BD 0C CA"},
        {"effectDescriptorClass", ids::effectDescriptorClass, uid::CompEffectDescriptor, "2D 2C 87 89 BC 75 3F 42 40 1B F9 A1 BA AD 0C CA"},
        {"componentDescriptorClass", ids::componentDescriptorClass, uid::CompComponentDescriptor, "3D 2C 87 94 BC 95 3D 41 D0 DB D9 B1 2A AD 0C CA"},
        {"propertyMapClass", ids::propertyMapClass, uid::CompPropertyMap, "3D AD 87 A5 3C D5 DC 4A D0 DD D9 D1 2D DD DC DA"},
    };
    // Pins the row count at compile time, so adding or dropping a row fails to build until the
    // count and message are changed too.
    static_assert(std::size(published) == 31, "26 interfaces and 5 classes");
    // Collects the expected strings so that two rows sharing the same bytes are caught below.
    std::set<std::string> distinct;
    for (const PublishedId& id : published) {
        // Both spellings are checked against the same string, so a pass also means the library and
        // the fake host agree with each other.
        EXPECT_EQ(hexBytes(id.ours.bytes.data()), id.memoryBytes) << id.name;
        EXPECT_EQ(hexBytes(&id.host), id.memoryBytes) << id.name << " (the fake host's spelling)";
        distinct.insert(id.memoryBytes);
    }
    // Equal sizes mean no two of the 31 expected strings are the same.
    EXPECT_EQ(distinct.size(), std::size(published));
    // The library's own client interface must match none of the published identifiers in the set.
    EXPECT_EQ(distinct.count(hexBytes(norix::acf::aaxClientInterface.bytes.data())), 0u) << "ours collides with none";
    // Its bytes are pinned as well, so a change to it fails here rather than only where it is
    // used.
    EXPECT_EQ(hexBytes(norix::acf::aaxClientInterface.bytes.data()), "D5 C1 9A 47 95 6B 65 43 B2 AD 0F C8 05 9C 17 7E");
    // The byte checks cover 16 bytes of each value; this adds that the two types agree in size and
    // alignment, so one laid over the other lines up.
    static_assert(alignof(norix::acf::Uid) == alignof(acfUID) && sizeof(norix::acf::Uid) == sizeof(acfUID));
}

} // namespace
