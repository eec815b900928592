#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/SpaceStore.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QUuid kCamera = QUuid::fromString(u"6F1B1F8E-1234-4ABC-8DEF-00000000000A");
const QString kCameraText = QStringLiteral("6F1B1F8E-1234-4ABC-8DEF-00000000000A");

class LibraryKeysTest : public ::testing::Test {
protected:
    std::shared_ptr<DefaultsDatabase> db = test::freshDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
    SpaceStore space{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))};
};

TEST_F(LibraryKeysTest, StaticKeysHaveTheirStoredNames)
{
    const std::pair<QString, QString> cases[] = {
        {LibraryKeys::cameraRecords().name, "Orlentis.camera.records.v1"},
        {LibraryKeys::cameraGroupRecords().name, "Orlentis.camera.groups.v1"},
        {LibraryKeys::cameraVideoSizes().name, "Orlentis.camera.videoSizes.v1"},
        {LibraryKeys::uniFiProtectSystems().name, "Orlentis.unifi.protect.systems.v1"},
        {LibraryKeys::rhombusOrganizations().name, "Orlentis.rhombus.organizations.v1"},
        {LibraryKeys::autoStartTarget().name, "Orlentis.playback.autoStart.target.v1"},
        {LibraryKeys::backgroundAudioEnabled().name, "Orlentis.playback.backgroundAudio.enabled.v1"},
        {LibraryKeys::audioHistogramEnabled(kCamera).name, "Orlentis.camera." + kCameraText + ".audioHistogram.enabled.v1"},
        {LibraryKeys::ptzEnabled(kCamera).name, "Orlentis.camera." + kCameraText + ".ptz.enabled.v1"},
        {LibraryKeys::audioVolume(kCamera).name, "Orlentis.camera." + kCameraText + ".audioVolume.v1"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST_F(LibraryKeysTest, FreshDatabaseReadsEveryDefault)
{
    EXPECT_TRUE(space.arrayValueSynchronously(LibraryKeys::cameraRecords(), SpaceTier::shared).isEmpty());
    EXPECT_TRUE(space.arrayValueSynchronously(LibraryKeys::cameraGroupRecords(), SpaceTier::shared).isEmpty());
    EXPECT_TRUE(space.valueSynchronously(LibraryKeys::cameraVideoSizes(), SpaceTier::local).isEmpty());
    EXPECT_TRUE(space.arrayValueSynchronously(LibraryKeys::uniFiProtectSystems(), SpaceTier::shared).isEmpty());
    EXPECT_TRUE(space.arrayValueSynchronously(LibraryKeys::rhombusOrganizations(), SpaceTier::shared).isEmpty());
    EXPECT_EQ(space.valueSynchronously(LibraryKeys::autoStartTarget(), SpaceTier::local), std::nullopt);
    EXPECT_FALSE(store->valueSynchronously(LibraryKeys::backgroundAudioEnabled()));
    EXPECT_FALSE(store->valueSynchronously(LibraryKeys::audioHistogramEnabled(kCamera)));
    EXPECT_FALSE(store->valueSynchronously(LibraryKeys::ptzEnabled(kCamera)));
    EXPECT_EQ(store->valueSynchronously(LibraryKeys::audioVolume(kCamera)), 1.0);
}

TEST_F(LibraryKeysTest, SpaceTiersStoreUnderScopedNames)
{
    CameraRecord camera;
    camera.id = kCamera;
    camera.name = QStringLiteral("Porch");
    ASSERT_TRUE(space.setSynchronously(QList<CameraRecord>{camera}, LibraryKeys::cameraRecords(), SpaceTier::shared));
    ASSERT_TRUE(space.setSynchronously(QMap<QUuid, CameraVideoSize>{{kCamera, {1920, 1080}}},
                                       LibraryKeys::cameraVideoSizes(), SpaceTier::local));
    ASSERT_TRUE(space.setSynchronously(std::optional(AutoStartTarget::group(kCamera)), LibraryKeys::autoStartTarget(),
                                       SpaceTier::local));

    const QString id = space.spaceID.rawValue;
    EXPECT_TRUE(db->dataValue("Orlentis.space." + id + ".camera.records.v1").has_value());
    EXPECT_EQ(db->dataValue("Orlentis.local." + id + ".camera.videoSizes.v1"),
              QByteArray("[\"" + kCameraText.toLatin1() + "\",{\"height\":1080,\"width\":1920}]"));
    EXPECT_EQ(db->dataValue("Orlentis.local." + id + ".playback.autoStart.target.v1"),
              QByteArray("{\"group\":{\"_0\":\"" + kCameraText.toLatin1() + "\"}}"));
    EXPECT_EQ(space.arrayValueSynchronously(LibraryKeys::cameraRecords(), SpaceTier::shared), QList<CameraRecord>{camera});
}

TEST_F(LibraryKeysTest, NoAutoStartTargetIsStoredAsNullAndUnreadableReadsAsNone)
{
    const QString name = "Orlentis.local." + space.spaceID.rawValue + ".playback.autoStart.target.v1";
    ASSERT_TRUE(space.setSynchronously(std::optional<AutoStartTarget>(), LibraryKeys::autoStartTarget(), SpaceTier::local));
    EXPECT_EQ(db->dataValue(name), QByteArray("null"));

    ASSERT_TRUE(store->setRawData("{\"camera\":{\"_0\":\"not-a-uuid\"}}", name));
    EXPECT_EQ(space.valueSynchronously(LibraryKeys::autoStartTarget(), SpaceTier::local), std::nullopt);
    EXPECT_EQ(store->quarantineKeys(space.local(LibraryKeys::autoStartTarget())).size(), 1);
}

TEST(AutoStartTargetTest, DecodesExactlyOneCase)
{
    const QString uuid = kCameraText;
    const QString invalidCount = QStringLiteral("Invalid number of keys found, expected one.");
    struct Case {
        QString json;
        std::optional<AutoStartTarget> target;
        QString reason;
    };
    const Case cases[] = {
        {"{\"group\":{\"_0\":\"" + uuid + "\"}}", AutoStartTarget::group(kCamera), {}},
        {"{\"camera\":{\"_0\":\"" + uuid.toLower() + "\"}}", AutoStartTarget::camera(kCamera), {}},
        {"{\"camera\":{\"_0\":\"" + uuid + "\"},\"note\":1}", AutoStartTarget::camera(kCamera), {}},
        {"{\"camera\":{\"_0\":\"" + uuid + "\"},\"group\":{\"_0\":\"" + uuid + "\"}}", std::nullopt, invalidCount},
        {"{}", std::nullopt, invalidCount},
        {"{\"camera\":null,\"group\":{\"_0\":\"" + uuid + "\"}}", std::nullopt, invalidCount},
        {"{\"camera\":{}}", std::nullopt, "missing"},
        {"{\"camera\":{\"_0\":7}}", std::nullopt, "wrong type"},
        {"{\"group\":\"" + uuid + "\"}", std::nullopt, "wrong type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const auto decoded = AutoStartTarget::fromJson(*nimbra::json::parseObject(c.json.toUtf8()));
        if (c.target) {
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, *c.target);
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error().reason, c.reason);
        }
    }
}

TEST(AutoStartTargetTest, CaseAndIdentifierBothCount)
{
    EXPECT_NE(AutoStartTarget::camera(kCamera), AutoStartTarget::group(kCamera));
    EXPECT_NE(qHash(AutoStartTarget::camera(kCamera)), qHash(AutoStartTarget::group(kCamera)));
    EXPECT_EQ(AutoStartTarget::camera(kCamera), AutoStartTarget::camera(QUuid(kCameraText)));
    EXPECT_EQ(nimbra::json::write(AutoStartTarget::camera(kCamera).toJson()),
              QByteArray("{\"camera\":{\"_0\":\"" + kCameraText.toLatin1() + "\"}}"));
}

} // namespace
