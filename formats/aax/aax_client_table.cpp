// The interface table of AAXClient: entries 0-49 of the effect-parameters interface (versions 1-3)
// and entries 50-51 of IACFAAXClient. Every entry catches what the plug-in raises; none enters the
// floating-point scope.
#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "client/parameter_kinds.h"
#include "formats/aax/aax_client.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

namespace norix {

namespace {

using namespace acf::aax;
using acf::success;

// Recovers the AAXClient behind the interface pointer the host passes as self; every entry below
// that reaches the instance goes through this, the IACFAAXClient entries 50 and 51 included.
AAXClient& owner(void* self)
{
    return ExportedInterface<AAXClient>::of(self);
}

// Hands a NUL-terminated copy of a text to a host string object.
acf::Result setHostString(void* hostString, std::string_view text)
{
    // A null host string answers nullObject before anything is copied or called.
    if (!hostString)
        return nullObject;
    // The copy gives the host a NUL-terminated text, which a string_view such as a parameter's
    // display name need not be; the host string receives it before the copy goes out of scope.
    const std::string copy(text);
    acf::callEntry<void>(hostString, acf::hoststring::setEntry, copy.c_str());
    return success;
}

// Runs body(index) for a readable identifier (-1: the bypass), else answers its error.
template <typename Body>
acf::Result withParameter(void* self, const char* id, Body&& body)
{
    // nullObject is the answer the guard gives when the body raises. When the identifier can't be
    // read, parameterIndexOf's own error is returned and body never runs, so each body below only
    // ever sees -1 (the bypass) or a client parameter index.
    return guardedCall<acf::Result>(nullObject, [&] {
        int32_t index = 0;
        const acf::Result read = owner(self).parameterIndexOf(id, index);
        return read == success ? body(owner(self), index) : read;
    });
}

// Reports success and changes nothing; the table points the notifications entry 5 and entries
// 26-28, 31, 43, 44, 46 and 47 here.
acf::Result answerZero(void*)
{
    return success;
}

// The table points entries 13, 41, 45, 48 and 49 here, so the host is told these operations don't
// exist.
acf::Result answerUnimplemented(void*)
{
    return unimplemented;
}

// Parameter objects are not shared with the host: nothing to hand out.
acf::Result parameterObjectOfId(void*, const char*, void** parameter)
{
    // The out pointer is cleared so the host never reads a leftover value; every identifier, the
    // bypass included, answers invalidParameterId.
    if (parameter)
        *parameter = nullptr;
    return invalidParameterId;
}

// The forwarders follow one pattern: the member call runs inside the guard, so anything raised
// comes back to the host as nullObject.
acf::Result initializeEffect(void* self, void* controller)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).initializeEffect(controller); });
}

acf::Result uninitializeEffect(void* self)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).uninitializeEffect(); });
}

// The count includes the bypass, so a client with 5 parameters reports 6, matching AAX indices 0
// through 5.
acf::Result parameterCountWithBypass(void* self, int32_t* count)
{
    if (!count)
        return nullObject;
    *count = owner(self).parameterCountWithBypass();
    return success;
}

// The bypass identifier is a fixed text, so no instance state is read here.
acf::Result bypassParameterId(void*, void* hostString)
{
    return guardedCall<acf::Result>(nullObject, [&] { return setHostString(hostString, AAXClient::bypassId); });
}

acf::Result automationAllowed(void* self, const char* id, uint8_t* allowed)
{
    // The identifier is always read as a number: the bypass is not a client parameter here.
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (index < 0)
            return invalidParameterId;
        // The pointer is checked only after the identifier, so an unknown identifier with a null
        // pointer still reports invalidParameterId.
        if (!allowed)
            return nullObject;
        *allowed = client.client().parameter(index).isHostAutomatable() ? 1 : 0;
        return success;
    });
}

// Continuous parameters report 2048 steps. A stepped integer reports its inclusive range, e.g.
// minimum 1 and maximum 8 give 8 - 1 + 1 = 8; any other stepped parameter reports 2, like a
// switch.
int32_t stepCountOf(const Parameter& parameter)
{
    if (!parameter.isSteppedValue())
        return 2048;
    if (const IntegerParameter* integer = parameter.asInteger())
        return integer->maximum() - integer->minimum() + 1;
    return 2;
}

acf::Result stepCountOfId(void* self, const char* id, int32_t* steps)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (!steps)
            return nullObject;
        *steps = index < 0 ? 2 : stepCountOf(client.client().parameter(index));
        return success;
    });
}

