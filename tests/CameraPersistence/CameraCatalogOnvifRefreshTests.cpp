#include "CameraPersistence/CameraCatalog.h"

#include "CatalogTestSupport.h"

using namespace orlentis;
using test::at;
using test::finished;
using test::kCatalogSpace;

namespace {

const QUuid kHttp = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kHttps = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kTwin = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");
const QUuid kRtsp = QUuid::fromString(u"DDDDDDDD-0000-4000-8000-000000000004");

CameraDeviceIdentity serial(const QString& number, const std::optional<QString>& firmware = std::nullopt)
{
    return CameraDeviceIdentity::make(std::nullopt, "Maker", std::nullopt, firmware, number, std::nullopt, {});
}

CameraRecord camera(const QUuid& id, const QString& name, CameraConnectionKind kind, const QString& endpoint,
                    std::optional<CameraDeviceIdentity> identity)
{
    CameraRecord record;
    record.id = id;
    record.name = name;
    record.kind = kind;
    record.endpoint = endpoint;
    record.deviceIdentity = std::move(identity);
    record.username = "admin";
    record.password = "secret";
    return record;
}

// Two ONVIF cameras of one device (same serial), one over HTTPS of another device, and an RTSP
// camera that claims the first device's serial.
class CameraCatalogOnvifRefreshTest : public test::CatalogFixture {
protected:
    void SetUp() override
    {
        for (const CameraRecord& record :
             {camera(kHttp, "Door", CameraConnectionKind::onvif, "http://192.168.1.10/onvif/device_service", serial("SN-1")),
              camera(kTwin, "Door twin", CameraConnectionKind::onvif, "http://192.168.1.30:8080/onvif/device_service", serial("SN-1")),
              camera(kHttps, "Gate", CameraConnectionKind::onvif, "https://viewer@192.168.1.11:8443/onvif/device_service",
                     serial("SN-2")),
              camera(kRtsp, "Stream", CameraConnectionKind::rtsp, "rtsp://192.168.1.10/stream", serial("SN-1"))})
            finished(catalog.upsert(record));
        clock->set(at(5000));
        markStored();
    }

    QString key() const { return sharedKey("camera.records.v1"); }
    void markStored() { storeRaw(key(), db->dataValue(key())->append(' ')); }
    bool rewritten() const { return !db->dataValue(key())->endsWith(' '); }
    CameraRecord current(const QUuid& id) const
    {
        for (const CameraRecord& record : catalog.cameras()) {
            if (record.id == id)
                return record;
        }
        return {};
    }
    QString storedEndpoint(const QUuid& id) const
    {
        for (const auto& value : storedDocument(key()).array()) {
            if (value.toObject().value(u"id").toString() == nimbra::uuidText(id))
                return value.toObject().value(u"endpoint").toString();
        }
        return {};
    }
    QList<QUuid> refresh(const QList<CameraDeviceObservation>& observations)
    {
        QList<QUuid> ids;
        for (const CameraRecord& record : finished(catalog.refreshOnvifCameras(observations)))
            ids.append(record.id);
        return ids;
    }

