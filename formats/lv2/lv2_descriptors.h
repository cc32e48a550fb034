#pragma once
// The LV2 descriptors of the plug-in: one plug-in descriptor per I/O configuration of the client
// (URI homepage + code + "#mono" / "#stereo" / "#in<I>out<O>") and one UI descriptor ("#ui") when
// the plug-in has an editor. Every callback stored in them enters the plug-in's floating-point
// mode and turns any error into LV2's failure value (a null handle), so nothing unwinds into a host.
//
// The table is built from a temporary client made by the factory, which is destroyed again;
// instances get their own client from the same factory.
#include "client/client.h"
#include "formats/lv2/turtle_document.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norix {

using ClientFactory = std::unique_ptr<Client> (*)();

class LV2DescriptorTable {
public:
    // [main thread] Raises OutOfMemoryError (or what the client's construction raises).
    explicit LV2DescriptorTable(ClientFactory factory);
    LV2DescriptorTable(const LV2DescriptorTable&) = delete;
    LV2DescriptorTable& operator=(const LV2DescriptorTable&) = delete;

    // Descriptor index, or null past the last one (any index, unsigned).
    const LV2_Descriptor* plugin(uint32_t index) const;
    // The UI descriptor for index 0 when the plug-in has an editor, else null.
    const LV2UI_Descriptor* ui(uint32_t index) const;
    size_t pluginCount() const { return entries_.size(); }
    ClientFactory factory() const { return factory_; }

    // The descriptor record with what its callbacks need to find their way back. Its first member
    // is what hosts see.
    struct Entry {
        LV2_Descriptor descriptor;
        const LV2DescriptorTable* table;
        int32_t configurationIndex;
    };

private:
    ClientFactory factory_;
    std::vector<std::string> uris_; // kept for the table's life: descriptors point into them
    std::vector<Entry> entries_;
    std::string uiUri_;
    bool hasUI_ = false;
    LV2UI_Descriptor uiDescriptor_{};
};

// The text of the Turtle manifest for a library file name, written from a fresh client.
std::string writeTurtleManifest(const Client& client, std::string_view binaryFileName,
                                Lv2UiClass uiClass = nativeLv2UiClass);

// The manifest export: returns the manifest's length in bytes and copies up to outBufferSize
// bytes of it into outBuffer (nothing when outBuffer is null or the size is not positive). -1 for
// a negative name length or a name missing its bytes, and when the manifest could not be built.
int32_t generateTurtleManifest(ClientFactory factory, char* outBuffer, int32_t outBufferSize,
                               const char* binaryFileName, int32_t binaryFileNameLength) noexcept;

} // namespace norix
