#include "OrlentisPlaybackWindows/FreedMemoryRelease.h"

#include "NimbraCore/ProcessWide.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace orlentis {
namespace {

QList<QTimer*> activeApplicationTimers()
{
    QList<QTimer*> active;
    for (QTimer* timer : QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (timer->isActive())
            active << timer;
    }
    return active;
}

// Calls coalesce into one pending release; a pending release ends with the process-wide state, so
// a test case never inherits the one an earlier case asked for.
TEST(FreedMemoryReleaseTests, CallsShareOnePendingReleaseThatEndsWithTheCase)
{
    const qsizetype before = activeApplicationTimers().size();
    releaseFreedMemorySoon();
    releaseFreedMemorySoon();
    const QList<QTimer*> pending = activeApplicationTimers();
    ASSERT_EQ(pending.size(), before + 1);

    nimbra::ProcessWideInstances::forgetAll();
    EXPECT_EQ(activeApplicationTimers().size(), before) << "the forgotten case's release is still pending";
    releaseFreedMemorySoon();
    EXPECT_EQ(activeApplicationTimers().size(), before + 1);
}

} // namespace
} // namespace orlentis