    test::LogCapture log{QStringLiteral("CameraCatalog")};
    CameraCatalog catalog{spaceStore(), nullptr, clock};
};

TEST_F(CameraCatalogOnvifRefreshTest, CamerasFollowTheirDeviceToItsNewAddress)
{
    // An unreadable address is skipped; the next observation still applies.
    EXPECT_EQ(refresh({{"http://", serial("SN-1")}, {"192.168.1.99", serial("SN-1")}}), (QList<QUuid>{kHttp, kTwin}));
    EXPECT_EQ(log.containing("Ignoring ONVIF discovery observation with invalid endpoint=http://").size(), 1);
    for (const QUuid& id : {kHttp, kTwin}) {
        EXPECT_EQ(current(id).endpoint, "http://192.168.1.99/onvif/device_service");
        EXPECT_EQ(current(id).updatedAt, at(5000));
        EXPECT_EQ(current(id).username, "admin");
        EXPECT_EQ(storedEndpoint(id), "http://192.168.1.99/onvif/device_service");
    }
    EXPECT_EQ(current(kRtsp).endpoint, "rtsp://192.168.1.10/stream");
    EXPECT_EQ(log.containing("Updated ONVIF camera endpoint id=AAAAAAAA-0000-4000-8000-000000000001 "
                             "old=http://192.168.1.10/onvif/device_service new=http://192.168.1.99/onvif/device_service "
                             "matchedBy=identity").size(), 1);

    // Over HTTPS the camera keeps its scheme, port, path and user, and takes only the host.
    EXPECT_EQ(refresh({{"http://192.168.1.77/onvif/device_service", serial("SN-2")}}), QList<QUuid>{kHttps});
    EXPECT_EQ(storedEndpoint(kHttps), "https://viewer@192.168.1.77:8443/onvif/device_service");
    EXPECT_EQ(log.containing("new=https://redacted@192.168.1.77:8443/onvif/device_service matchedBy=identity").size(), 1);
}

TEST_F(CameraCatalogOnvifRefreshTest, UnchangedDevicesWriteNothing)
{
    const struct {
        const char* what;
        QList<CameraDeviceObservation> observations;
    } cases[] = {
        {"no observations", {}},
        {"same address and identity", {{"192.168.1.11:8443", serial("SN-2")}}},
        {"same address, empty identity", {{"http://192.168.1.10/onvif/device_service", CameraDeviceIdentity()}}},
        {"moved and moved back", {{"192.168.1.50", serial("SN-2")}, {"192.168.1.11", serial("SN-2")}}},
        {"another device", {{"192.168.1.200", serial("SN-9")}}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(refresh(c.observations).isEmpty()) << c.what;
        EXPECT_FALSE(rewritten()) << c.what;
    }
    EXPECT_EQ(current(kHttp).updatedAt, at(1000));
    EXPECT_TRUE(log.containing("Updated ONVIF").isEmpty());
}

TEST_F(CameraCatalogOnvifRefreshTest, IdentityAloneIsTakenAndWritten)
{
    CameraRecord bare = camera(QUuid::createUuid(), "Bare", CameraConnectionKind::onvif,
                               "http://192.168.1.40/onvif/device_service", std::nullopt);
    finished(catalog.upsert(bare));
    markStored();
    EXPECT_EQ(refresh({{"192.168.1.10", serial("SN-1", "2.4")}, {"192.168.1.40", CameraDeviceIdentity()}}),
              (QList<QUuid>{kHttp, kTwin}));
    EXPECT_EQ(current(kHttp).deviceIdentity->firmwareVersion, "2.4");
    EXPECT_EQ(current(bare.id).deviceIdentity, std::nullopt);
    EXPECT_TRUE(rewritten());
    EXPECT_EQ(log.containing("Updated ONVIF camera identity id=AAAAAAAA-0000-4000-8000-000000000001 "
                             "endpoint=http://192.168.1.10/onvif/device_service").size(), 1);
}

TEST_F(CameraCatalogOnvifRefreshTest, DiscoveryCannotMoveACameraOutOfTheLocalNetwork)
{
    for (const char* address : {"203.0.113.5", "camera.example.com", "127.0.0.1"}) {
        EXPECT_TRUE(refresh({{address, serial("SN-2")}}).isEmpty()) << address;
        EXPECT_EQ(current(kHttps).endpoint, "https://viewer@192.168.1.11:8443/onvif/device_service");
    }
    EXPECT_FALSE(rewritten());
    EXPECT_EQ(log.containing("Ignoring ONVIF discovery address outside the local network id=BBBBBBBB-0000-4000-8000-000000000002").size(), 3);

    // What else it says about the device is still taken; link-local and .local hosts may move it.
    EXPECT_EQ(refresh({{"203.0.113.5", serial("SN-2", "9.9")}}), QList<QUuid>{kHttps});
    EXPECT_EQ(current(kHttps).deviceIdentity->firmwareVersion, "9.9");
    EXPECT_EQ(refresh({{"[fe80::1]", serial("SN-1")}, {"gate.local", serial("SN-2")}}), (QList<QUuid>{kHttp, kTwin, kHttps}));
    EXPECT_EQ(storedEndpoint(kHttp), "http://[fe80::1]/onvif/device_service");
    EXPECT_EQ(storedEndpoint(kHttps), "https://viewer@gate.local:8443/onvif/device_service");
}

TEST_F(CameraCatalogOnvifRefreshTest, ChangedRecordsAreReturnedWhenTheWriteIsRefused)
{
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    EXPECT_EQ(refresh({{"192.168.1.99", serial("SN-2")}}), QList<QUuid>{kHttps});
    EXPECT_EQ(catalog.lastError(), StoreError::managedSpaceReadOnly());
    EXPECT_EQ(current(kHttps).endpoint, "https://viewer@192.168.1.11:8443/onvif/device_service");
    EXPECT_FALSE(rewritten());
}

TEST_F(CameraCatalogOnvifRefreshTest, OnvifCamerasOfADeviceMatchByAddressOrIdentity)
{
    const struct {
        QString endpoint;
        std::optional<CameraDeviceIdentity> identity;
        QList<QUuid> expected;
    } cases[] = {
        {"HTTP://192.168.1.10:80/onvif/device_service", std::nullopt, {kHttp}},
        {"192.168.1.30:8080", std::nullopt, {kTwin}},
        {"not a url ::", serial("SN-1"), {kHttp, kTwin}},
        {"http://192.168.1.11:8443/onvif/device_service", std::nullopt, {kHttps}}, // the scheme is not in the key
        {"192.168.1.11", std::nullopt, {}},
        {"192.168.1.200", serial("SN-9"), {}},
    };
    for (const auto& c : cases) {
        QList<QUuid> ids;
        for (const CameraRecord& record : catalog.onvifCameras(c.endpoint, c.identity))
            ids.append(record.id);
        EXPECT_EQ(ids, c.expected) << c.endpoint.toStdString();
    }
}

} // namespace
