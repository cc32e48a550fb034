/*
 * Checks the two-way translation between host events and MIDI messages. midiFromHostEvent turns
 * note-on, note-off and legacy controller-out events into offset, status and two data bytes, and
 * hostEventFromMidi turns channel messages back into host events. The helpers build events and
 * flatten results into vectors, so each expectation compares four numbers.
 */
#include "formats/vst3/vst3_midi_events.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace norix;
using vst3::Event;

Event noteOn(int16_t channel, int16_t pitch, float velocity)
{
    Event e{};
    e.type = Event::kNoteOnEvent;
    // The offset 17 reappears as the first byte of every converted note-on.
    e.sampleOffset = 17;
    e.noteOn = {channel, pitch, 0.0f, velocity, 0, -1};
    return e;
}

Event controller(uint8_t number, int8_t value, int8_t value2 = 0)
{
    Event e{};
    e.type = Event::kLegacyMIDICCOutEvent;
    // Channel 3 is fixed here, so each converted controller carries status low nibble 3, as in
    // 0xB3.
    e.midiCCOut = {number, 3, value, value2};
    return e;
}

std::vector<int> bytes(const std::optional<MidiEvent>& midi)
{
    // An empty vector stands for no message, so a missing result fails the comparison instead of
    // dereferencing nothing.
    if (!midi)
        return {};
    return {midi->offset, midi->status, midi->data1, midi->data2};
}

} // namespace

TEST(VST3MidiEvents, HostEventsBecomeMidi)
{
    // Velocity scales by 127 and rounds: 0.5 gives 63.5, so 64; 1.0 gives 127.
    EXPECT_EQ(bytes(midiFromHostEvent(noteOn(2, 60, 0.5f))), (std::vector<int>{17, 0x92, 60, 64}));
    EXPECT_EQ(bytes(midiFromHostEvent(noteOn(2, 60, 1.0f))), (std::vector<int>{17, 0x92, 60, 127}));
    EXPECT_EQ(bytes(midiFromHostEvent(noteOn(2, 60, std::nanf("")))), (std::vector<int>{17, 0x92, 60, 0}));
    // 18 keeps only its low four bits (18 & 0xF = 2), so the status stays 0x92.
    EXPECT_EQ(bytes(midiFromHostEvent(noteOn(18, 60, 1.0f))), (std::vector<int>{17, 0x92, 60, 127}))
        << "a channel beyond 15 never changes the kind of message";
    Event off{};
    off.type = Event::kNoteOffEvent;
    off.noteOff = {1, 64, 0.3f, -1, 0.0f};
    EXPECT_EQ(bytes(midiFromHostEvent(off)), (std::vector<int>{0, 0x81, 64, 0}));
    EXPECT_EQ(bytes(midiFromHostEvent(controller(7, 100))), (std::vector<int>{0, 0xB3, 7, 100}));
    // Control number 129 becomes a pitch bend, with value and value2 as its two data bytes.
    EXPECT_EQ(bytes(midiFromHostEvent(controller(129, 5, 64))), (std::vector<int>{0, 0xE3, 5, 64}));
    EXPECT_FALSE(midiFromHostEvent(controller(128, 5))) << "aftertouch has no form here";
    Event other{};
    other.type = 3;
    EXPECT_FALSE(midiFromHostEvent(other));
}

TEST(VST3MidiEvents, MidiBecomesHostEvents)
{
    auto on = hostEventFromMidi({5, 0x91, 60, 127, 0});
    ASSERT_TRUE(on);
    EXPECT_EQ(on->type, Event::kNoteOnEvent);
    EXPECT_EQ(on->sampleOffset, 5);
    EXPECT_EQ(on->noteOn.velocity, 1.0f);
    EXPECT_EQ(on->noteOn.noteId, -1);
    EXPECT_EQ(hostEventFromMidi({0, 0x91, 60, 0, 0})->type, Event::kNoteOffEvent) << "note-on with velocity 0";
    auto cc = hostEventFromMidi({0, 0xB2, 7, 99, 0});
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->type, Event::kLegacyMIDICCOutEvent);
    EXPECT_EQ(cc->midiCCOut.controlNumber, 7);
    EXPECT_EQ(cc->midiCCOut.channel, 2);
    EXPECT_EQ(cc->midiCCOut.value, 99);
    auto bend = hostEventFromMidi({0, 0xE0, 1, 2, 0});
    // A pitch bend maps back to control number 129, mirroring the host-to-MIDI direction.
    EXPECT_EQ(bend->midiCCOut.controlNumber, 129);
    EXPECT_EQ(bend->midiCCOut.value2, 2);
    // A status of 0xF8 carries no channel and yields no host event.
    EXPECT_FALSE(hostEventFromMidi({0, 0xF8, 0, 0, 0}));
}
