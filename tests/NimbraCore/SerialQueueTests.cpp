#include "NimbraCore/SerialQueue.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

using namespace nimbra;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsInOrderAndSyncRunsInlineOnItsOwnQueue)
{
    SerialQueue queue(QStringLiteral("Orlentis.Test"));
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    bool nestedRan = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { nestedRan = true; });
    });
    EXPECT_TRUE(nestedRan);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(queue.syncResult([] { return 7; }), 7);
}

TEST(SerialQueue, DelayedWorkRunsUnlessCancelled)
{
    SerialQueue queue(QStringLiteral("Orlentis.Test"));
    std::atomic<int> ran{0};
    std::atomic<bool> lastRan{false};
    auto cancelled = queue.asyncAfter(20ms, [&] { ran += 100; });
    queue.asyncAfter(10ms, [&] { ran += 1; });
    cancelled.cancel();
    // Due work runs in deadline order: once the latest item has run, the earlier ones had their turn,
    // however late the queue's thread woke up.
    queue.asyncAfter(30ms, [&] { lastRan = true; });
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return lastRan.load(); }));
    EXPECT_EQ(ran.load(), 1);
}

TEST(SerialQueue, DestroyedFromItsOwnThreadFinishesQueuedWorkWithoutTheObject)
{
    // The queue's memory is scribbled over right after it is destroyed from its own thread: a thread that
    // still used the object would lock or pop garbage instead of running the work queued behind.
    alignas(SerialQueue) unsigned char storage[sizeof(SerialQueue)];
    auto* queue = new (storage) SerialQueue(QStringLiteral("Orlentis.Test"));
    std::atomic<bool> laterRan{false};
    // The first task waits until the second is queued: otherwise it could destroy the queue while this
    // thread is still inside the second async().
    std::atomic<bool> bothQueued{false};
    queue->async([&] {
        while (!bothQueued.load())
            std::this_thread::yield();
        queue->~SerialQueue();
        std::memset(storage, 0xA5, sizeof storage);
    });
    queue->async([&] { laterRan = true; });
    bothQueued = true;
    EXPECT_TRUE(orlentis::test::waitUntil([&] { return laterRan.load(); }));
}

TEST(SerialQueue, OwnerReleasedByItsLastTaskDestroysTheQueueOnItsThread)
{
    // Declared before the queue, so it reports only once the queue's destructor has returned.
    struct DoneFlag {
        std::atomic<bool>* flag;
        ~DoneFlag() { *flag = true; }
    };
    struct Owner {
        explicit Owner(std::atomic<bool>* flag) : done{flag} {}
        DoneFlag done;
        SerialQueue queue{QStringLiteral("Orlentis.Test")};
    };
    std::atomic<bool> destroyed{false};
    auto owner = std::make_shared<Owner>(&destroyed);
    Owner* raw = owner.get();
    // The last reference goes when the queue releases the finished work, on the queue's own thread.
    raw->queue.async([keep = std::move(owner)] {});
    EXPECT_TRUE(orlentis::test::waitUntil([&] { return destroyed.load(); }));
}
