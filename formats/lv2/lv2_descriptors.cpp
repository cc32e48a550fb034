/*
 * Supplies the LV2 plug-in and UI descriptors and the C callbacks stored in them, each of which
 * forwards a host call to an LV2Client inside guardedHostCall, whose first argument is what the
 * host gets when the call fails. A plug-in descriptor is the first member of an Entry, so
 * createLV2Instance gets from it back to the table's factory and configuration index. The instance
 * handle released at creation is also the UI handle, taken from the instance-access feature, so
 * plug-in and UI calls meet in one LV2Client, which only lv2CleanupEntry deletes.
 */
#include "formats/lv2/lv2_descriptors.h"

#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "formats/lv2/lv2_client.h"
#include "formats/lv2/lv2_uris.h"

#include <lv2/instance-access/instance-access.h>

#include <cstring>
#include <type_traits>

namespace norix {

namespace {

// entryOf relies on this: in a standard-layout struct the first member shares the struct's
// address, so a descriptor pointer the table handed out converts back to its Entry.
static_assert(std::is_standard_layout_v<LV2DescriptorTable::Entry>, "hosts hold the first member's address");

const LV2DescriptorTable::Entry& entryOf(const LV2_Descriptor* descriptor)
{
    return *reinterpret_cast<const LV2DescriptorTable::Entry*>(descriptor);
}

LV2Client* adapterOf(LV2_Handle handle)
{
    return static_cast<LV2Client*>(handle);
}

// --- Plug-in descriptor callbacks ------------------------------------------------------------------

LV2_Handle createLV2Instance(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                             const LV2_Feature* const* features)
{
    return guardedHostCall<LV2_Handle>(nullptr, [&]() -> LV2_Handle {
        if (!descriptor)
            return nullptr;
        const LV2DescriptorTable::Entry& entry = entryOf(descriptor);
        // Each instance gets its own client from the table's factory; the unique_ptr deletes the
        // adapter, and its client with it, on every early return or error.
        auto adapter = std::make_unique<LV2Client>(entry.configurationIndex, entry.table->factory()());
        if (!adapter->setupInstance(sampleRate, features))
            return nullptr;
        // From here the host owns the adapter until lv2CleanupEntry deletes it.
        return adapter.release();
    });
}

void lv2PortBindingEntry(LV2_Handle instance, uint32_t port, void* buffer)
{
    guardedHostCall([&] { adapterOf(instance)->bindPort(port, buffer); });
}

void lv2ActivationEntry(LV2_Handle instance)
{
    guardedHostCall([&] { adapterOf(instance)->markActivated(); });
}

void lv2RunEntry(LV2_Handle instance, uint32_t frames)
{
    guardedHostCall([&] { adapterOf(instance)->renderCycle(frames); });
}

// Deactivation needs nothing: the next activation resets the client.
void emptyOperation(LV2_Handle) {}

void lv2CleanupEntry(LV2_Handle instance)
{
    guardedHostCall([&] { delete adapterOf(instance); });
}

// --- UI descriptor callbacks -----------------------------------------------------------------------

LV2UI_Handle lv2UICreateEntry(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function writeFunction,
                              LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    return guardedHostCall<LV2UI_Handle>(nullptr, [&]() -> LV2UI_Handle {
        // The UI is a view of the plug-in instance, which only instance access can hand over.
        LV2Client* adapter = nullptr;
        // Walks the null-terminated feature array; a null array finds nothing, and when several
        // features match the last one wins.
        for (auto feature = features; feature && *feature; ++feature) {
            if ((*feature)->URI && std::strcmp((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0)
                adapter = static_cast<LV2Client*>((*feature)->data);
        }
        // The UI handle is the instance itself, so destroyEditorUI only closes the window and the
        // instance lives on.
        if (!adapter || !adapter->createEditorUI(writeFunction, controller, widget, features))
            return nullptr;
        return adapter;
    });
}

void lv2UICleanupEntry(LV2UI_Handle ui)
{
    guardedHostCall([&] {
        if (ui)
            static_cast<LV2Client*>(ui)->destroyEditorUI();
    });
}

void lv2UIPortEventEntry(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    guardedHostCall([&] {
        if (ui)
            static_cast<LV2Client*>(ui)->uiPortEvent(port, size, protocol, buffer);
    });
}

// The host tells the UI (its handle) to take a new size; 0 means it did.
int lv2UIResizeEntry(LV2UI_Feature_Handle ui, int width, int height)
{
    // Failure is 1 under this extension's convention, so an error reported by the guard reads as a
    // refused resize.
    return guardedHostCall<int>(1, [&] {
        auto* adapter = static_cast<LV2Client*>(ui);
        return adapter && adapter->resizeEditorFromHost(width, height) ? 0 : 1;
    });
}

// The handle field stays null; lv2UIResizeEntry takes its first argument as the LV2Client.
const LV2UI_Resize uiResizeInterface{nullptr, hostEntry<&lv2UIResizeEntry>};

// On Linux the host's UI loop drives the editor's window (on Windows its own timer does). 0: the
// UI is still open.
int lv2UIIdleEntry(LV2UI_Handle ui)
{
    // The result is 0 even when the turn raised, so the host never closes the UI because of this
    // call.
    return guardedHostCall<int>(0, [&] {
        if (ui)
            static_cast<LV2Client*>(ui)->idleEditorUI();
        return 0;
    });
}

[[maybe_unused]] const LV2UI_Idle_Interface uiIdleInterface{hostEntry<&lv2UIIdleEntry>};

const void* lv2UIExtensionEntry(const char* uri)
{
    // A null or unknown URI gets null, meaning the UI offers no such interface.
    if (uri && std::strcmp(uri, LV2_UI__resize) == 0)
        return &uiResizeInterface;
#ifndef _WIN32
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &uiIdleInterface;
#endif
    return nullptr;
}

} // namespace

LV2DescriptorTable::LV2DescriptorTable(ClientFactory factory) : factory_(factory)
{
    // The temporary client only supplies the description and configurations; it is destroyed when
    // the constructor ends.
    const std::unique_ptr<Client> client = factory_();
    const PluginDescription& description = client->description();
    const auto configurations = client->ioConfigurations();
    for (const IOConfiguration& io : configurations)
        uris_.push_back(lv2PluginUri(description.homepageUrl, description.pluginCode, io.numInputs, io.numOutputs));
    // entries_ is sized once and never resized, and uris_ is fully built before its c_str pointers
    // are taken, so every pointer handed to hosts stays valid for the table's life.
    entries_.resize(configurations.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        // The final null is extension_data: the plug-in descriptor offers no extensions;
        // emptyOperation serves as deactivate.
        entries_[i].descriptor = LV2_Descriptor{uris_[i].c_str(),
                                                hostEntry<&createLV2Instance>,
                                                hostEntry<&lv2PortBindingEntry>,
                                                hostEntry<&lv2ActivationEntry>,
                                                hostEntry<&lv2RunEntry>,
                                                hostEntry<&emptyOperation>,
                                                hostEntry<&lv2CleanupEntry>,
                                                nullptr};
        entries_[i].table = this;
        // Index i of entries_ matches configuration i and uris_[i]; with two configurations,
        // descriptors 0 and 1 exist.
        entries_[i].configurationIndex = static_cast<int32_t>(i);
    }
    hasUI_ = description.hasEditor;
    if (hasUI_) {
        uiUri_ = lv2UiUri(description.homepageUrl, description.pluginCode);
        uiDescriptor_ = LV2UI_Descriptor{uiUri_.c_str(), hostEntry<&lv2UICreateEntry>, hostEntry<&lv2UICleanupEntry>,
                                         hostEntry<&lv2UIPortEventEntry>, hostEntry<&lv2UIExtensionEntry>};
    }
}

const LV2_Descriptor* LV2DescriptorTable::plugin(uint32_t index) const
{
    // With two configurations, index 2 or any larger index returns null, which ends a host's
    // enumeration.
    return index < entries_.size() ? &entries_[index].descriptor : nullptr;
}

const LV2UI_Descriptor* LV2DescriptorTable::ui(uint32_t index) const
{
    // Only index 0 names the UI; every other index returns null.
    return index == 0 && hasUI_ ? &uiDescriptor_ : nullptr;
}

} // namespace norix
