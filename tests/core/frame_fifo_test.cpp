#include "core/frame_fifo.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace norix;

namespace {

struct Frame {
    int id = -1;
};

FrameFifo<Frame>& pushIds(FrameFifo<Frame>& fifo, int first, int last, float rate = 40.0f)
{
    for (int id = first; id <= last; ++id)
        fifo.pushFrame(Frame{id}, rate);
    return fifo;
}

// The id of the single frame a pop shows, or -1 when it shows none.
int popOne(FrameFifo<Frame>& fifo, double dt)
{
    Frame out;
    return fifo.popFramesForDisplay(0, dt, 1, &out) == 1 ? out.id : -1;
}

} // namespace

TEST(FrameFifo, FullFifoOverwritesItsOldestFrames)
{
    FrameFifo<Frame> fifo(1, 16);
    pushIds(fifo, 0, 19);
    Frame out[20];
    ASSERT_EQ(fifo.popFramesForDisplay(0, 0.0, 20, out), 16);
    EXPECT_EQ(out[0].id, 4); // the fifth frame
    EXPECT_EQ(out[15].id, 19);
}

// 40 frames/s and 0.1 s ticks: each pop consumes 4.04 frames, the 0.04 carried. The second tick
// is short enough (0.97 frames) that only the carry makes it consume one.
TEST(FrameFifo, ConsumesAtTheProducerRateAndCarriesTheFraction)
{
    FrameFifo<Frame> fifo(1, 16);
    pushIds(fifo, 0, 11);
    EXPECT_EQ(popOne(fifo, 0.1), 0);
    EXPECT_EQ(popOne(fifo, 0.97 / (40.0 * 1.01)), 4);
    EXPECT_EQ(popOne(fifo, 0.0), 5);
    EXPECT_EQ(popOne(fifo, 0.0), 5); // no time passed: the same frame again
}

TEST(FrameFifo, EmptyFifoShowsNothingButKeepsTheTime)
{
    FrameFifo<Frame> fifo(1, 16);
    EXPECT_EQ(popOne(fifo, 0.05), -1);
    pushIds(fifo, 0, 9);
    EXPECT_EQ(popOne(fifo, 0.05), 0); // 2 x 0.0505 s x 40/s = 4.04
    EXPECT_EQ(popOne(fifo, 0.0), 4);
}

TEST(FrameFifo, KeepsTheRequestedFramesUnconsumed)
{
    FrameFifo<Frame> fifo(1, 16);
    pushIds(fifo, 0, 4, 1e6f); // a rate that would consume everything at once
    Frame out[5];
    ASSERT_EQ(fifo.popFramesForDisplay(2, 1.0, 5, out), 5);
    // Two were kept; asking to keep as many as are copied keeps one less.
    ASSERT_EQ(fifo.popFramesForDisplay(2, 1.0, 5, out), 2);
    EXPECT_EQ(out[0].id, 3);
    ASSERT_EQ(fifo.popFramesForDisplay(0, 0.0, 5, out), 1);
    EXPECT_EQ(out[0].id, 4);
}

TEST(FrameFifo, RatioTwoStoresEverySecondFrame)
{
    FrameFifo<Frame> fifo(2, 16);
    pushIds(fifo, 0, 9);
    Frame out[16];
    ASSERT_EQ(fifo.popFramesForDisplay(0, 0.0, 16, out), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i].id, 2 * i + 1);
}

TEST(FrameFifo, CapacityZeroStoresNothing)
{
    FrameFifo<Frame> fifo(1, 0);
    pushIds(fifo, 0, 3);
    EXPECT_EQ(popOne(fifo, 1.0), -1);
    FrameFifo<Frame> unset;
    unset.pushFrame(Frame{1}, 40.0f);
    EXPECT_EQ(popOne(unset, 1.0), -1);
}

TEST(FrameFifo, NeitherSideAllocates)
{
    FrameFifo<Frame> fifo(1, 16);
    Frame out;
    testkit::AllocationTrap trap;
    pushIds(fifo, 0, 40);
    fifo.popFramesForDisplay(0, 0.1, 1, &out);
    EXPECT_EQ(trap.allocations(), 0u);
}

namespace {

// A frame whose copy into the FIFO can be held in the middle, with the FIFO's lock taken.
std::atomic<bool> producerInsideCopy{false};
std::atomic<bool> releaseProducer{false};

struct GatedFrame {
    int id = -1;
    bool hold = false;
    GatedFrame& operator=(const GatedFrame& other)
    {
        id = other.id;
        hold = false;
        if (other.hold) {
            producerInsideCopy = true;
            while (!releaseProducer)
                std::this_thread::yield();
        }
        return *this;
    }
};

} // namespace

TEST(FrameFifo, PopWhileTheProducerHoldsTheLockReturnsNothingAndKeepsTheTime)
{
    producerInsideCopy = false; // the gate starts closed in every run of this test
    releaseProducer = false;
    FrameFifo<GatedFrame> fifo(1, 16);
    for (int id = 0; id < 10; ++id)
        fifo.pushFrame(GatedFrame{id, false}, 40.0f);
    std::thread producer([&] { fifo.pushFrame(GatedFrame{10, true}, 40.0f); });
    EXPECT_TRUE(testkit::pollUntil([] { return producerInsideCopy.load(); })) << "the push never copied its frame";
    GatedFrame out;
    EXPECT_EQ(fifo.popFramesForDisplay(0, 0.05, 1, &out), 0);
    releaseProducer = true;
    producer.join();
    ASSERT_EQ(fifo.popFramesForDisplay(0, 0.05, 1, &out), 1);
    EXPECT_EQ(out.id, 0);
    ASSERT_EQ(fifo.popFramesForDisplay(0, 0.0, 1, &out), 1);
    EXPECT_EQ(out.id, 4); // both ticks' time was counted
}

// A real producer and consumer: frames arrive whole and in order. Run under ThreadSanitizer too.
TEST(FrameFifo, ProducerAndConsumerThreads)
{
    struct BigFrame {
        int id = -1;
        int copies[63] = {};
    };
    FrameFifo<BigFrame> fifo(1, 16);
    constexpr int frames = 20000;
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        BigFrame frame;
        for (int id = 0; id < frames; ++id) {
            frame.id = id;
            for (int& copy : frame.copies)
                copy = id;
            fifo.pushFrame(frame, 40.0f);
        }
        producing = false;
    });
    int lastId = -1;
    int newestSeen = -1;
    bool torn = false;
    auto consume = [&] {
        BigFrame out[16];
        int n = fifo.popFramesForDisplay(0, 0.5, 16, out);
        for (int i = 0; i < n; ++i) {
            for (int copy : out[i].copies)
                torn |= copy != out[i].id;
            if (i > 0) {
                EXPECT_GT(out[i].id, out[i - 1].id);
            }
        }
        if (n > 0) {
            EXPECT_GE(out[0].id, lastId);
            lastId = out[0].id;
            newestSeen = out[n - 1].id;
        }
        return n;
    };
    while (producing)
        consume();
    producer.join();
    BigFrame last;
    last.id = frames; // offered without contention, so surely stored
    for (int& copy : last.copies)
        copy = frames;
    fifo.pushFrame(last, 40.0f);
    consume(); // copies everything still held
    EXPECT_FALSE(torn);
    EXPECT_EQ(newestSeen, frames);
    EXPECT_EQ(consume(), 0); // consumed by then: 0.5 s at 40 frames/s is more than a full FIFO
}
