#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceStore.h"

#include "StoreTestSupport.h"

#include <QCoro/QCoroTask>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <latch>

using namespace orlentis;

namespace {

const OfflineDefaultsKey<std::int64_t> kCounter(QStringLiteral("counter.v1"), -1);
const SpaceID kSpace(u"0b9c4f7e-8a55-4c1e-9a0f-3d2b1c0a9e11");

class OfflineDefaultsStoreAsyncTest : public ::testing::Test {
protected:
    void TearDown() override { ManagedSpaceWriteLock::engage(std::nullopt); }

    std::shared_ptr<DefaultsDatabase> db = test::freshDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
};


} // namespace

TEST_F(OfflineDefaultsStoreAsyncTest, AsynchronousCallsKeepCallOrderWithSynchronousOnes)
{
    auto firstSet = store->set(std::int64_t(1), kCounter);
    // Queued behind the asynchronous write although nothing has awaited it yet.
    EXPECT_EQ(store->valueSynchronously(kCounter), 1);

    ASSERT_TRUE(store->setSynchronously(std::int64_t(2), kCounter));
    auto readTwo = store->value(kCounter);
    auto thirdSet = store->set(std::int64_t(3), kCounter);
    auto readThree = store->value(kCounter);

    EXPECT_TRUE(QCoro::waitFor(firstSet));
    EXPECT_EQ(QCoro::waitFor(readTwo), 2);
    EXPECT_TRUE(QCoro::waitFor(thirdSet));
    EXPECT_EQ(QCoro::waitFor(readThree), 3);
    EXPECT_EQ(db->dataValue(kCounter.name), QByteArray("3"));
}

TEST_F(OfflineDefaultsStoreAsyncTest, ResultsArriveOnTheAwaitingThread)
{
    QThread worker;
    worker.start();
    QThread* resumedOn = nullptr;
    std::int64_t read = 0;
    bool done = false;
    QObject context;
    context.moveToThread(&worker);
    QMetaObject::invokeMethod(&context, [&] {
        [](auto& store, auto& resumedOn, auto& read, auto& done) -> QCoro::Task<> {
            (void)co_await store->set(std::int64_t(7), kCounter);
            read = co_await store->value(kCounter);
            resumedOn = QThread::currentThread();
            done = true;
        }(store, resumedOn, read, done);
    });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    worker.quit();
    worker.wait();
    EXPECT_EQ(resumedOn, &worker);
    EXPECT_EQ(read, 7);
}

TEST_F(OfflineDefaultsStoreAsyncTest, AsynchronousFormsReadAndFailLikeSynchronousOnes)
{
    const OfflineDefaultsKey<QList<std::int64_t>> list(QStringLiteral("list.v1"), {42});
    ASSERT_TRUE(store->setRawData(QByteArray("[1,\"two\",3]"), list.name));
    EXPECT_EQ(QCoro::waitFor(store->arrayValue(list)), (QList<std::int64_t>{1, 3}));
    EXPECT_EQ(store->quarantineKeys(list).size(), 1);

    const OfflineDefaultsKey<double> ratio(QStringLiteral("ratio.v1"), 0.5);
    ASSERT_TRUE(store->setSynchronously(0.25, ratio));
    const auto refused = QCoro::waitFor(store->set(std::nan(""), ratio));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, StoreError::Kind::encodingFailed);
    EXPECT_EQ(QCoro::waitFor(store->value(ratio)), 0.25);
}

TEST_F(OfflineDefaultsStoreAsyncTest, SpaceWriteTestsTheLockWhenItsTurnComes)
{
    const SpaceStore space{store, kSpace};
    const SpaceStore other{store, SpaceID(u"5d7e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b")};
    ASSERT_TRUE(space.setSynchronously(std::int64_t(1), kCounter, SpaceTier::shared));

    test::QueueGate gate(*store);
    auto shared = space.set(std::int64_t(2), kCounter, SpaceTier::shared);
    auto local = space.set(std::int64_t(3), kCounter, SpaceTier::local);
    auto otherShared = other.set(std::int64_t(4), kCounter, SpaceTier::shared);
    ManagedSpaceWriteLock::engage(kSpace); // after the calls, before their turn
    gate.release();
    gate.finish();

    const auto refused = QCoro::waitFor(shared);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, StoreError::Kind::managedSpaceReadOnly);
    EXPECT_TRUE(QCoro::waitFor(local));
    EXPECT_TRUE(QCoro::waitFor(otherShared));
    EXPECT_EQ(QCoro::waitFor(space.value(kCounter, SpaceTier::shared)), 1);
    EXPECT_EQ(QCoro::waitFor(space.value(kCounter, SpaceTier::local)), 3);
    EXPECT_EQ(QCoro::waitFor(other.value(kCounter, SpaceTier::shared)), 4);

    ManagedSpaceWriteLock::engage(std::nullopt);
    EXPECT_TRUE(QCoro::waitFor(space.set(std::int64_t(5), kCounter, SpaceTier::shared)));
    EXPECT_EQ(space.valueSynchronously(kCounter, SpaceTier::shared), 5);
}
