#pragma once
// Reading and writing the LV2 atoms the plug-in exchanges with its host: the event input
// sequence (MIDI and time position) and the MIDI output sequence.
//
// Everything the host hands over is outside input: sequences, objects and values are read only
// within the sizes they state, and values of an unexpected type or size are ignored.
#include "client/client.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace norix {

struct Lv2Urids {
    LV2_URID atomDouble = 0;
    LV2_URID atomFloat = 0;
    LV2_URID atomInt = 0;
    LV2_URID atomLong = 0;
    LV2_URID atomBlank = 0;
    LV2_URID atomObject = 0;
    LV2_URID atomSequence = 0;
    LV2_URID midiEvent = 0;
    LV2_URID timePosition = 0;
    LV2_URID timeFrame = 0;
    LV2_URID timeBeatsPerMinute = 0;
    LV2_URID timeSpeed = 0;
};

// Maps the twelve URIs through the host's map, in the order of the fields.
Lv2Urids mapLv2Urids(const LV2_URID_Map& map);

// Calls visit(frames, body) for every event that lies wholly inside the sequence's stated size,
// in order; stops at the first event that doesn't. bufferBytes, when not 0, is the size of the
// whole buffer as the host announced it (bufsz:sequenceSize): nothing past it is read, whatever
// the sequence's header claims.
template <typename Visit>
void forEachSequenceEvent(const LV2_Atom_Sequence& sequence, uint32_t bufferBytes, Visit&& visit)
{
    uint64_t stated = sequence.atom.size;
    if (bufferBytes != 0)
        stated = std::min<uint64_t>(stated, bufferBytes > sizeof(LV2_Atom) ? bufferBytes - sizeof(LV2_Atom) : 0);
    if (stated <= sizeof(LV2_Atom_Sequence_Body))
        return;
    const uint64_t end = stated - sizeof(LV2_Atom_Sequence_Body);
    const auto* events = reinterpret_cast<const uint8_t*>(&sequence.body + 1);
    for (uint64_t at = 0; at + sizeof(LV2_Atom_Event) <= end;) {
        // Hosts may align sequences to 4 bytes only: the 64-bit time is copied out, and the body
        // atom (32-bit fields) is read in place.
        int64_t frames;
        std::memcpy(&frames, events + at, sizeof frames);
        const auto* body = reinterpret_cast<const LV2_Atom*>(events + at + offsetof(LV2_Atom_Event, body));
        if (at + sizeof(LV2_Atom_Event) + body->size > end)
            return;
        visit(frames, *body);
        at += sizeof(LV2_Atom_Event) + lv2_atom_pad_size(body->size);
    }
}

// A MIDI event of 1 to 3 bytes at a frame offset (negative offsets become 0); empty for any
// other atom.
std::optional<MidiEvent> midiEventFromAtom(int64_t frames, const LV2_Atom& body, const Lv2Urids& urids);

// When body is a time:Position object, takes its tempo, frame and speed into timeInfo (each only
// when present with a numeric type and a usable value) and returns true.
bool applyTimePosition(const LV2_Atom& body, const Lv2Urids& urids, HostTimeInfo& timeInfo);

// Writes an output sequence: starts it empty (the host left the buffer's capacity in atom.size),
// then appends 3-byte MIDI events; append returns false for an event that no longer fits.
// bufferBytes, when not 0, bounds the capacity as forEachSequenceEvent's does.
class Lv2MidiSequenceWriter {
public:
    Lv2MidiSequenceWriter(LV2_Atom_Sequence& sequence, const Lv2Urids& urids, uint32_t bufferBytes = 0);
    bool append(const MidiEvent& event);

private:
    LV2_Atom_Sequence& sequence_;
    LV2_URID midiEvent_;
    uint64_t capacity_; // bytes available for the sequence body and its events
};

} // namespace norix
