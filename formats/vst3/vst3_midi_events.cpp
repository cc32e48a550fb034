/*
 * Converts single events between VST 3 host events and the client's MidiEvent records. Note on,
 * note off and legacy controller events become MIDI channel messages and back. Channels are masked
 * to four bits and data bytes to seven.
 */
#include "formats/vst3/vst3_midi_events.h"

#include <cmath>

namespace norix {

using namespace vst3;

namespace {

// Numbers 0 to 127 are ordinary controllers; 129 carries pitch bend, with value as the first data
// byte and value2 as the second.
constexpr uint8_t pitchBendController = 129;

MidiEvent midi(int32_t offset, int status, int data1, int data2)
{
    return {offset, static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2), 0};
}

// Clamped to 0..1, scaled and rounded: 0.5 gives 64.0, so 64; 1.5 clamps to 1 and gives 127.5, so
// 127; -0.2 and NaN give 0.
uint8_t velocityByte(float velocity)
{
    // NaN and out-of-range velocities never reach the integer conversion.
    const float scaled = std::isnan(velocity) ? 0.0f : std::fmin(std::fmax(velocity, 0.0f), 1.0f) * 127.0f + 0.5f;
    return static_cast<uint8_t>(scaled);
}

} // namespace

std::optional<MidiEvent> midiFromHostEvent(const Event& event)
{
    switch (event.type) {
    case Event::kNoteOnEvent:
        return midi(event.sampleOffset, 0x90 | (event.noteOn.channel & 0x0F), event.noteOn.pitch & 0x7F,
                    velocityByte(event.noteOn.velocity));
    case Event::kNoteOffEvent:
        return midi(event.sampleOffset, 0x80 | (event.noteOff.channel & 0x0F), event.noteOff.pitch & 0x7F, 0);
    case Event::kLegacyMIDICCOutEvent: {
        const LegacyMIDICCOutEvent& cc = event.midiCCOut;
        if (cc.controlNumber < 128)
            return midi(event.sampleOffset, 0xB0 | (cc.channel & 0x0F), cc.controlNumber, cc.value & 0x7F);
        if (cc.controlNumber == pitchBendController)
            return midi(event.sampleOffset, 0xE0 | (cc.channel & 0x0F), cc.value & 0x7F, cc.value2 & 0x7F);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<Event> hostEventFromMidi(const MidiEvent& midi)
{
    Event event{};
    event.sampleOffset = midi.offset;
    const int kind = midi.status & 0xF0;
    const auto channel = static_cast<int16_t>(midi.status & 0x0F);
    // Following MIDI convention, a note on with velocity 0 is treated as a note off. A data2 of
    // 127 becomes velocity 1.0.
    if (kind == 0x90 && midi.data2 != 0) {
        event.type = Event::kNoteOnEvent;
        event.noteOn = {channel, midi.data1, 0.0f, midi.data2 / 127.0f, 0, -1};
    } else if (kind == 0x80 || kind == 0x90) {
        event.type = Event::kNoteOffEvent;
        event.noteOff = {channel, midi.data1, midi.data2 / 127.0f, -1, 0.0f};
    } else if (kind == 0xB0 || kind == 0xE0) {
        event.type = Event::kLegacyMIDICCOutEvent;
        const bool bend = kind == 0xE0;
        event.midiCCOut = {bend ? pitchBendController : midi.data1, static_cast<int8_t>(channel),
                           static_cast<int8_t>(bend ? midi.data1 : midi.data2), static_cast<int8_t>(bend ? midi.data2 : 0)};
    } else {
        // Aftertouch, program change, system messages and other statuses have no host form here.
        return std::nullopt;
    }
    return event;
}

} // namespace norix
