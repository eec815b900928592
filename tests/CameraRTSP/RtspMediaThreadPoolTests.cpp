#include "CameraRTSP/RtspMediaThreadPool.h"

#include <QProcess>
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

// A process that leaves main() while its media threads are busy: a released session's engine is
// still deleted (and logs its end) while the application object is torn down, not during static
// destruction, where the logger it writes to may already be gone.
TEST(RtspMediaThreadPool, TheThreadsFinishTheirWorkWithTheApplicationObject)
{
    QProcess child;
    child.start(QStringLiteral(RTSP_EXIT_CHILD), QStringList());
    ASSERT_TRUE(child.waitForFinished(60'000));
    const std::string output = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_EQ(output, "engine ended with the application: yes\n");
}
