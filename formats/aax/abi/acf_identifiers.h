#pragma once
// Every identifier the AAX build compares or passes, in one place.
//
// PLACEHOLDERS: the host's published interface and class identifiers are not available to this
// project. Each of them is a placeholder below, spelled "PHLD" followed by a readable name, so
// that it can never be mistaken for a real one. Before the library meets a real host, these
// values (and nothing else) must be replaced by the published ones. The identifier of our own
// interface IACFAAXClient is ours and final.
#include "formats/aax/abi/acf_abi.h"

#include <string_view>

namespace norix::acf {

// A standard GUID text layout, the first three groups stored little-endian.
constexpr Uid guid(uint32_t a, uint16_t b, uint16_t c, std::array<uint8_t, 8> d)
{
    Uid id;
    for (int i = 0; i < 4; ++i)
        id.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(a >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        id.bytes[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(b >> (8 * i));
        id.bytes[static_cast<size_t>(6 + i)] = static_cast<uint8_t>(c >> (8 * i));
    }
    for (size_t i = 0; i < 8; ++i)
        id.bytes[8 + i] = d[i];
    return id;
}

// "PHLD" and up to twelve characters of the name, zero-padded.
constexpr Uid placeholderUid(std::string_view name)
{
    Uid id;
    constexpr std::string_view tag = "PHLD";
    for (size_t i = 0; i < tag.size(); ++i)
        id.bytes[i] = static_cast<uint8_t>(tag[i]);
    for (size_t i = 0; i < name.size() && i < 12; ++i)
        id.bytes[4 + i] = static_cast<uint8_t>(name[i]);
    return id;
}

// --- Ours ---------------------------------------------------------------------------------------
inline constexpr Uid aaxClientInterface =
    guid(0x479AC1D5, 0x6B95, 0x4365, {0xB2, 0xAD, 0x0F, 0xC8, 0x05, 0x9C, 0x17, 0x7E});

// --- Placeholders for published identifiers -----------------------------------------------------
namespace placeholder {
// The ACF base interface.
inline constexpr Uid unknownInterface = placeholderUid("IUnknown");
// Interfaces our objects answer.
inline constexpr Uid effectParametersV1 = placeholderUid("EffParams.1");
inline constexpr Uid effectParametersV2 = placeholderUid("EffParams.2");
inline constexpr Uid effectParametersV3 = placeholderUid("EffParams.3");
inline constexpr Uid effectGuiInterface = placeholderUid("EffectGUI");
// Host interfaces we look up.
inline constexpr Uid componentFactory = placeholderUid("CompFactory");
inline constexpr Uid controllerV1 = placeholderUid("Controller.1");
inline constexpr Uid controllerV2 = placeholderUid("Controller.2");
inline constexpr Uid controllerV3 = placeholderUid("Controller.3");
inline constexpr Uid transportV1 = placeholderUid("Transport.1");
inline constexpr Uid transportV2 = placeholderUid("Transport.2");
inline constexpr Uid viewContainerV1 = placeholderUid("ViewCont.1");
inline constexpr Uid viewContainerV2 = placeholderUid("ViewCont.2");
inline constexpr Uid automationDelegate = placeholderUid("AutoDelegate");
inline constexpr Uid hostServicesV1 = placeholderUid("HostServ.1");
inline constexpr Uid hostServicesV2 = placeholderUid("HostServ.2");
inline constexpr Uid collectionInterface = placeholderUid("Collection");
inline constexpr Uid effectDescriptorV1 = placeholderUid("EffectDesc.1");
inline constexpr Uid effectDescriptorV2 = placeholderUid("EffectDesc.2");
inline constexpr Uid componentDescriptorV1 = placeholderUid("CompDesc.1");
inline constexpr Uid componentDescriptorV2 = placeholderUid("CompDesc.2");
inline constexpr Uid componentDescriptorV3 = placeholderUid("CompDesc.3");
inline constexpr Uid propertyMapV1 = placeholderUid("PropMap.1");
inline constexpr Uid propertyMapV2 = placeholderUid("PropMap.2");
inline constexpr Uid propertyMapV3 = placeholderUid("PropMap.3");
inline constexpr Uid pluginDefinition = placeholderUid("PluginDef");
// Classes the host's component factory creates.
inline constexpr Uid hostServicesClass = placeholderUid("c.HostServ");
inline constexpr Uid collectionClass = placeholderUid("c.Collection");
inline constexpr Uid effectDescriptorClass = placeholderUid("c.EffectDesc");
inline constexpr Uid componentDescriptorClass = placeholderUid("c.CompDesc");
inline constexpr Uid propertyMapClass = placeholderUid("c.PropMap");
} // namespace placeholder

} // namespace norix::acf
