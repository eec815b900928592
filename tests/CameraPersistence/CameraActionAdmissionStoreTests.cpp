#include "CameraPersistence/CameraActionAdmissionStore.h"

#include "CatalogTestSupport.h"

using namespace orlentis;
using test::at;
using Decision = CameraActionAdmissionStore::Decision;

namespace {

const QUuid kAssignment = QUuid::fromString(u"00000000-0000-0000-0000-000000000001");
const QString kScope = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

class CameraActionAdmissionStoreTest : public test::CatalogFixture {
protected:
    // The wall clock and the monotonic clock move together unless a test says otherwise.
    std::expected<Decision, CameraActionAdmissionStore::AdmissionError>
    admit(std::optional<QString> delivery, std::int64_t timeout, const QString& device = QStringLiteral("device-A"),
          const QUuid& assignment = kAssignment, const QString& scope = kScope)
    {
        return admissions->admit(scope, assignment, device, delivery, timeout, wall, monotonic);
    }
    void advance(double seconds)
    {
        wall = wall.addingSeconds(seconds);
        monotonic += std::chrono::duration_cast<nimbra::MonotonicClock::Duration>(std::chrono::duration<double>(seconds));
    }
    std::unique_ptr<CameraActionAdmissionStore> restart() { return std::make_unique<CameraActionAdmissionStore>(store); }

    nimbra::Date wall = at(800'000'000);
    nimbra::MonotonicClock::TimePoint monotonic{std::chrono::seconds(50)};
    std::unique_ptr<CameraActionAdmissionStore> admissions = restart();
};

TEST_F(CameraActionAdmissionStoreTest, EntryKeyMatchesTheStoredForm)
{
    // The same identity Python's hashlib gives for the length-prefixed parts.
    EXPECT_EQ(CameraActionAdmissionStore::entryKey(QStringLiteral("local"), kAssignment, QStringLiteral("device-A")),
              QStringLiteral("v1:6709923fa8a00493400540d06ec5c3a5ae8a30e2d7dba79975a2f4a70aa89cc0"));
}

TEST_F(CameraActionAdmissionStoreTest, TimeoutBounds)
{
    EXPECT_EQ(admit(std::nullopt, 31'536'000), Decision::accepted);
    for (const std::int64_t bad : {std::int64_t(31'536'001), std::int64_t(-1)}) {
        const auto refused = admit(QStringLiteral("d"), bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), QStringLiteral("The repeat timeout must be between zero and 365 days."));
    }
}

TEST_F(CameraActionAdmissionStoreTest, RepeatTimeoutRunsOnTheMonotonicClock)
{
    EXPECT_EQ(admit(std::nullopt, 60), Decision::accepted);
    advance(59.9);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::timeout);
    advance(0.1);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::accepted);
    // Timeout 0 never holds back, but a delivery seen within 24 hours is still a duplicate.
    EXPECT_EQ(admit(QStringLiteral("d1"), 0), Decision::accepted);
    EXPECT_EQ(admit(QStringLiteral("d1"), 0), Decision::duplicate);
    // A duplicate or timeout does not move the start of the timeout.
    advance(30);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::timeout);
    advance(30);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::accepted);
}

