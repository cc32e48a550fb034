/*
 * Tests a bounded queue whose push waits while the queue is full and whose pop returns false at
 * once when it is empty. The single-thread cases check the value left by an empty pop and
 * first-in-first-out order as positions wrap round the storage. The threaded cases check that a
 * producer held on a full queue resumes after one pop, and that several producers feeding one
 * polling consumer lose, duplicate and reorder nothing.
 */
#include "core/semaphore_queue.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace norix;

TEST(SemaphoreQueue, PopOnEmptyReturnsFalseWithTheDefaultValue)
{
    SemaphoreQueue<int> queue(4);
    int out = 99;
    EXPECT_FALSE(queue.pop(out));
    // An empty pop overwrites the output with a value-initialized int, so the earlier 99 must not
    // survive.
    EXPECT_EQ(out, 0);
}

TEST(SemaphoreQueue, KeepsOrderAcrossTheWrap)
{
    SemaphoreQueue<int> queue(3);
    int next = 0, expected = 0, out = 0;
    // With capacity 3, each round pushes two and pops two, so the read and write positions both
    // advance by two per round and pass the end of three slots more than once over five rounds.
    for (int round = 0; round < 5; ++round) {
        queue.push(next++);
        queue.push(next++);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(queue.pop(out));
            EXPECT_EQ(out, expected++);
        }
    }
    EXPECT_FALSE(queue.pop(out));
}

TEST(SemaphoreQueue, PushIntoAFullQueueWaitsForAPop)
{
    SemaphoreQueue<int> queue(2048);
    for (int i = 0; i < 2048; ++i)
        queue.push(i);
    std::atomic<bool> pushing{false}, pushed{false};
    std::thread producer([&] {
        pushing = true;
        queue.push(2048);
        pushed = true;
    });
    // Waits until the producer thread is really running, so the next check watches a push that has
    // started rather than one not yet scheduled.
    ASSERT_TRUE(testkit::pollUntil([&] { return pushing.load(); }));
    // The 2048 items pushed above fill the queue, so this push must not finish until something is
    // popped.
    EXPECT_FALSE(testkit::becomesTrueWithin([&] { return pushed.load(); })) << "still waiting for space";
    int out = -1;
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out, 0);
    producer.join();
    EXPECT_TRUE(pushed.load());
    // After the single pop the queue holds 1 to 2047 and then the late 2048, so order holds across
    // the blocked push too.
    for (int i = 1; i <= 2048; ++i) {
        ASSERT_TRUE(queue.pop(out));
        ASSERT_EQ(out, i);
    }
    EXPECT_FALSE(queue.pop(out));
}

// Several producers into a small queue, one consumer that never waits: every message arrives once,
// each producer's in its own order. Run under ThreadSanitizer too.
TEST(SemaphoreQueue, ManyProducersOneConsumer)
{
    struct Message {
        int producer = -1;
        int sequence = -1;
    };
    SemaphoreQueue<Message> queue(8);
    constexpr int producers = 4;
    constexpr int perProducer = 2000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&queue, p] {
            for (int s = 0; s < perProducer; ++s)
                queue.push(Message{p, s});
        });
    int nextSequence[producers] = {};
    int received = 0;
    Message message;
    while (received < producers * perProducer) {
        if (!queue.pop(message)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GE(message.producer, 0);
        // Each producer's sequence must arrive as 0, 1, 2 and so on, while the producers may
        // interleave freely with one another.
        ASSERT_EQ(message.sequence, nextSequence[message.producer]++);
        ++received;
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(queue.pop(message));
}
