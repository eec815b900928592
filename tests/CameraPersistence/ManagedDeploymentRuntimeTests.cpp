#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedDeploymentRuntime.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"

#include "ManagedTestSupport.h"
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const SpaceID kSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302"));
const auto kT1 = nimbra::Date::fromSecondsSinceReferenceDate(1000);
const auto kT2 = nimbra::Date::fromSecondsSinceReferenceDate(2000);
const auto kT3 = nimbra::Date::fromSecondsSinceReferenceDate(3000);

std::shared_ptr<OfflineDefaultsStore> freshStore() { return std::make_shared<OfflineDefaultsStore>(freshDatabase()); }

QJsonObject system(const QString& id, const QString& host, int port)
{
    return {{"id", id},   {"name", "S"},       {"host", host},      {"port", port},
            {"username", "u"}, {"password", "p"}, {"createdAt", 0}, {"updatedAt", 0}};
}

QJsonObject organization(const QString& id, const QString& key, const QString& name = "R")
{
    return {{"id", id}, {"name", name}, {"apiKey", key}, {"region", "us"}, {"createdAt", 0}, {"updatedAt", 0}};
}

TEST(ManagedDeploymentRuntime, IngestKeepsRestrictionsAndTheLastAcceptedSettings)
{
    auto store = freshStore();
    {
        ManagedDeploymentRuntime runtime(store, kSpace);
        EXPECT_EQ(runtime.record(), ManagedDeploymentRecord{});
        EXPECT_EQ(runtime.ingest(std::nullopt).kind, ManagedSettingsRead::Kind::absent);
        EXPECT_FALSE(store->hasValue(ManagedDeploymentRecord::key()));
        EXPECT_EQ(runtime.ingest(QJsonObject{{"Role", "admin"}, {"Room", "Lobby"}, {"SerialNumber", "C02X"}}).kind,
                  ManagedSettingsRead::Kind::accepted);
        EXPECT_EQ(runtime.ingest(QJsonObject{{"Room", QJsonValue::Null}}).kind, ManagedSettingsRead::Kind::invalid);
        EXPECT_EQ(runtime.record().role, ManagedDeviceRole::admin);
        EXPECT_EQ(runtime.record().lastResult, QStringLiteral("invalid-managed-configuration"));
        EXPECT_EQ(runtime.settings()->room, QStringLiteral("Lobby"));
    }
    // After a relaunch the record's settings are enforced before the dictionary is read again.
    ManagedDeploymentRuntime relaunched(store, kSpace);
    ASSERT_TRUE(relaunched.settings());
    EXPECT_EQ(relaunched.settings()->room, QStringLiteral("Lobby"));
    EXPECT_EQ(relaunched.settings()->serialNumber, QStringLiteral("C02X"));
    EXPECT_FALSE(relaunched.settings()->enrollmentToken);
    EXPECT_EQ(relaunched.record().spaceID, kSpace.rawValue);
}

TEST(ManagedDeploymentRuntime, ApplyCommitsResolvesTheRoomAndTakesTheShortcut)
{
    auto store = freshStore();
    ManagedDeploymentRuntime runtime(store, kSpace);
    runtime.ingest(QJsonObject{{"Room", " lobby"}});
    const QByteArray document = standardDocument();

    const auto first = runtime.apply(document, "org", "url", kT1);
    ASSERT_EQ(first.kind, ManagedApplyEffect::Kind::committed);
    EXPECT_EQ(runtime.resolvedGroupID(), QUuid::fromString(kGroupA));
    EXPECT_EQ(runtime.record().lastResult, QStringLiteral("applied"));
    EXPECT_EQ(runtime.record().appliedFingerprint, first.origin->semanticFingerprint);
    EXPECT_EQ(runtime.feedback().value("LastConfigurationResult"), QStringLiteral("applied"));

    EXPECT_EQ(runtime.apply(document, "org", "url", kT2), ManagedApplyEffect::unchanged());
    EXPECT_EQ(runtime.record().lastSuccess, kT1);
    EXPECT_EQ(runtime.record().lastAttempt, kT2);
    EXPECT_EQ(runtime.record().lastResult, QStringLiteral("unchanged"));

    // A document that does not validate keeps the configuration in force and its room.
    const auto refused = runtime.apply("{}", "org", "url", kT3);
    EXPECT_EQ(refused, ManagedApplyEffect::failed("invalid-snapshot"));
    EXPECT_EQ(runtime.origin()->wireSHA256, first.origin->wireSHA256);
    EXPECT_EQ(runtime.resolvedGroupID(), QUuid::fromString(kGroupA));

    // A room that names no group removes the target and says so.
    runtime.ingest(QJsonObject{{"Room", "Yard"}});
    EXPECT_EQ(runtime.resolveCachedRoom(), ManagedRoomMatch::notFound());
    EXPECT_FALSE(runtime.resolvedGroupID());
    EXPECT_EQ(runtime.record().lastResult, QStringLiteral("group-not-found"));
}

