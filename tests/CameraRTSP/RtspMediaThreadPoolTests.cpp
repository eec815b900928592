#include "CameraRTSP/RtspMediaThreadPool.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace orlentis;

TEST(RtspMediaThreadPool, SixteenSessionsShareAFewRunningThreads)
{
    auto& pool = RtspMediaThreadPool::shared();
    EXPECT_GE(pool.capacity(), 2u);
    EXPECT_LE(pool.capacity(), 8u);
    QSet<QThread*> threads;
    for (int i = 0; i < 16; ++i) {
        QThread* thread = pool.nextThread();
        ASSERT_TRUE(thread->isRunning());
        EXPECT_NE(thread, QThread::currentThread());
        EXPECT_TRUE(thread->objectName().startsWith(QStringLiteral("Orlentis.RtspVideoSession.")));
        threads.insert(thread);
    }
    EXPECT_EQ(static_cast<std::size_t>(threads.size()), pool.capacity());
}
