/*
 * Decodes the atoms the host sends in and encodes the MIDI the plug-in sends out. mapLv2Urids
 * resolves every type and key once; midiEventFromAtom and applyTimePosition then interpret single
 * event bodies, such as those forEachSequenceEvent yields. Lv2MidiSequenceWriter empties the
 * output sequence and appends fixed-size MIDI events within a capacity. Numeric values are copied
 * out byte-wise, so host data is never read through a misaligned pointer.
 */
#include "formats/lv2/lv2_atoms.h"

#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>

namespace norix {

namespace {

// A numeric atom's value as double; empty for other types or a value shorter than its type.
std::optional<double> numericValue(const LV2_Atom& value, const Lv2Urids& urids)
{
    // An atom's value starts right after its 8-byte header.
    const auto* data = reinterpret_cast<const uint8_t*>(&value + 1);
    // The argument's type sets the width: read(float{}) needs a size of at least 4 and copies 4
    // bytes, so a Float atom stating size 2 gives empty.
    auto read = [&](auto sample) -> std::optional<double> {
        if (value.size < sizeof sample)
            return std::nullopt;
        std::memcpy(&sample, data, sizeof sample);
        return static_cast<double>(sample);
    };
    if (value.type == urids.atomDouble)
        return read(double{});
    if (value.type == urids.atomFloat)
        return read(float{});
    if (value.type == urids.atomInt)
        return read(int32_t{});
    if (value.type == urids.atomLong)
        return read(int64_t{});
    return std::nullopt;
}

// Frame positions are integers: a Long is taken exactly, the other types are truncated toward zero.
std::optional<int64_t> framePosition(const LV2_Atom& value, const Lv2Urids& urids)
{
    // A Long is read directly because the route through double would round frames above 2^53.
    if (value.type == urids.atomLong && value.size >= sizeof(int64_t)) {
        int64_t frame;
        std::memcpy(&frame, &value + 1, sizeof frame);
        return frame;
    }
    const std::optional<double> number = numericValue(value, urids);
    // Out of the int64 range (or NaN) there is no frame to take.
    if (!number || !(std::fabs(*number) < 9.2e18))
        return std::nullopt;
    return static_cast<int64_t>(*number);
}

} // namespace

Lv2Urids mapLv2Urids(const LV2_URID_Map& map)
{
    auto id = [&](const char* uri) { return map.map(map.handle, uri); };
    Lv2Urids urids;
    urids.atomDouble = id(LV2_ATOM__Double);
    urids.atomFloat = id(LV2_ATOM__Float);
    urids.atomInt = id(LV2_ATOM__Int);
    urids.atomLong = id(LV2_ATOM__Long);
    urids.atomBlank = id(LV2_ATOM__Blank);
    urids.atomObject = id(LV2_ATOM__Object);
    urids.atomSequence = id(LV2_ATOM__Sequence);
    urids.midiEvent = id(LV2_MIDI__MidiEvent);
    urids.timePosition = id(LV2_TIME__Position);
    urids.timeFrame = id(LV2_TIME__frame);
    urids.timeBeatsPerMinute = id(LV2_TIME__beatsPerMinute);
    urids.timeSpeed = id(LV2_TIME__speed);
    return urids;
}

std::optional<MidiEvent> midiEventFromAtom(int64_t frames, const LV2_Atom& body, const Lv2Urids& urids)
{
    // Longer messages such as SysEx are rejected, as is an empty body.
    if (body.type != urids.midiEvent || body.size < 1 || body.size > 3)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&body + 1);
    MidiEvent event;
    // Clamped into int32: -5 becomes 0, and 3e9 becomes INT32_MAX.
    event.offset = frames > 0 ? static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX)) : 0;
    event.status = bytes[0];
    // Missing data bytes read as 0, so a 1-byte message gives status, 0, 0.
    event.data1 = body.size >= 2 ? bytes[1] : 0;
    event.data2 = body.size >= 3 ? bytes[2] : 0;
    return event;
}

