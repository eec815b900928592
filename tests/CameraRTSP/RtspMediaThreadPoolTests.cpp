#include "CameraRTSP/RtspMediaThreadPool.h"

#include "NimbraCore/QueuedCall.h"
#include "Support/ChildMemory.h"
#include "Support/OpenSslFreeWatch.h"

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

// An RTSPS session's media thread has freed its OpenSSL state once the pool says it ended: the
// process exits right after, freeing OpenSSL's globals, and a thread still freeing its own then
// corrupted the heap at exit.
TEST(RtspMediaThreadPool, AnEndedThreadIsDoneWithOpenSsl)
{
    if (!test::memoryChildValue()) {
        test::runMemoryChild(QStringLiteral("RtspMediaThreadPool.AnEndedThreadIsDoneWithOpenSsl"), QStringLiteral("openssl"));
        return;
    }
    ASSERT_TRUE(test::openSslFreeWatch::start()) << "OpenSSL allocated before the case began";
    QObject* context = new QObject;
    context->moveToThread(RtspMediaThreadPool::shared().nextThread());
    nimbra::queueCall(context, [context] {
        test::openSslFreeWatch::useOpenSslOnThisThread(std::chrono::milliseconds(300));
        context->deleteLater();
    });
    RtspMediaThreadPool::finishForExit();
    test::openSslFreeWatch::markEnded();
    ASSERT_TRUE(test::openSslFreeWatch::waitUntilThreadGone(std::chrono::seconds(10)));
    EXPECT_GT(test::openSslFreeWatch::frees(), 0) << "the thread had no OpenSSL state to free";
    EXPECT_EQ(test::openSslFreeWatch::lateFrees(), 0) << "the thread freed OpenSSL's state after the pool ended it";
}
