#include "Models/CameraRecord.h"
#include "Models/CameraSnapshot.h"
#include "Models/CameraVideoSize.h"

#include "NimbraCore/UuidText.h"

#include "TestJson.h"

#include <QFile>

#include <algorithm>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr const char* kMinimal =
    R"({"id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","name":"Cam","kind":"rtsp","endpoint":"rtsp://10.0.0.2/live"})";

CameraRecord rtspRecord(const QString& endpoint)
{
    CameraRecord record;
    record.id = *nimbra::parseUuid(u"3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    record.name = QStringLiteral("Cam");
    record.kind = CameraConnectionKind::rtsp;
    record.endpoint = endpoint;
    return record;
}

QByteArray readFixture(const char* name)
{
    QFile file(QStringLiteral(ORLENTIS_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace

TEST(CameraConnectionKind, RawValuesAndTitles)
{
    const std::pair<CameraConnectionKind, const char*> titles[] = {
        {CameraConnectionKind::onvif, "ONVIF"},           {CameraConnectionKind::rtsp, "RTSP URL"},
        {CameraConnectionKind::uniFiProtect, "UniFi Protect"}, {CameraConnectionKind::rhombus, "Rhombus"},
        {CameraConnectionKind::attached, "Attached / USB"}};
    for (const auto& [kind, text] : titles) {
        EXPECT_EQ(title(kind), QString::fromUtf8(text));
        EXPECT_EQ(cameraConnectionKindFromRawValue(rawValue(kind)), kind);
    }
    EXPECT_EQ(rawValue(CameraConnectionKind::uniFiProtect), QStringLiteral("uniFiProtect"));
    EXPECT_EQ(cameraConnectionKindFromRawValue(u"unifiprotect"), std::nullopt);
}

TEST(CameraRecord, MinimalDecodeTakesDefaults)
{
    const nimbra::Date before = nimbra::Date::now();
    const auto record = decoded<CameraRecord>(kMinimal);
    const nimbra::Date after = nimbra::Date::now();
    EXPECT_EQ(record.username, QString());
    EXPECT_EQ(record.password, QString());
    EXPECT_EQ(record.profileToken, std::nullopt);
    EXPECT_EQ(record.deviceIdentity, std::nullopt);
    EXPECT_FALSE(record.uniFiProtect || record.rhombus || record.attachedCamera);
    EXPECT_EQ(record.transport, CameraTransportMode::tcp);
    EXPECT_FALSE(record.useSRTP);
    EXPECT_EQ(record.orientation, CameraOrientation::identity());
    EXPECT_EQ(record.ptzSpeeds, PTZSpeeds::defaultSpeeds());
    EXPECT_GE(record.createdAt, before);
    EXPECT_LE(record.createdAt, after);
    EXPECT_EQ(record.updatedAt, record.createdAt);

    QJsonObject onlyUpdated = parseObject(kMinimal);
    onlyUpdated.insert(QStringLiteral("updatedAt"), 12.5);
    onlyUpdated.insert(QStringLiteral("transport"), QJsonValue::Null);
    const auto withUpdate = CameraRecord::fromJson(onlyUpdated);
    ASSERT_TRUE(withUpdate.has_value());
    EXPECT_EQ(withUpdate->updatedAt, nimbra::Date::fromSecondsSinceReferenceDate(12.5));
    EXPECT_GE(withUpdate->createdAt, before);
    EXPECT_EQ(withUpdate->transport, CameraTransportMode::tcp);

    // The twelve keys of a record without optional values; empty credentials are written.
    EXPECT_EQ(sortedKeys(record.toJson()),
              (QStringList{"createdAt", "endpoint", "id", "kind", "name", "orientation", "password", "ptzSpeeds",
                           "transport", "updatedAt", "useSRTP", "username"}));
    EXPECT_EQ(record.toJson().value(QStringLiteral("password")), QJsonValue(QString()));
    EXPECT_EQ(record.toJson().value(QStringLiteral("id")), QJsonValue(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301")));
}

TEST(CameraRecord, Rejections)
{
    const std::pair<const char*, QJsonValue> changes[] = {
        {"endpoint", QJsonValue(QJsonValue::Undefined)},
        {"endpoint", QJsonValue(QJsonValue::Null)},
        {"id", QJsonValue(QStringLiteral("camera-1"))},
        {"name", QJsonValue(3)},
        {"kind", QJsonValue(QStringLiteral("http"))},
        {"transport", QJsonValue(QStringLiteral("TCP"))},
        {"useSRTP", QJsonValue(QStringLiteral("yes"))},
        {"orientation", QJsonValue(QJsonObject{{QStringLiteral("quarterTurns"), QStringLiteral("1")}})},
        {"attachedCamera", QJsonValue(QJsonObject{{QStringLiteral("hostDeviceID"), QStringLiteral("h")}})},
        {"ptzSpeeds", QJsonValue(1)},
        {"createdAt", QJsonValue(QStringLiteral("2024-01-01T00:00:00Z"))},
    };
    for (const auto& [key, value] : changes) {
        QJsonObject object = parseObject(kMinimal);
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        EXPECT_FALSE(CameraRecord::fromJson(object).has_value()) << key;
    }
}

TEST(CameraRecord, GoldenRecordsRoundTripByteForByte)
{
    const QByteArray stored = readFixture("camera-records.json");
    const auto parsed = nimbra::json::parse(stored);
    ASSERT_TRUE(parsed && parsed->isArray());
    QJsonArray reencoded;
    for (const QJsonValue& value : parsed->toArray()) {
        const auto record = CameraRecord::fromJson(value.toObject());
        ASSERT_TRUE(record.has_value()) << record.error().message().toStdString();
        reencoded.append(record->toJson());
    }
    EXPECT_EQ(nimbra::json::write(QJsonValue(reencoded)).value(), stored);
}

TEST(CameraRecord, MakeDropsOnlyAnEmptyIdentity)
{
    CameraRecord record = rtspRecord(QStringLiteral("rtsp://h/"));
    record.deviceIdentity = CameraDeviceIdentity();
    EXPECT_EQ(CameraRecord::make(record).deviceIdentity, std::nullopt);
    record.deviceIdentity->model = QStringLiteral("M");
    EXPECT_EQ(CameraRecord::make(record).deviceIdentity, record.deviceIdentity);

    QJsonObject object = parseObject(kMinimal);
    object.insert(QStringLiteral("deviceIdentity"), QJsonObject());
    const auto decodedRecord = CameraRecord::fromJson(object);
    ASSERT_TRUE(decodedRecord.has_value());
    ASSERT_TRUE(decodedRecord->deviceIdentity.has_value());
    EXPECT_TRUE(decodedRecord->deviceIdentity->isEmpty());
}

TEST(CameraRecord, DisplayAndRedactedEndpoints)
{
    CameraRecord unifi = rtspRecord(QStringLiteral("unifi-protect://x/y"));
    unifi.kind = CameraConnectionKind::uniFiProtect;
    EXPECT_EQ(unifi.displayEndpoint(), QStringLiteral("unifi-protect://x/y"));
    unifi.uniFiProtect = UniFiProtectCameraReference::make(QUuid(), {}, QStringLiteral("c"), {}, QStringLiteral("Driveway"),
                                                           {}, 1, QStringLiteral("High"), {}, {}, {}, {});
    EXPECT_EQ(unifi.displayEndpoint(), QStringLiteral("Driveway - High"));
    unifi.uniFiProtect->channelName.reset();
    EXPECT_EQ(unifi.redactedEndpoint(), QStringLiteral("Driveway"));

    CameraRecord rhombus = rtspRecord(QStringLiteral("rhombus://x/y"));
    rhombus.kind = CameraConnectionKind::rhombus;
    rhombus.rhombus = RhombusCameraReference();
    rhombus.rhombus->cameraName = QStringLiteral("Lobby");
    rhombus.rhombus->quality = RhombusStreamQuality::low;
    EXPECT_EQ(rhombus.displayEndpoint(), QStringLiteral("Lobby - Low quality"));

    CameraRecord attached = rtspRecord(QString());
    attached.kind = CameraConnectionKind::attached;
    attached.attachedCamera = AttachedCameraReference();
    attached.attachedCamera->cameraName = QStringLiteral("Desk");
    attached.attachedCamera->hostDeviceName = QStringLiteral("Studio");
    EXPECT_EQ(attached.displayEndpoint(), QStringLiteral("Desk on Studio"));

    struct Case {
        const char* endpoint;
        const char* display;
        const char* redacted;
    };
    const Case cases[] = {
        {"", "", ""},
        // A log names a stream address by scheme, host and port: its path may be the key to the camera.
        {"rtsp://10.0.0.2/my stream", "rtsp://10.0.0.2/my%20stream", "rtsp://10.0.0.2:554"},
        // Pickers and lists show where the camera is, without the user part (not even "redacted").
        {"rtsp://admin:secret@10.0.0.2:554/live?token=abc#f", "rtsp://10.0.0.2:554/live?token=abc#f",
         "rtsp://10.0.0.2:554"},
        {"rtsp://viewer@10.0.0.2/live", "rtsp://10.0.0.2/live", "rtsp://10.0.0.2:554"},
        {"rtsp://:pw9@10.0.0.2/live", "rtsp://10.0.0.2/live", "rtsp://10.0.0.2:554"},
        {"rtsp://admin:pa/ss@cam/live", "rtsp://cam/live", "[redacted]"},
        {"rtsps://10.0.0.1:7441/Qx7SecretAlias?enableSrtp", "rtsps://10.0.0.1:7441/Qx7SecretAlias?enableSrtp",
         "rtsps://10.0.0.1:7441"},
    };
    for (const Case& c : cases) {
        const CameraRecord record = rtspRecord(QString::fromUtf8(c.endpoint));
        EXPECT_EQ(record.displayEndpoint(), QString::fromUtf8(c.display)) << c.endpoint;
        EXPECT_EQ(record.redactedEndpoint(), QString::fromUtf8(c.redacted)) << c.endpoint;
    }
}

TEST(CameraRecord, SamePlaybackConnection)
{
    const CameraRecord base = rtspRecord(QStringLiteral("rtsp://10.0.0.2/live"));
    CameraRecord cosmetic = base;
    cosmetic.name = QStringLiteral("Renamed");
    cosmetic.orientation = CameraOrientation::make(1);
    cosmetic.ptzSpeeds = PTZSpeeds::make(0.5, 0.5, 0.5);
    cosmetic.deviceIdentity = CameraDeviceIdentity::make({}, QStringLiteral("Acme"), {}, {}, {}, {}, {});
    cosmetic.createdAt = nimbra::Date::fromSecondsSinceReferenceDate(5);
    cosmetic.updatedAt = nimbra::Date::fromSecondsSinceReferenceDate(6);
    EXPECT_TRUE(base.hasSamePlaybackConnection(cosmetic));

    CameraRecord udp = base;
    udp.transport = CameraTransportMode::udp;
    CameraRecord srtp = base;
    srtp.useSRTP = true;
    CameraRecord profile = base;
    profile.profileToken = QStringLiteral("p");
    CameraRecord password = base;
    password.password = QStringLiteral("x");
    for (const CameraRecord& changed : {udp, srtp, profile, password})
        EXPECT_FALSE(base.hasSamePlaybackConnection(changed));
}

TEST(CameraVideoSize, AspectRatioAndDecode)
{
    EXPECT_DOUBLE_EQ((CameraVideoSize{1920, 1080}.aspectRatio()), 1920.0 / 1080.0);
    EXPECT_EQ((CameraVideoSize{0, 1080}.aspectRatio()), 16.0 / 9.0);
    EXPECT_EQ((CameraVideoSize{1920, -1}.aspectRatio()), 16.0 / 9.0);
    EXPECT_EQ(decoded<CameraVideoSize>(R"({"width":640,"height":360})"), (CameraVideoSize{640, 360}));
    EXPECT_FALSE(decodes<CameraVideoSize>(R"({"width":640})"));
}

TEST(CameraSnapshot, JsonKeepsBytesAndTime)
{
    const CameraSnapshot snapshot(QByteArray("\xFF\xD8\xFF\x00jpeg", 8), nimbra::Date::fromSecondsSinceReferenceDate(787000000.25));
    const auto back = CameraSnapshot::fromJson(snapshot.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->jpegData(), snapshot.jpegData());
    EXPECT_EQ(back->capturedAt(), snapshot.capturedAt());
    EXPECT_FALSE(CameraSnapshot::fromJson(parseObject(R"({"jpegData":"/9g="})")).has_value());
    EXPECT_FALSE(CameraSnapshot::fromJson(parseObject(R"({"jpegData":"***","capturedAt":1})")).has_value());
}
