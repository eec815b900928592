#include "NimbraCore/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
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
    auto cancelled = queue.asyncAfter(20ms, [&] { ran += 100; });
    queue.asyncAfter(10ms, [&] { ran += 1; });
    cancelled.cancel();
    std::this_thread::sleep_for(60ms);
    queue.sync([] {});
    EXPECT_EQ(ran.load(), 1);
}