bool applyTimePosition(const LV2_Atom& body, const Lv2Urids& urids, HostTimeInfo& timeInfo)
{
    // The object body (id and otype) must fit before otype is read; this also keeps the
    // subtraction for end from underflowing.
    if ((body.type != urids.atomObject && body.type != urids.atomBlank) || body.size < sizeof(LV2_Atom_Object_Body))
        return false;
    const auto& object = *reinterpret_cast<const LV2_Atom_Object_Body*>(&body + 1);
    if (object.otype != urids.timePosition)
        return false;

    const LV2_Atom* tempo = nullptr;
    const LV2_Atom* frame = nullptr;
    const LV2_Atom* speed = nullptr;
    const uint64_t end = body.size - sizeof(LV2_Atom_Object_Body);
    const auto* properties = reinterpret_cast<const uint8_t*>(&object + 1);
    // The condition makes sure a whole property header (key, context and value header, 16 bytes)
    // fits before its key and size are read.
    for (uint64_t at = 0; at + sizeof(LV2_Atom_Property_Body) <= end;) {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(properties + at);
        // A value running past the object ends the scan; properties found before it still apply.
        if (at + sizeof(LV2_Atom_Property_Body) + property->value.size > end)
            break;
        // When a key repeats, the last occurrence wins.
        if (property->key == urids.timeBeatsPerMinute)
            tempo = &property->value;
        else if (property->key == urids.timeFrame)
            frame = &property->value;
        else if (property->key == urids.timeSpeed)
            speed = &property->value;
        // Values are padded to 8 bytes: a Float (size 4) property advances by 16 + 8 = 24.
        at += sizeof(LV2_Atom_Property_Body) + lv2_atom_pad_size(property->value.size);
    }

    if (tempo) {
        // A tempo must be a positive number for anything downstream to make sense of it.
        if (auto bpm = numericValue(*tempo, urids); bpm && std::isfinite(*bpm) && *bpm > 0)
            timeInfo.tempo = *bpm;
    }
    if (frame) {
        if (auto position = framePosition(*frame, urids))
            timeInfo.timeInSamples = *position;
    }
    if (speed) {
        if (auto rolling = numericValue(*speed, urids))
            timeInfo.hostIsPlaying = *rolling > 0; // NaN compares false: not playing
    }
    // True for any time:Position object, even one without a usable property.
    return true;
}

Lv2MidiSequenceWriter::Lv2MidiSequenceWriter(LV2_Atom_Sequence& sequence, const Lv2Urids& urids, uint32_t bufferBytes)
    : sequence_(sequence), midiEvent_(urids.midiEvent), capacity_(sequence.atom.size)
{
    // bufferBytes includes the 8-byte atom header: 1024 allows 1016, or the host's stated size if
    // that is smaller.
    if (bufferBytes != 0)
        capacity_ = std::min<uint64_t>(capacity_, bufferBytes > sizeof(LV2_Atom) ? bufferBytes - sizeof(LV2_Atom) : 0);
    // The size covers only the 8-byte sequence body header (unit, pad), so the sequence starts
    // empty.
    sequence_.atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence_.atom.type = urids.atomSequence;
    sequence_.body.unit = 0;
    sequence_.body.pad = 0;
}

bool Lv2MidiSequenceWriter::append(const MidiEvent& event)
{
    // An LV2_Atom_Event header is 16 bytes (time and atom header), so each event takes 24.
    constexpr uint32_t eventBytes = sizeof(LV2_Atom_Event) + 8; // 3 MIDI bytes padded to 8
    // atom.size already counts the body header: with a capacity of 56, the sizes run 8, 32 and 56,
    // and a third event (80) is refused.
    if (uint64_t(sequence_.atom.size) + eventBytes > capacity_)
        return false;
    // Written byte-wise: the host's buffer may be aligned to 4 bytes only.
    uint8_t* at = reinterpret_cast<uint8_t*>(&sequence_.body) + sequence_.atom.size;
    const int64_t frames = event.offset;
    // The stated size is always 3; a 1- or 2-byte message is written with zero data bytes.
    const LV2_Atom body{3, midiEvent_};
    const uint8_t data[8] = {event.status, event.data1, event.data2, 0, 0, 0, 0, 0};
    std::memcpy(at, &frames, sizeof frames);
    std::memcpy(at + offsetof(LV2_Atom_Event, body), &body, sizeof body);
    std::memcpy(at + sizeof(LV2_Atom_Event), data, sizeof data);
    sequence_.atom.size += eventBytes;
    return true;
}

} // namespace norix
