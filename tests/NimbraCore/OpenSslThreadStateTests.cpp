#include "NimbraCore/OpenSslThreadState.h"

#include "Support/ChildMemory.h"
#include "Support/OpenSslFreeWatch.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace orlentis::test;

// A thread that used OpenSSL and has been waited for must be done with OpenSSL's memory: the
// process may exit, freeing OpenSSL's globals, the moment wait() returns.
TEST(OpenSslThreadState, AThreadFreesItsOpenSslStateBeforeItsWaitersWake)
{
    if (!memoryChildValue()) {
        runMemoryChild(QStringLiteral("OpenSslThreadState.AThreadFreesItsOpenSslStateBeforeItsWaitersWake"),
                       QStringLiteral("openssl"));
        return;
    }
    ASSERT_TRUE(openSslFreeWatch::start()) << "OpenSSL allocated before the case began";
    // A plain QThread shows what the watch sees: its state is freed after wait() returned.
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released as it ends" : "a plain QThread");
        const int freesBefore = openSslFreeWatch::frees();
        const int lateBefore = openSslFreeWatch::lateFrees();
        std::unique_ptr<QThread> thread(
            QThread::create([] { openSslFreeWatch::useOpenSslOnThisThread(std::chrono::milliseconds(300)); }));
        if (released)
            nimbra::releaseOpenSslStateAsItEnds(*thread);
        thread->start();
        ASSERT_TRUE(thread->wait(QDeadlineTimer(10'000)));
        openSslFreeWatch::markEnded();
        ASSERT_TRUE(openSslFreeWatch::waitUntilThreadGone(std::chrono::seconds(10)));
        EXPECT_GT(openSslFreeWatch::frees(), freesBefore) << "the thread had no OpenSSL state to free";
        if (released)
            EXPECT_EQ(openSslFreeWatch::lateFrees(), lateBefore) << "OpenSSL's state was freed after wait() returned";
        else
            EXPECT_GT(openSslFreeWatch::lateFrees(), lateBefore);
    }
}
