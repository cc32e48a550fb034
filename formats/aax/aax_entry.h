#pragma once
// The AAX entry code: the functions the effect description registers with the host, the
// description itself, and the TFX records of the factory presets. The exports of the deliverable
// (aax_exports.cpp) call these.
#include "client/client.h"
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/aax_collection.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace norix {

// The plug-in's client, defined by whatever links the AAX entry (the deliverable: the plug-in's
// own client; the tests: a test client).
std::unique_ptr<Client> makeAaxPluginClient();

// Create callback of kind 0: a new AAXClient over a new client; its IACFAAXClient interface with a
// reference count of 0, or null when it could not be built.
void* aaxCreateParameters();
// Create callback of kind 1: a new AAXEffectGUI; its GUI interface with a count of 0, or null.
void* aaxCreateGui();
// The process procedure: renders every context of [first, last) whose instance field is set.
void aaxProcessProcedure(void* const* first, void* const* last);

// Four characters as a 32-bit identifier, the first in the most significant byte.
uint32_t fourCharId(char a, char b, char c, char d);

// Describes the plug-in into the host's collection from a temporary client: 0, or the first
// failing AAX result (nothing is registered after a failure).
acf::Result aaxDescribeEffect(AAX_VCollection& collection);

// The TFX record of factory preset `presetIndex` of the client (into record, emptied first).
void buildTfxRecord(const Client& client, int32_t presetIndex, std::vector<uint8_t>& record);

// The properties every component stores, in order (exposed for tests).
struct ComponentProperty {
    int32_t id;
    int32_t value;
};
std::vector<ComponentProperty> componentProperties(const Client& client, const IOConfiguration& configuration);
// The stem format of a channel count (0xFF9C0000 for counts without one).
uint32_t stemFormatOf(int32_t channels);

} // namespace norix
