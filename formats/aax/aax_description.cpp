// The effect description: one effect with its names and category, one processing component per
// I/O configuration, the create callbacks and the process procedure, then vendor and version.
#include "formats/aax/aax_entry.h"

#include "core/host_entry.h"

#include <cmath>
#include <string>
#include <string_view>

namespace norix {

namespace {

using acf::success;

// The latency the component declares: the session's rate is not known before an instance exists,
// so this is the latency at 44.1 kHz; every instance reports its own at its session's rate.
constexpr double descriptionSampleRate = 44100.0;

// Each listed category value maps to its own bit. Values 10 to 13 share one bit, and any other
// value, including 9, gets the default bit. For example, category 4 gives 0x1.
uint32_t categoryBits(EffectCategory category)
{
    switch (static_cast<int32_t>(category)) {
    case 1: return 0x10;
    case 2: return 0x40;
    case 3: return 0x2;
    case 4: return 0x1;
    case 5: return 0x200;
    case 6: return 0x20;
    case 7: return 0x4;
    case 8: return 0x8;
    case 10: case 11: case 12: case 13: return 0x800;
    default: return 0x2000; // analysis, other effects
    }
}

// For example, 2 channels gives '2'. The character becomes the third or fourth byte of the
// per-configuration IDs in componentProperties.
char channelDigit(int32_t channels)
{
    return static_cast<char>('0' + channels);
}

// Keeps the first failure: two different failures ORed together would name a third one.
class FirstFailure {
public:
    // For example, add(success), add(X), add(Y) leaves X. Later results never replace a stored
    // failure.
    void add(acf::Result result)
    {
        if (result_ == success)
            result_ = result;
    }
    acf::Result result() const { return result_; }

private:
    acf::Result result_ = success;
};

acf::Result declarePrivateData(AAX_VComponentDescriptor& component, int32_t field, int32_t bytes)
{
    // Options are always 0 here. This helper reserves plain bytes for fields that need no
    // host-specific declaration.
    return component.declarePrivateData(field, bytes, 0);
}

acf::Result describeComponent(const Client& client, const IOConfiguration& configuration,
                              AAX_VEffectDescriptor& effect)
{
    namespace field = acf::context;
    // Every step below runs even after an earlier one fails. FirstFailure keeps only the first
    // failing result, and the component is attached regardless.
    const PluginDescription& description = client.description();
    AAX_VComponentDescriptor& component = effect.createComponentDescriptor();
    FirstFailure result;
    result.add(declarePrivateData(component, field::spareA, 4));
    // The MIDI field is declared either way: as a MIDI node when the description asks for MIDI,
    // otherwise as 4 private bytes.
    result.add(description.receivesMidi ? component.declareMidiNode(field::midiInput, 0, "InputMIDI", 0xFFFF)
                                        : declarePrivateData(component, field::midiInput, 4));
    result.add(description.sendsMidi ? component.declareMidiNode(field::midiOutput, 1, "OutputMIDI", 0xFFFF)
                                     : declarePrivateData(component, field::midiOutput, 4));
    // The transport node is declared for every configuration, whatever the description says.
    result.add(component.declareMidiNode(field::transportNode, 3, "Transport", 0xFFFF));
    result.add(component.declareAudioInputs(field::audioInputs));
    result.add(component.declareAudioOutputs(field::audioOutputs));
    result.add(component.declareBufferLength(field::bufferLength));
    result.add(declarePrivateData(component, field::instance, 8));
    result.add(declarePrivateData(component, field::spareB, 4));

    AAX_VPropertyMap* properties = component.createPropertyMap();
    // A missing map is recorded as nullObject. The loop then stores nothing, and the procedure is
    // added with a null map.
    if (!properties)
        result.add(acf::aax::nullObject);
    for (const ComponentProperty& property : componentProperties(client, configuration)) {
        if (properties)
            result.add(properties->storeProperty(property.id, property.value));
    }
    result.add(
        component.addCpuProcessProcedure(hostEntry<&aaxProcessProcedure>, properties, nullptr, nullptr, nullptr));
    result.add(effect.attachComponent(&component));
    return result.result();
}

// Gives a name, and again its first `limit` bytes when it is longer than that.
template <typename Append>
void appendName(std::string_view name, size_t limit, Append&& append)
{
    // Copying into std::string gives a NUL-terminated pointer, which a string_view does not
    // guarantee. For example, a 20-byte name with limit 16 is appended in full and then as its
    // first 16 bytes.
    append(std::string(name).c_str());
    if (name.size() > limit)
        append(std::string(name.substr(0, limit)).c_str());
}

} // namespace

uint32_t fourCharId(char a, char b, char c, char d)
{
    // Puts a in the top byte and d in the lowest. Going through uint8_t stops a char with its high
    // bit set from sign-extending into the upper bytes. For example, 'A','B','C','D' gives
    // 0x41424344.
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

uint32_t stemFormatOf(int32_t channels)
{
    // Channel counts 1 to 8 each have their own value. Any other count, including 0, gets the
    // default.
    switch (channels) {
    case 1: return 0x00000001;
    case 2: return 0x00010002;
    case 3: return 0x00020003;
    case 4: return 0x00040004;
    case 5: return 0x00050005;
    case 6: return 0x00060006;
    case 7: return 0x00080007;
    case 8: return 0x000C0008;
    default: return 0xFF9C0000;
    }
}

std::vector<ComponentProperty> componentProperties(const Client& client, const IOConfiguration& configuration)
{
    const PluginDescription& description = client.description();
    const FourCharCode& vendor = description.vendorCode;
    const FourCharCode& code = description.pluginCode;
    const char in = channelDigit(configuration.numInputs), out = channelDigit(configuration.numOutputs);
    // Properties hold int32_t, so asInt keeps the bits of the unsigned IDs and stem formats.
    const auto asInt = [](uint32_t value) { return static_cast<int32_t>(value); };
    // Properties 13 and 14 differ only in their second byte, code[1] versus code[1]+1, followed by
    // the input and output digits. For example, plugin code "Abcd" with 2 in and 2 out gives
    // 'A','b','2','2' and 'A','c','2','2'.
    return {
        {56, client.latencyFrames(descriptionSampleRate)},
        {51, asInt(stemFormatOf(configuration.numInputs))},
        {52, asInt(stemFormatOf(configuration.numOutputs))},
        {60, 1},
        {11, asInt(fourCharId(vendor[0], vendor[1], vendor[2], vendor[3]))},
        {12, asInt(fourCharId(code[0], code[1], code[2], code[3]))},
        {13, asInt(fourCharId(code[0], code[1], in, out))},
        {14, asInt(fourCharId(code[0], static_cast<char>(code[1] + 1), in, out))},
        {118, 1},
    };
}

acf::Result aaxDescribeEffect(AAX_VCollection& collection)
{
    // The client is used only for its description, latency and configurations, and it is destroyed
    // when this function returns.
    const std::unique_ptr<Client> client = makeAaxPluginClient();
    const PluginDescription& description = client->description();
    AAX_VEffectDescriptor& effect = collection.newEffectDescriptor();

    appendName(description.pluginName, 31, [&](const char* name) { effect.appendEffectName(name); });
    appendName(description.pluginName, 16, [&](const char* name) { collection.appendProductName(name); });

    FirstFailure result;
    result.add(effect.addCategoryBits(categoryBits(description.category)));
    // One component is made per I/O configuration. Each one's failure counts only if nothing has
    // failed before it.
    for (const IOConfiguration& configuration : client->ioConfigurations())
        result.add(describeComponent(*client, configuration, effect));
    result.add(effect.registerCreateCallback(hostEntry<&aaxCreateParameters>, acf::effectParametersKind));
    if (description.hasEditor)
        result.add(effect.registerCreateCallback(hostEntry<&aaxCreateGui>, acf::effectGuiKind));
    // The effect is registered only when every earlier step succeeded. The vendor name and version
    // are set afterwards in any case, and their results are not checked.
    if (result.result() == success)
        result.add(collection.registerEffect(std::string(description.aaxBundleId).c_str(), &effect));

    collection.setVendorName(std::string(description.vendorName).c_str());
    collection.setProductVersion(description.versionMajor);
    return result.result();
}

} // namespace norix