TEST_F(CameraActionAdmissionStoreTest, DuplicateWindowAndIndependentKeys)
{
    EXPECT_EQ(admit(QStringLiteral("d1"), 0), Decision::accepted);
    advance(86'399);
    EXPECT_EQ(admit(QStringLiteral("d1"), 0), Decision::duplicate);
    EXPECT_EQ(admit(QStringLiteral("d1"), 0, QStringLiteral("device-B")), Decision::accepted);
    EXPECT_EQ(admit(QStringLiteral("d1"), 0, QStringLiteral("device-A"), QUuid::createUuid()), Decision::accepted);
    EXPECT_EQ(admit(QStringLiteral("d1"), 0, QStringLiteral("device-A"), kAssignment, QStringLiteral("other")), Decision::accepted);
    advance(1);
    EXPECT_EQ(admit(QStringLiteral("d2"), 0), Decision::accepted);
    const auto& deliveries = admissions->entries().at(CameraActionAdmissionStore::entryKey(kScope, kAssignment, "device-A")).deliveries;
    EXPECT_FALSE(deliveries.contains(QStringLiteral("d1"))) << "86,400 s old: dropped at the acceptance";
    EXPECT_EQ(admit(QStringLiteral("d1"), 0), Decision::accepted);
}

TEST_F(CameraActionAdmissionStoreTest, KeepsTheNewest128DeliveriesAndPrunesOldEntries)
{
    for (int i = 0; i < 129; ++i) {
        ASSERT_EQ(admit(QStringLiteral("d%1").arg(i), 0), Decision::accepted);
        advance(1);
    }
    const QString key = CameraActionAdmissionStore::entryKey(kScope, kAssignment, "device-A");
    const auto& deliveries = admissions->entries().at(key).deliveries;
    EXPECT_EQ(deliveries.size(), 128u);
    EXPECT_FALSE(deliveries.contains(QStringLiteral("d0")));
    EXPECT_TRUE(deliveries.contains(QStringLiteral("d128")));

    // 366 days and one second later another entry's acceptance drops it; exactly 366 days keeps it.
    ASSERT_EQ(admit(std::nullopt, 0, QStringLiteral("device-B")), Decision::accepted);
    advance(31'622'400 - 1);
    ASSERT_EQ(admit(std::nullopt, 0, QStringLiteral("device-C")), Decision::accepted);
    EXPECT_TRUE(admissions->entries().contains(CameraActionAdmissionStore::entryKey(kScope, kAssignment, "device-B")));
    advance(1);
    ASSERT_EQ(admit(std::nullopt, 0, QStringLiteral("device-C")), Decision::accepted);
    EXPECT_TRUE(admissions->entries().contains(CameraActionAdmissionStore::entryKey(kScope, kAssignment, "device-B")));
    advance(1);
    ASSERT_EQ(admit(std::nullopt, 0, QStringLiteral("device-C")), Decision::accepted);
    EXPECT_FALSE(admissions->entries().contains(CameraActionAdmissionStore::entryKey(kScope, kAssignment, "device-B")));
    EXPECT_EQ(restart()->entries(), admissions->entries());
}

TEST_F(CameraActionAdmissionStoreTest, RestartMeasuresFromTheWallClockOnceThenMonotonically)
{
    ASSERT_EQ(admit(QStringLiteral("d1"), 60), Decision::accepted);
    advance(30);
    admissions = restart();
    monotonic = nimbra::MonotonicClock::TimePoint(std::chrono::seconds(7)); // a new process
    EXPECT_EQ(admit(QStringLiteral("d1"), 60), Decision::duplicate) << "deliveries survive the restart";
    EXPECT_EQ(admit(std::nullopt, 60), Decision::timeout);
    // The wall clock jumps a day ahead; the remaining 30 s still count on the monotonic clock.
    wall = wall.addingSeconds(86'400);
    monotonic += std::chrono::seconds(29);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::timeout);
    monotonic += std::chrono::seconds(1);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::accepted);
}

TEST_F(CameraActionAdmissionStoreTest, WallClockSetBackCountsAsNoTimePassed)
{
    ASSERT_EQ(admit(std::nullopt, 60), Decision::accepted);
    admissions = restart();
    wall = wall.addingSeconds(-3600);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::timeout);
    advance(59);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::timeout);
    advance(1);
    EXPECT_EQ(admit(std::nullopt, 60), Decision::accepted);
}

TEST_F(CameraActionAdmissionStoreTest, CarryOverCopiesTheLatestEntryOfTheOlderScopes)
{
    const QUuid second = QUuid::createUuid(), third = QUuid::createUuid(), kept = QUuid::createUuid();
    const QString device = QStringLiteral("device-A");
    // kAssignment: the account's entry is later. second: equal times, "local" wins.
    ASSERT_EQ(admit(QStringLiteral("local-1"), 0, device, kAssignment, QStringLiteral("local")), Decision::accepted);
    ASSERT_EQ(admit(QStringLiteral("local-2"), 0, device, second, QStringLiteral("local")), Decision::accepted);
    ASSERT_EQ(admit(QStringLiteral("acct-2"), 0, device, second, QStringLiteral("acct-42")), Decision::accepted);
    ASSERT_EQ(admit(QStringLiteral("target"), 0, device, kept, kScope), Decision::accepted);
    ASSERT_EQ(admit(QStringLiteral("local-kept"), 0, device, kept, QStringLiteral("local")), Decision::accepted);
    advance(5);
    ASSERT_EQ(admit(QStringLiteral("acct-1"), 0, device, kAssignment, QStringLiteral("acct-42")), Decision::accepted);

    const QStringList scopes{QStringLiteral("local"), QStringLiteral("acct-42")};
    EXPECT_EQ(CameraActionAdmissionStore::carryOver(scopes, kScope, {kAssignment, second, third, kept}, device, *store), 2);
    const auto carried = restart()->entries();
    EXPECT_TRUE(carried.at(CameraActionAdmissionStore::entryKey(kScope, kAssignment, device)).deliveries.contains("acct-1"));
    EXPECT_TRUE(carried.at(CameraActionAdmissionStore::entryKey(kScope, second, device)).deliveries.contains("local-2"));
    EXPECT_TRUE(carried.at(CameraActionAdmissionStore::entryKey(kScope, kept, device)).deliveries.contains("target"));
    EXPECT_FALSE(carried.contains(CameraActionAdmissionStore::entryKey(kScope, third, device)));
    EXPECT_TRUE(carried.contains(CameraActionAdmissionStore::entryKey(QStringLiteral("local"), second, device)));

    // Nothing to carry: nothing rewritten.
    const QByteArray stored = *db->dataValue(QStringLiteral("Orlentis.automation.admissions.v1"));
    EXPECT_EQ(CameraActionAdmissionStore::carryOver(scopes, kScope, {kAssignment, third}, device, *store), 0);
    EXPECT_EQ(db->dataValue(QStringLiteral("Orlentis.automation.admissions.v1")), stored);
}

} // namespace