std::string_view nameOf(AAXClient& client, int32_t index)
{
    // Index -1 maps to the fixed bypass name; every other index is a client parameter's display
    // name.
    return index < 0 ? std::string_view(AAXClient::bypassName) : client.client().parameter(index).displayName();
}

acf::Result displayNameOfId(void* self, const char* id, void* hostString)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        return setHostString(hostString, nameOf(client, index));
    });
}

// The full name where it fits, else the parameter's short name (cut if even that is too long):
// cutting the full name would leave "SC Band " for every band. Short names stay apart down to four
// characters, the shortest a control surface asks for.
std::string_view shortNameOf(AAXClient& client, int32_t index, int32_t maxLength)
{
    // A negative maxLength is treated as 0, so the result is empty instead of a limit wrapped
    // round by the size_t conversion.
    const size_t room = static_cast<size_t>(std::max(maxLength, 0));
    const std::string_view name = nameOf(client, index);
    // Trace: maxLength 4 with the bypass name "Master Bypass" (13 characters) falls through to
    // "Bypass" and returns "Bypa"; with maxLength 20 the full name fits and is returned unchanged.
    if (name.size() <= room)
        return name;
    const std::string_view shortName =
        index < 0 ? std::string_view(AAXClient::bypassShortName) : client.client().parameter(index).shortName();
    return shortName.substr(0, room);
}

acf::Result shortNameOfId(void* self, const char* id, void* hostString, int32_t maxLength)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        return setHostString(hostString, shortNameOf(client, index, maxLength));
    });
}

acf::Result defaultValueOfId(void* self, const char* id, double* value)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (!value)
            return nullObject;
        *value = index < 0 ? 0.0 : client.client().parameter(index).defaultNormalized();
        return success;
    });
}

acf::Result continuityOfId(void* self, const char* id, int32_t* continuous)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (!continuous)
            return nullObject;
        *continuous = index >= 0 && !client.client().parameter(index).isSteppedValue() ? 1 : 0;
        return success;
    });
}

// Every identifier, known or not, answers 0 and success; the identifier is never read.
acf::Result orientationOfId(void*, const char*, int32_t* orientation)
{
    if (orientation)
        *orientation = 0;
    return success;
}

acf::Result indexOfId(void* self, const char* id, int32_t* aaxIndex)
{
    return withParameter(self, id, [&](AAXClient&, int32_t index) {
        if (!aaxIndex)
            return nullObject;
        *aaxIndex = index + 1;
        return success;
    });
}

acf::Result idOfIndex(void* self, int32_t aaxIndex, void* hostString)
{
    return guardedCall<acf::Result>(nullObject, [&] {
        // The inverse of indexOfId: 0 names the bypass, and k in 1..parameterCount names client
        // parameter k - 1, e.g. 3 gives "2"; a negative index or one past the last parameter
        // answers invalidParameterIndex.
        if (aaxIndex == 0)
            return setHostString(hostString, AAXClient::bypassId);
        if (aaxIndex < 0 || aaxIndex - 1 >= owner(self).client().parameterCount())
            return invalidParameterIndex;
        return setHostString(hostString, ParameterIdText(aaxIndex - 1).text);
    });
}

// Writes 0 when given somewhere to write but still answers unimplemented.
acf::Result valueInfoOfId(void*, const char*, int32_t, int32_t* info)
{
    if (info)
        *info = 0;
    return unimplemented;
}

// The text behind a host string: null when there is none.
const char* hostStringText(void* hostString)
{
    return hostString ? acf::callEntry<const char*>(hostString, acf::hoststring::textEntry) : nullptr;
}

acf::Result parseValueText(void* self, const char* id, double* value, void* hostString)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (!value)
            return nullObject;
        const char* text = hostStringText(hostString);
        // The bypass accepts only the exact text "on" as 1.0; any other text, or none, gives 0.0
        // and still succeeds, whereas a client parameter with missing or unparseable text answers
        // invalidValueText.
        if (index < 0) {
            *value = text && std::string_view(text) == "on" ? 1.0 : 0.0;
            return success;
        }
        double parsed = 0.0;
        if (!text || !client.client().parameter(index).parseToNormalized(text, parsed))
            return invalidValueText;
        *value = parsed;
        return success;
    });
}

