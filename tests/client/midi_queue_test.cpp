/*
 * Tests MidiEventQueue and a client's outgoing MIDI. The queue hands out events earliest offset
 * first, and in push order when offsets tie, even across a wrap of the arrival counter. Offsets
 * are stored relative to the frame base. Reset clears the events and the base but keeps the
 * storage, and tryPushWithinCapacity never grows it. The client test shows that events queued in
 * each render chunk come out once per host call, with offsets counted from the start of that call,
 * and that events due later carry over.
 */
#include "client/midi_queue.h"
#include "test_client.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace norix;

namespace {

MidiEvent note(int32_t offset, uint8_t key)
{
    return MidiEvent{offset, 0x90, key, 100, 0};
}

// Drains the queue: (offset, key) pairs in the order they come out.
std::vector<std::pair<int32_t, int>> drain(MidiEventQueue& queue)
{
    std::vector<std::pair<int32_t, int>> out;
    while (!queue.empty()) {
        out.emplace_back(queue.earliest().offset, queue.earliest().data1);
        queue.removeEarliest();
    }
    return out;
}

} // namespace

TEST(MidiEventQueue, EarliestFirstAndPushOrderForEqualOffsets)
{
    MidiEventQueue queue;
    queue.push(note(5, 1));
    queue.push(note(3, 2));
    queue.push(note(5, 3));
    queue.push(note(0, 4));
    // Events with offset 5 keep their push order: key 1 before key 3.
    EXPECT_EQ(drain(queue), (std::vector<std::pair<int32_t, int>>{{0, 4}, {3, 2}, {5, 1}, {5, 3}}));
}

TEST(MidiEventQueue, ManyEventsComeOutSorted)
{
    MidiEventQueue queue;
    for (int i = 0; i < 200; ++i)
        queue.push(note((i * 37) % 50, static_cast<uint8_t>(i)));
    auto out = drain(queue);
    ASSERT_EQ(out.size(), 200u);
    for (size_t i = 1; i < out.size(); ++i) {
        ASSERT_LE(out[i - 1].first, out[i].first);
        if (out[i - 1].first == out[i].first) {
            ASSERT_LT(out[i - 1].second, out[i].second) << "push order within a frame";
        }
    }
}

TEST(MidiEventQueue, OffsetsAreAbsoluteFromTheFrameBase)
{
    MidiEventQueue queue;
    // With a frame base of 1000, an event pushed at offset 10 is stored as 1010.
    queue.advanceFrameBase(1000);
    queue.push(note(10, 1));
    EXPECT_EQ(queue.earliest().offset, 1010);
}

TEST(MidiEventQueue, ArrivalOrderSurvivesTheCounterWrap)
{
    MidiEventQueue queue;
    queue.setArrivalCounter(2147483646);
    for (uint8_t key = 1; key <= 4; ++key) // stamps 2147483646, 2147483647, -2147483648, -2147483647
        queue.push(note(7, key));
    EXPECT_EQ(drain(queue), (std::vector<std::pair<int32_t, int>>{{7, 1}, {7, 2}, {7, 3}, {7, 4}}));
}

TEST(MidiEventQueue, ResetKeepsTheStorage)
{
    MidiEventQueue queue;
    for (int i = 0; i < 20; ++i)
        queue.push(note(i, 1));
    queue.advanceFrameBase(64);
    // Reset clears the events and sets the frame base back to 0, but 20 pushes afterwards still
    // need no allocation.
    queue.reset();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.frameBase(), 0);
    testkit::AllocationTrap trap;
    for (int i = 0; i < 20; ++i)
        queue.push(note(i, 1));
    EXPECT_EQ(queue.size(), 20u);
}

TEST(MidiEventQueue, TryPushNeverGrows)
{
    MidiEventQueue queue;
    // reserve may give more than 3, so the test counts against the capacity actually reported.
    queue.reserve(3);
    size_t capacity = queue.capacity();
    size_t accepted = 0;
    for (int i = 0; i < 100; ++i)
        accepted += queue.tryPushWithinCapacity(note(i, 1)) ? 1 : 0;
    // Every push beyond capacity is refused rather than growing the queue.
    EXPECT_EQ(accepted, capacity);
    EXPECT_GE(capacity, 3u);
}

// A plug-in that sends MIDI: events come out once per host call with offsets of that call.
TEST(ClientMidi, OutgoingEventsGetOffsetsOfTheHostCall)
{
    testclient::TestClientSetup setup;
    setup.sendsMidi = true;
    auto client = makeClient<testclient::TestClient>(setup);
    client->resetFromHost(48000.0, 2048, 2, 2);
    client->onRender = [](testclient::TestClient& self, int32_t frames) {
        self.queueOutgoingMidi(note(frames - 1, static_cast<uint8_t>(frames % 128))); // last frame of each chunk
        self.queueOutgoingMidi(note(frames + 100, 99));                               // due in a later chunk
    };
    std::vector<float> buffer(1300);
    const float* inputs[] = {buffer.data(), buffer.data()};
    float* outputs[] = {buffer.data(), buffer.data()};

    // Starts collecting the events that this host call will report.
    client->beginOutgoingMidiBlock();
    client->processFromHost(inputs, outputs, 1300, {}, false);
    std::vector<int32_t> offsets;
    for (const MidiEvent& event : client->blockOutgoingMidi())
        offsets.push_back(event.offset);
    // Chunk 1: 511. Chunk 2: 612 (from chunk 1), 1023. Chunk 3: 1124 (from chunk 2), 1299.
    EXPECT_EQ(offsets, (std::vector<int32_t>{511, 612, 1023, 1124, 1299}));

    const MidiEvent fromUi[] = {note(0, 42)};
    // An event queued from another thread comes out first in the next call, at offset 0.
    client->queueOutgoingMidiFromOtherThread(fromUi);
    client->onRender = nullptr;
    client->beginOutgoingMidiBlock();
    client->processFromHost(inputs, outputs, 512, {}, false);
    offsets.clear();
    for (const MidiEvent& event : client->blockOutgoingMidi())
        offsets.push_back(event.offset);
    // The event from the UI thread, then the one left over from the last call (absolute 1400).
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 100}));
}
