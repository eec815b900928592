#include "CameraPersistence/ManagedSpaceWriteLock.h"

#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace orlentis;

namespace {

const SpaceID kSpaceA(u"0b9c4f7e-8a55-4c1e-9a0f-3d2b1c0a9e11");
const SpaceID kSpaceB(u"5d7e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b");

// Records where each change notification arrived and what the lock held then; reading the lock
// from the observer also shows that the mutex is free while observers run.
class LockChanges : public QObject {
public:
    LockChanges()
    {
        ManagedSpaceWriteLock::engage(std::nullopt);
        connect(&ManagedSpaceWriteLock::shared(), &ManagedSpaceWriteLock::managedSpaceWriteLockDidChange, this,
                [this] {
                    threads.append(QThread::currentThread());
                    seen.append(ManagedSpaceWriteLock::shared().identifier());
                },
                Qt::DirectConnection);
    }
    ~LockChanges() override { ManagedSpaceWriteLock::engage(std::nullopt); }

    QList<QThread*> threads;
    QList<std::optional<SpaceID>> seen;
};

} // namespace

TEST(ManagedSpaceWriteLockTest, OnlyChangesNotifyAndAtOnceOnTheMainThread)
{
    LockChanges changes;
    struct Step {
        std::optional<SpaceID> engage;
        qsizetype notificationsAfter;
    };
    const Step steps[] = {
        {std::nullopt, 0}, // already released
        {kSpaceA, 1},
        {kSpaceA, 1},      // the same Space again
        {SpaceID(u" 0B9C4F7E-8A55-4C1E-9A0F-3D2B1C0A9E11 "), 1}, // the same identifier text once trimmed and lower-cased
        {kSpaceB, 2},
        {std::nullopt, 3},
    };
    for (const Step& step : steps) {
        ManagedSpaceWriteLock::engage(step.engage);
        EXPECT_EQ(changes.threads.size(), step.notificationsAfter);
        EXPECT_EQ(ManagedSpaceWriteLock::shared().identifier(), step.engage);
    }
    EXPECT_EQ(changes.threads, QList<QThread*>(3, qApp->thread()));
    EXPECT_EQ(changes.seen, (QList<std::optional<SpaceID>>{kSpaceA, kSpaceB, std::nullopt}));
}

TEST(ManagedSpaceWriteLockTest, ChangeFromAnotherThreadNotifiesOnTheMainThreadAfterTheLockIsFree)
{
    LockChanges changes;
    std::thread([] { ManagedSpaceWriteLock::engage(kSpaceA); }).join();
    EXPECT_FALSE(ManagedSpaceWriteLock::allowsSharedWrite(kSpaceA));
    EXPECT_TRUE(ManagedSpaceWriteLock::allowsSharedWrite(kSpaceB));
    EXPECT_TRUE(changes.threads.isEmpty()); // queued to the main thread, not run on the caller's

    ASSERT_TRUE(test::waitUntil([&] { return !changes.threads.isEmpty(); }));
    EXPECT_EQ(changes.threads, QList<QThread*>{qApp->thread()});
    EXPECT_EQ(changes.seen, QList<std::optional<SpaceID>>{kSpaceA});
}