acf::Result valueTextOf(void* self, const char* id, double value, void* hostString, int32_t)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        // The bypass reads "on" from 0.5 upward, the same threshold applyValueOfId uses, so a
        // value turned into text and parsed back keeps its state.
        if (index < 0)
            return setHostString(hostString, value >= 0.5 ? "on" : "off");
        // Non-finite values are refused before they reach the parameter's formatter.
        if (!std::isfinite(value))
            return invalidValueText;
        // The local buffer lives only for this call; setHostString copies the text before it goes
        // out of scope.
        char text[32];
        client.client().parameter(index).formatNormalized(value, text, sizeof text);
        return setHostString(hostString, text);
    });
}

acf::Result currentValueText(void* self, const char* id, void* hostString, int32_t maxLength)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (index < 0)
            return setHostString(hostString, client.bypassed() ? "on" : "off");
        char text[32];
        // The host's limit is capped at the 32-byte buffer, so a larger maxLength still formats
        // into at most 32 bytes; zero or negative answers an empty text without calling the
        // formatter.
        const size_t size = static_cast<size_t>(std::clamp(maxLength, 0, 32));
        if (size == 0)
            return setHostString(hostString, "");
        client.client().parameter(index).formatCurrentForHost(text, size);
        return setHostString(hostString, text);
    });
}

acf::Result currentValueOfId(void* self, const char* id, double* value)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (!value)
            return nullObject;
        *value = index < 0 ? (client.bypassed() ? 1.0 : 0.0) : client.client().parameter(index).currentNormalized();
        return success;
    });
}

// A value or step that is NaN or infinite changes nothing, the bypass included.
acf::Result applyValueOfId(void* self, const char* id, double value)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (!std::isfinite(value))
            return invalidArgument;
        // The bypass switches at 0.5: 0.49 turns it off, 0.5 on. A client parameter that refuses
        // the value answers invalidArgument.
        if (index < 0)
            client.applyBypass(value >= 0.5);
        else if (!client.client().parameter(index).applyHostNormalizedValue(value))
            return invalidArgument;
        return success;
    });
}

acf::Result applyValueDelta(void* self, const char* id, double delta)
{
    return withParameter(self, id, [&](AAXClient& client, int32_t index) {
        if (!std::isfinite(delta))
            return invalidArgument;
        if (index < 0) {
            // The delta is added to the bypass's current 0 or 1 and the 0.5 threshold applied:
            // from off, +0.5 switches on and +0.3 stays off; from on, -0.6 gives 0.4, i.e. off.
            client.applyBypass((client.bypassed() ? 1.0 : 0.0) + delta >= 0.5);
            return success;
        }
        Parameter& parameter = client.client().parameter(index);
        // Clamping makes a step past either end land on that end: current 0.9 plus 0.25 gives 1.0,
        // not 1.15.
        const double stepped = std::clamp(parameter.currentNormalized() + delta, 0.0, 1.0);
        return parameter.applyHostNormalizedValue(stepped) ? success : invalidArgument;
    });
}

acf::Result fillPrivateField(void* self, int32_t field, void* data, uint32_t size)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).fillPrivateField(field, data, size); });
}

// The whole state travels as a single chunk.
acf::Result stateChunkCount(void*, int32_t* count)
{
    if (!count)
        return nullObject;
    *count = 1;
    return success;
}

// Only index 0 exists and names chunkId; any other index writes 0 and answers invalidChunkIndex.
acf::Result stateChunkIdAt(void*, int32_t index, uint32_t* id)
{
    if (!id)
        return nullObject;
    *id = index == 0 ? AAXClient::chunkId : 0;
    return index == 0 ? success : invalidChunkIndex;
}

acf::Result stateChunkSize(void* self, uint32_t id, int32_t* size)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).stateChunkSize(id, size); });
}

acf::Result copyStateChunk(void* self, uint32_t id, acf::ChunkRecord* record)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).copyStateChunk(id, record); });
}

acf::Result applyStateChunk(void* self, uint32_t id, const acf::ChunkRecord* record)
{
    // Unlike the other forwarders, anything raised while applying a chunk answers invalidChunk, so
    // the host treats it as a bad chunk instead of a null object.
    return guardedCall<acf::Result>(invalidChunk, [&] { return owner(self).applyStateChunk(id, record); });
}

acf::Result stateChunkMatches(void* self, const acf::ChunkRecord* record, uint8_t* matches)
{
    return guardedCall<acf::Result>(nullObject, [&] { return owner(self).stateChunkMatches(record, matches); });
}

