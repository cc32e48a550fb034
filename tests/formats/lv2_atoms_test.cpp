/*
 * Checks the LV2 atom helpers against atoms built by hand. midiEventFromAtom turns a MIDI atom and
 * its frame time into a MidiEvent, or into nothing. forEachSequenceEvent walks a sequence's events
 * in order, and Lv2MidiSequenceWriter fills an output sequence whose room the host announced. The
 * Atoms fixture maps URIDs once per test through the test host's map, and each atom is typed with
 * those numbers.
 */
#include "formats/lv2/lv2_atoms.h"
#include "tests/formats/lv2_test_host.h"

#include <lv2/midi/midi.h>

#include <gtest/gtest.h>

using namespace norix;

namespace {

struct Atoms : ::testing::Test {
    lv2test::UridMap map;
    Lv2Urids urids = mapLv2Urids(*map.feature());
};

} // namespace

TEST_F(Atoms, MidiEventsOfOneToThreeBytesAtNonNegativeOffsets)
{
    struct Case {
        int64_t frames;
        std::vector<uint8_t> bytes;
        bool taken;
        MidiEvent expected;
    };
    // A negative time clamps to offset 0, missing data bytes read as 0, and a four-byte or empty
    // message yields no event.
    const Case cases[] = {
        {-5, {0x90, 60, 100}, true, {0, 0x90, 60, 100, 0}},
        {12, {0xC0, 5}, true, {12, 0xC0, 5, 0, 0}},
        {3, {0xF8}, true, {3, 0xF8, 0, 0, 0}},
        {3, {0xF0, 1, 2, 0xF7}, false, {}},
        {3, {}, false, {}},
    };
    for (const Case& c : cases) {
        // Four zeroed words give the 8-byte atom header plus 8 body bytes, so any data byte a
        // message lacks reads as 0.
        std::vector<uint32_t> words(4, 0);
        auto* atom = reinterpret_cast<LV2_Atom*>(words.data());
        atom->size = static_cast<uint32_t>(c.bytes.size());
        atom->type = urids.midiEvent;
        if (!c.bytes.empty())
            std::memcpy(words.data() + 2, c.bytes.data(), c.bytes.size());
        const std::optional<MidiEvent> event = midiEventFromAtom(c.frames, *atom, urids);
        ASSERT_EQ(event.has_value(), c.taken) << c.bytes.size();
        if (event) {
            EXPECT_EQ(event->offset, c.expected.offset);
            EXPECT_EQ(event->status, c.expected.status);
            EXPECT_EQ(event->data1, c.expected.data1);
            EXPECT_EQ(event->data2, c.expected.data2);
        }
    }
}

TEST_F(Atoms, SequencesAlignedToFourBytesOnlyAreReadAndWritten)
{
    // Some hosts hand over sequences at addresses that are multiples of 4, not 8.
    std::vector<uint64_t> storage(64);
    // uint64_t storage starts on a multiple of 8, so adding 4 gives an address that is a multiple
    // of 4 but not of 8.
    auto* base = reinterpret_cast<uint8_t*>(storage.data()) + 4;
    lv2test::SequenceBuilder built(urids.atomSequence);
    const uint8_t note[3] = {0x90, 64, 90};
    built.addEvent(7, urids.midiEvent, note, 3);
    // Only the first two bytes of note go into this event.
    built.addEvent(9, urids.midiEvent, note, 2);
    std::memcpy(base, built.sequence(), sizeof(LV2_Atom) + built.sequence()->atom.size);
    std::vector<int64_t> times;
    forEachSequenceEvent(*reinterpret_cast<const LV2_Atom_Sequence*>(base), 0, [&](int64_t frames, const LV2_Atom& body) {
        times.push_back(frames);
        EXPECT_EQ(body.type, urids.midiEvent);
    });
    EXPECT_EQ(times, (std::vector<int64_t>{7, 9}));

    // Output: the host announces room for the sequence body and two 24-byte events.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(base);
    // Each 3-byte MIDI event takes 24 bytes: 8 for the frame time, 8 for its atom header and its
    // 3-byte body padded to 8, so exactly two fit.
    out->atom.size = sizeof(LV2_Atom_Sequence_Body) + 2 * 24;
    Lv2MidiSequenceWriter writer(*out, urids);
    EXPECT_TRUE(writer.append({5, 0x80, 64, 0, 0}));
    EXPECT_TRUE(writer.append({6, 0x90, 65, 1, 0}));
    // Both 24-byte slots are taken, and the size checked next shows the refused event added
    // nothing.
    EXPECT_FALSE(writer.append({7, 0x90, 66, 1, 0}));
    EXPECT_EQ(out->atom.type, urids.atomSequence);
    EXPECT_EQ(out->atom.size, sizeof(LV2_Atom_Sequence_Body) + 2 * 24);
    std::vector<int64_t> written;
    forEachSequenceEvent(*out, 0, [&](int64_t frames, const LV2_Atom& body) {
        written.push_back(frames);
        EXPECT_EQ(body.size, 3u);
        EXPECT_EQ(midiEventFromAtom(frames, body, urids)->data1, frames == 5 ? 64 : 65);
    });
    EXPECT_EQ(written, (std::vector<int64_t>{5, 6}));
}