TEST(ManagedDeploymentRuntime, ACommitCompletedByRecoveryIsReportedAsApplied)
{
    auto store = freshStore();
    ManagedDeploymentRuntime runtime(store, kSpace);
    runtime.ingest(QJsonObject{{"Room", "Lobby"}});
    const QByteArray next = standardDocument("changed");
    ASSERT_EQ(runtime.apply(standardDocument(), "org", "url", kT1).kind, ManagedApplyEffect::Kind::committed);
    // The commit stops after its pointer (as a failing final step would); recovery finishes it.
    bool stopped = false;
    runtime.configurationStore().setStepObserver([&](ManagedConfigurationStore::Step step) {
        if (step != ManagedConfigurationStore::Step::pointer || stopped)
            return true;
        stopped = true;
        return false;
    });
    const auto effect = runtime.apply(next, "org", "url", kT2);
    ASSERT_EQ(effect.kind, ManagedApplyEffect::Kind::committed);
    EXPECT_EQ(effect.origin->wireSHA256, ManagedSnapshotValidation::wireSHA256(next));
    EXPECT_EQ(runtime.record().lastResult, QStringLiteral("applied"));
    EXPECT_EQ(runtime.record().lastSuccess, kT2);
    EXPECT_EQ(store->rawData(SpaceStore::sharedPrefix(kSpace) + "camera.records.v1"),
              ManagedSnapshotValidation::snapshot(next)->data("camera.records.v1"));

    // A storage failure before the pointer leaves the old configuration and says "storage-failure".
    runtime.configurationStore().setStepObserver(
        [](ManagedConfigurationStore::Step step) { return step != ManagedConfigurationStore::Step::generation; });
    EXPECT_EQ(runtime.apply(standardDocument(), "org", "url", kT3), ManagedApplyEffect::failed("storage-failure"));
    EXPECT_EQ(runtime.origin()->wireSHA256, ManagedSnapshotValidation::wireSHA256(next));
}

TEST(ManagedDeploymentRuntime, ConnectionChangesDropRemovedAndChangedConnections)
{
    const QString s1 = "44444444-4444-4444-8444-111111111111", s2 = "44444444-4444-4444-8444-222222222222";
    const QString o1 = "66666666-6666-4666-8666-111111111111", o2 = "66666666-6666-4666-8666-222222222222";
    const auto snapshot = [](const QByteArray& bytes) { return ManagedSnapshotValidation::snapshot(bytes).value(); };
    const auto previous = snapshot(document(
        {{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA), rtspCamera(kCameraB)})},
         {"camera.groups.v1", json(QJsonArray{group(kGroupA, "A", {kCameraA}), group(kGroupB, "B", {kCameraB})})},
         {"unifi.protect.systems.v1", json(QJsonArray{system(s1, "nvr.test", 443), system(s2, "old.test", 443)})},
         {"rhombus.organizations.v1", json(QJsonArray{organization(o1, "k1"), organization(o2, "k2")})}}));
    QJsonObject renamed = rtspCamera(kCameraA);
    renamed.insert("name", "Renamed");
    const auto next = snapshot(document(
        {{"camera.records.v1", json(QJsonArray{renamed})},
         {"camera.groups.v1", json(QJsonArray{group(kGroupA, "A", {kCameraA})})},
         {"unifi.protect.systems.v1", json(QJsonArray{system(s1, "NVR.test", 8443)})},
         {"rhombus.organizations.v1", json(QJsonArray{organization(o1, "k1", "Renamed")})}}));
    const auto changes = ManagedDeploymentRuntime::connectionChanges(previous, next);
    EXPECT_EQ(changes.removedCameraIDs, QSet<QUuid>{QUuid::fromString(kCameraB)});
    EXPECT_EQ(changes.removedGroupIDs, QSet<QUuid>{QUuid::fromString(kGroupB)});
    EXPECT_TRUE(changes.changedCameraIDs.isEmpty());
    // The port changed; the system only in the old configuration must lose its client too.
    EXPECT_EQ(changes.changedSystemIDs, (QSet<QUuid>{QUuid::fromString(s1), QUuid::fromString(s2)}));
    EXPECT_EQ(changes.changedOrganizationIDs, QSet<QUuid>{QUuid::fromString(o2)});

    const auto first = ManagedDeploymentRuntime::connectionChanges(std::nullopt, next);
    EXPECT_TRUE(first.removedCameraIDs.isEmpty() && first.changedSystemIDs.isEmpty());
    EXPECT_EQ(first.nextCameras.size(), 1);
    const auto discarded = ManagedDeploymentRuntime::discardingConnections(previous);
    EXPECT_EQ(discarded.removedCameraIDs.size(), 2);
    EXPECT_EQ(discarded.changedOrganizationIDs.size(), 2);
    EXPECT_EQ(ManagedDeploymentRuntime::discardingConnections(std::nullopt), ManagedConnectionChanges{});
}

TEST(ManagedDeploymentRuntime, RemovesPlaybackStateOfRemovedCamerasOnly)
{
    auto store = freshStore();
    ManagedDeploymentRuntime runtime(store, kSpace);
    const SpaceStore space{store, kSpace};
    const QUuid a = QUuid::fromString(kCameraA), b = QUuid::fromString(kCameraB);
    ASSERT_TRUE(space.setSynchronously(QMap<QUuid, CameraVideoSize>{{a, {}}, {b, {}}}, LibraryKeys::cameraVideoSizes(),
                                       SpaceTier::local));
    ASSERT_TRUE(store->setSynchronously(true, LibraryKeys::ptzEnabled(a)));
    ASSERT_TRUE(space.setSynchronously(std::optional<AutoStartTarget>(AutoStartTarget::camera(b)),
                                       LibraryKeys::autoStartTarget(), SpaceTier::local));
    runtime.removePlaybackState({a}, {});
    EXPECT_EQ(space.valueSynchronously(LibraryKeys::cameraVideoSizes(), SpaceTier::local).keys(), QList<QUuid>{b});
    EXPECT_FALSE(store->hasValue(LibraryKeys::ptzEnabled(a)));
    EXPECT_TRUE(space.hasValue(LibraryKeys::autoStartTarget(), SpaceTier::local));
    runtime.removePlaybackState({b}, {});
    EXPECT_FALSE(space.valueSynchronously(LibraryKeys::autoStartTarget(), SpaceTier::local));
}

} // namespace