// Read without the state lock: the counter is atomic and stateChangeCount masks it to 31 bits, so
// the host never sees a negative count after it wraps.
acf::Result stateChangeCount(void* self, int32_t* count)
{
    if (!count)
        return nullObject;
    *count = owner(self).stateChangeCount();
    return success;
}

// Every query answers success with zero bytes written.
acf::Result customDataQuery(void*, uint32_t, uint32_t, void*, uint32_t* written)
{
    if (written)
        *written = 0;
    return success;
}

// Entry 50: hands the editor object the instance's Client; the pointer comes from a reference, so
// it is never null.
Client* clientOfInstance(void* self)
{
    return &owner(self).client();
}

// Entry 40, called on the host's periodic wake-up; it calls the member directly, with no guard
// around it.
acf::Result timerWakeup(void* self)
{
    return owner(self).wakeUp();
}

// Entry 51: the container is stored as given, not retained, and a null container clears the link.
acf::Result linkViewContainer(void* self, const AAX_VViewContainer* container)
{
    owner(self).linkViewContainer(container);
    return success;
}

} // namespace

// A position in this array is its entry number; entries 29 and 30 reuse the set-value and delta
// handlers of entries 24 and 25.
extern const void* const aaxClientTable[] = {
    acf::tableEntry(hostEntry<&ForwardingEntries<AAXClient>::findInterface>), // 0
    acf::tableEntry(hostEntry<&ForwardingEntries<AAXClient>::retain>),
    acf::tableEntry(hostEntry<&ForwardingEntries<AAXClient>::release>),
    acf::tableEntry(hostEntry<&initializeEffect>),
    acf::tableEntry(hostEntry<&uninitializeEffect>),
    acf::tableEntry(hostEntry<&answerZero>), // 5: notifications
    acf::tableEntry(hostEntry<&parameterCountWithBypass>),
    acf::tableEntry(hostEntry<&bypassParameterId>),
    acf::tableEntry(hostEntry<&automationAllowed>),
    acf::tableEntry(hostEntry<&stepCountOfId>),
    acf::tableEntry(hostEntry<&displayNameOfId>), // 10
    acf::tableEntry(hostEntry<&shortNameOfId>),
    acf::tableEntry(hostEntry<&defaultValueOfId>),
    acf::tableEntry(hostEntry<&answerUnimplemented>), // replacing a default
    acf::tableEntry(hostEntry<&continuityOfId>),
    acf::tableEntry(hostEntry<&orientationOfId>), // 15
    acf::tableEntry(hostEntry<&parameterObjectOfId>),
    acf::tableEntry(hostEntry<&indexOfId>),
    acf::tableEntry(hostEntry<&idOfIndex>),
    acf::tableEntry(hostEntry<&valueInfoOfId>),
    acf::tableEntry(hostEntry<&parseValueText>), // 20
    acf::tableEntry(hostEntry<&valueTextOf>),
    acf::tableEntry(hostEntry<&currentValueText>),
    acf::tableEntry(hostEntry<&currentValueOfId>),
    acf::tableEntry(hostEntry<&applyValueOfId>),
    acf::tableEntry(hostEntry<&applyValueDelta>), // 25
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&applyValueOfId>),
    acf::tableEntry(hostEntry<&applyValueDelta>), // 30
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&fillPrivateField>),
    acf::tableEntry(hostEntry<&stateChunkCount>),
    acf::tableEntry(hostEntry<&stateChunkIdAt>),
    acf::tableEntry(hostEntry<&stateChunkSize>), // 35
    acf::tableEntry(hostEntry<&copyStateChunk>),
    acf::tableEntry(hostEntry<&applyStateChunk>),
    acf::tableEntry(hostEntry<&stateChunkMatches>),
    acf::tableEntry(hostEntry<&stateChangeCount>),
    acf::tableEntry(hostEntry<&timerWakeup>), // 40
    acf::tableEntry(hostEntry<&answerUnimplemented>),
    acf::tableEntry(hostEntry<&customDataQuery>),
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&answerUnimplemented>), // 45
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&answerZero>),
    acf::tableEntry(hostEntry<&answerUnimplemented>),
    acf::tableEntry(hostEntry<&answerUnimplemented>),
    acf::tableEntry(hostEntry<&clientOfInstance>), // 50: IACFAAXClient
    acf::tableEntry(hostEntry<&linkViewContainer>),
};
// Adding or dropping an entry would shift every later one, so the count is pinned at 52.
static_assert(std::size(aaxClientTable) == 52);

} // namespace norix
