#include "Orlentis/OnvifCameraAddressUpdater.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"

#include <QSignalSpy>

using namespace orlentis;

namespace {

class OnvifCameraAddressUpdaterTest : public test::CatalogFixture {
protected:
    void SetUp() override
    {
        CameraRecord record;
        record.id = QUuid::createUuid();
        record.name = QStringLiteral("Door");
        record.kind = CameraConnectionKind::onvif;
        record.endpoint = QStringLiteral("http://192.168.1.10/onvif/device_service");
        record.deviceIdentity = identity;
        test::finished(catalog.upsert(record));
    }

    CameraDeviceObservation seenAt(const char* host, const char* serial = "SN-1") const
    {
        return {QStringLiteral("http://%1/onvif/device_service").arg(QString::fromLatin1(host)),
                CameraDeviceIdentity::make(std::nullopt, "Maker", std::nullopt, std::nullopt, serial, std::nullopt, {})};
    }

    CameraDeviceIdentity identity =
        CameraDeviceIdentity::make(std::nullopt, "Maker", std::nullopt, std::nullopt, "SN-1", std::nullopt, {});
    CameraCatalog catalog{spaceStore(), &CameraSnapshotStore::shared(), clock};
    OnvifCameraAddressUpdater updater;
    test::LogCapture log{QStringLiteral("ONVIFAddressUpdater")};
};

TEST_F(OnvifCameraAddressUpdaterTest, FollowsTheDeviceToItsNewAddressAndLogsTheCounts)
{
    QSignalSpy passes(&updater, &OnvifCameraAddressUpdater::passFinished);
    updater.discoveriesChanged({seenAt("192.168.1.20"), seenAt("192.168.1.99", "SN-other")}, catalog);
    ASSERT_TRUE(test::waitUntil([&] { return passes.count() == 1; }));
    EXPECT_EQ(passes.first().first().toInt(), 1);
    EXPECT_EQ(catalog.cameras().first().endpoint, QStringLiteral("http://192.168.1.20/onvif/device_service"));
    EXPECT_EQ(log.containing(QStringLiteral("Updated ONVIF camera addresses from discovery metadata count=1 "
                                            "discoveredCameras=2")).size(),
              1);

    // The same list again changes nothing and logs nothing.
    updater.discoveriesChanged({seenAt("192.168.1.20")}, catalog);
    ASSERT_TRUE(test::waitUntil([&] { return passes.count() == 2; }));
    EXPECT_EQ(passes.last().first().toInt(), 0);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(OnvifCameraAddressUpdaterTest, OnlyTheLastOfTwoCallsInOneTurnReachesTheCatalog)
{
    QSignalSpy passes(&updater, &OnvifCameraAddressUpdater::passFinished);
    updater.discoveriesChanged({seenAt("192.168.1.20")}, catalog);
    updater.discoveriesChanged({seenAt("192.168.1.30")}, catalog);
    ASSERT_TRUE(test::waitUntil([&] { return passes.count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(passes.count(), 1);
    EXPECT_EQ(catalog.cameras().first().endpoint, QStringLiteral("http://192.168.1.30/onvif/device_service"));

    // An empty list still runs a pass, which changes nothing.
    updater.discoveriesChanged({}, catalog);
    ASSERT_TRUE(test::waitUntil([&] { return passes.count() == 2; }));
    EXPECT_EQ(passes.last().first().toInt(), 0);
}

} // namespace
