#pragma once
// MIDI across the VST 3 boundary: host events (note on, note off, legacy MIDI controller) to the
// client's MIDI events and back. Controller number 129 is pitch bend; other event types and
// controller numbers have no MIDI form here and are skipped.
#include "client/midi_queue.h"
#include "formats/vst3/abi/vst3_audio.h"

#include <optional>

namespace norix {

// [audio thread] The client's event for a host event; nothing for events without a MIDI form.
std::optional<MidiEvent> midiFromHostEvent(const vst3::Event& event);
// [audio thread] The host event for a client event; nothing for statuses without a host form.
std::optional<vst3::Event> hostEventFromMidi(const MidiEvent& midi);

} // namespace norix
