#include "CameraProtect/UniFiProtectBootstrap.h"
#include "CameraProtect/UniFiProtectCameraCandidate.h"
#include "CameraProtect/UniFiProtectCameraLookup.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

UniFiProtectCameraConfig camera(const char* text)
{
    auto decoded = UniFiProtectCameraConfig::fromJson(object(text));
    EXPECT_TRUE(decoded.has_value()) << text;
    return decoded.value_or(UniFiProtectCameraConfig{});
}

} // namespace

TEST(UniFiProtectDocuments, BootstrapDecodesLeniently)
{
    const auto empty = UniFiProtectBootstrap::decode("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->lastUpdateId);
    EXPECT_EQ(empty->nvr, UniFiProtectNVRConfig{});
    EXPECT_TRUE(empty->cameras.isEmpty());
    EXPECT_TRUE(UniFiProtectBootstrap::decode(R"({"cameras":null})"));
    EXPECT_FALSE(UniFiProtectBootstrap::decode(R"({"cameras":{}})"));
    EXPECT_FALSE(UniFiProtectBootstrap::decode(R"({"nvr":{"ports":{"rtsps":"7441"}}})"));
    EXPECT_FALSE(UniFiProtectBootstrap::decode("[]"));

    const auto lossy = UniFiProtectBootstrap::decode(R"({"cameras":[{"id":"a"},{"name":"x"},5,null,{"id":"b"}]})");
    ASSERT_TRUE(lossy);
    ASSERT_EQ(lossy->cameras.size(), 2);
    EXPECT_EQ(lossy->cameras[0].id, "a");
    EXPECT_EQ(lossy->cameras[1].id, "b");

    // A console listing 100,000 cameras is read up to the cap, in its order.
    QByteArray flood = R"({"cameras":[)";
    for (int index = 0; index < 100'000; ++index)
        flood += (index ? "," : "") + QByteArray(R"({"id":"c)") + QByteArray::number(index) + R"("})";
    flood += "]}";
    const auto flooded = UniFiProtectBootstrap::decode(flood);
    ASSERT_TRUE(flooded);
    ASSERT_EQ(flooded->cameras.size(), UniFiProtectCameraConfig::kMaxCameras);
    EXPECT_EQ(flooded->cameras.last().id, "c" + QString::number(UniFiProtectCameraConfig::kMaxCameras - 1));

    const auto channels = camera(R"({"id":"c","channels":[{"id":1},{"id":"2"},{"id":3,"fps":30.5}]})").channels;
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].id, 1);
}

TEST(UniFiProtectDocuments, CameraDerivedValues)
{
    EXPECT_FALSE(camera(R"({"id":"a","featureFlags":{"isPtz":"yes"},"type":"G4 PTZ"})").featureFlags);
    const auto emptyFlags = camera(R"({"id":"a","featureFlags":{},"type":"g5 ptz"})");
    ASSERT_TRUE(emptyFlags.featureFlags);
    EXPECT_TRUE(emptyFlags.appearsToBePTZ());
    EXPECT_FALSE(camera(R"({"id":"a","featureFlags":{"isPtz":false},"type":"PTZ"})").appearsToBePTZ());
    EXPECT_FALSE(camera(R"({"id":"a"})").appearsToBePTZ());

    EXPECT_EQ(camera(R"({"id":"a","state":"CONNECTED"})").isConnected, true);
    EXPECT_EQ(camera(R"({"id":"a","state":"connected"})").isConnected, false);
    EXPECT_EQ(camera(R"({"id":"a"})").isConnected, std::nullopt);
    EXPECT_EQ(camera(R"({"id":"a","state":"CONNECTED","isConnected":false})").isConnected, false);

    EXPECT_EQ(camera(R"({"id":"a","name":"  ","host":"10.0.0.2"})").displayName(), "10.0.0.2");
    // A name with nothing readable gives way to the model, then the address.
    EXPECT_EQ(camera(R"({"id":"a","type":""})").displayName(), "");
    EXPECT_EQ(camera(R"({"id":"a"})").displayName(), "a");
    EXPECT_EQ(camera(R"({"id":"a","name":"Back Yard\tCam\n2\u2028East"})").displayName(), "Back Yard Cam 2 East");
    EXPECT_EQ(camera(R"({"id":"a","name":"\n\u0001\u2029","type":"UVC G4 Bullet","host":"10.0.0.2"})").displayName(),
              "UVC G4 Bullet");

    UniFiProtectCameraChannelConfig channel;
    channel.id = 3;
    channel.videoId = QString();
    EXPECT_EQ(channel.displayName(), "Stream 3");
    channel.name = QStringLiteral(" Main ");
    EXPECT_EQ(channel.displayName(), "Main");
    channel.name = QStringLiteral("Main\nHigh\x1b");
    EXPECT_EQ(channel.displayName(), "Main High");
    channel.name = QStringLiteral("Main");
    channel.rtspAlias = QStringLiteral("abc");
    EXPECT_FALSE(channel.isUsableRTSPStream());
    channel.isRtspEnabled = true;
    EXPECT_TRUE(channel.isUsableRTSPStream());
    channel.rtspAlias = QStringLiteral("  ");
    EXPECT_FALSE(channel.isUsableRTSPStream());
    channel.streamURL = QString();
    EXPECT_TRUE(channel.isUsableRTSPStream());

    const auto nvr = UniFiProtectBootstrap::decode(R"({"nvr":{"hardwareId":" HW1 ","mac":""}})");
    ASSERT_TRUE(nvr);
    EXPECT_EQ(nvr->nvr.identity().hardwareID, "HW1");
    EXPECT_FALSE(nvr->nvr.identity().macAddress);
}

TEST(UniFiProtectDocuments, EncodingRoundTrips)
{
    UniFiProtectCameraConfig bare;
    bare.id = QStringLiteral("x");
    const QJsonObject written = bare.toJson();
    EXPECT_EQ(written.keys(), (QStringList{"channels", "id"}));
    EXPECT_EQ(UniFiProtectCameraConfig::fromJson(written), bare);

    const auto full = UniFiProtectBootstrap::decode(
        R"({"lastUpdateId":"u1","nvr":{"id":"n","hosts":["a","b"],"ports":{"rtsps":7441,"rtsp":7447}},)"
        R"("cameras":[{"id":"c","name":"Porch","state":"DISCONNECTED","featureFlags":{"isPtz":true},)"
        R"("channels":[{"id":0,"isRtspEnabled":true,"rtspAlias":"al","width":1920,"height":1080,"fps":30}]}]})");
    ASSERT_TRUE(full);
    const auto again = UniFiProtectBootstrap::fromJson(full->toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->lastUpdateId, full->lastUpdateId);
    EXPECT_EQ(again->nvr, full->nvr);
    EXPECT_EQ(again->cameras, full->cameras);
}

TEST(UniFiProtectCandidates, StreamsOrderAndReference)
{
    UniFiProtectSystemRecord system;
    system.id = QUuid(QStringLiteral("00000000-0000-0000-0000-00000000000a"));
    const auto withChannels = camera(R"({"id":"a","name":"Gate","channels":[)"
                                     R"({"id":2,"name":"Low"},{"id":0,"name":"High"},{"id":1,"name":"Medium","isRtspEnabled":true,"rtspAlias":"m"},)"
                                     R"({"id":1,"name":"cam 10"},{"id":1,"name":"Cam 9"}]})");
    const auto candidate = UniFiProtectCameraCandidate::make(system, withChannels);
    QStringList titles;
    for (const auto& option : candidate.streams)
        titles.append(option.title());
    EXPECT_EQ(titles, (QStringList{"High", "Cam 9", "cam 10", "Medium", "Low"}));
    EXPECT_EQ(candidate.defaultStream()->title(), "Medium");
    EXPECT_EQ(candidate.id(), "00000000-0000-0000-0000-00000000000A-a");
    EXPECT_EQ(candidate.reference(7), candidate.reference(std::nullopt));
    EXPECT_EQ(candidate.reference(std::nullopt).rtspAlias, "m");

    const auto none = UniFiProtectCameraCandidate::make(system, camera(R"({"id":"b","name":"","type":""})"));
    EXPECT_FALSE(none.defaultStream());
    const auto reference = none.reference(std::nullopt);
    EXPECT_EQ(reference.cameraName, "UniFi Protect Camera");
    EXPECT_FALSE(reference.channelID);

    UniFiProtectCameraChannelConfig channel;
    channel.id = 0;
    channel.width = 1920;
    channel.height = 1080;
    channel.fps = 30;
    channel.isRtspEnabled = true;
    channel.rtspAlias = QStringLiteral("x");
    EXPECT_EQ((UniFiProtectStreamOption{{}, channel}.detail()), "1920x1080 - 30 fps - RTSP enabled");
    channel.height = 0;
    channel.fps.reset();
    channel.isRtspEnabled = false;
    EXPECT_EQ((UniFiProtectStreamOption{{}, channel}.detail()), "RTSP disabled");

    EXPECT_FALSE(UniFiProtectStreamOption::fromReference(none.reference(std::nullopt)));
    const auto rebuilt = UniFiProtectStreamOption::fromReference(candidate.reference(std::nullopt));
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rebuilt->channel.isRtspEnabled.value());
}

TEST(UniFiProtectLookup, OrderAndMatching)
{
    QList<UniFiProtectCameraConfig> cameras{camera(R"({"id":"1","name":" Porch "})"), camera(R"({"id":"2","name":"garage"})"),
                                            camera(R"({"id":"3","name":"Garage 2"})"), camera(R"({"id":"4","type":"G4 Bullet"})"),
                                            camera(R"({"id":"5","name":"garage"})")};
    UniFiProtectCameraLookup::sortByDisplayName(cameras);
    QStringList ids;
    for (const auto& camera : cameras)
        ids.append(camera.id);
    EXPECT_EQ(ids, (QStringList{"4", "2", "5", "3", "1"}));

    const auto index = UniFiProtectCameraLookup::camerasByID(
        {{"abc", camera(R"({"id":"abc","name":"first"})")}, {"abc", camera(R"({"id":"abc","name":"second"})")}});
    EXPECT_EQ(index.value("abc").name, "first");

    UniFiProtectBootstrap bootstrap;
    bootstrap.cameras = {camera(R"({"id":"abc","mac":"AA:BB"})")};
    UniFiProtectCameraReference reference;
    reference.cameraID = QStringLiteral("ABC");
    EXPECT_FALSE(UniFiProtectCameraLookup::camera(reference, bootstrap));
    reference.cameraMAC = QStringLiteral("aa:bb");
    EXPECT_TRUE(UniFiProtectCameraLookup::camera(reference, bootstrap));

    const auto channels = camera(R"({"id":"c","channels":[{"id":0,"isRtspEnabled":false},{"id":1,"rtspAlias":"x"}]})");
    UniFiProtectCameraReference byChannel;
    byChannel.channelID = 2;
    byChannel.rtspAlias = QStringLiteral("x");
    EXPECT_EQ(UniFiProtectCameraLookup::channel(byChannel, channels)->id, 1);
    byChannel.rtspAlias.reset();
    EXPECT_FALSE(UniFiProtectCameraLookup::channel(byChannel, channels));
    EXPECT_EQ(UniFiProtectCameraLookup::channel(UniFiProtectCameraReference{}, channels)->id, 0);
}

TEST(UniFiProtectLookup, RetryAfterDelay)
{
    const QDateTime nowTime(QDate(2015, 10, 21), QTime(7, 28, 0), QTimeZone::utc());
    const auto now = nimbra::Date::fromDateTime(nowTime);
    struct Case {
        std::optional<QString> value;
        double minimum;
        double expected;
    };
    const Case cases[] = {
        {"120", 1, 120},
        {"0.5", 1, 1},
        {"-5", 60, 60},
        {" 30", 1, 300},
        {"30 ", 1, 300},
        {"1e2", 1, 100},
        {"0x10", 1, 16},
        {"+7", 1, 7},
        {"inf", 1, 300},
        {"nan", 1, 300},
        {"1e9", 1, 600},
        {"1e300", 1, 600},
        {"1e999", 1, 300},
        {"", 1, 300},
        {std::nullopt, 60, 300},
        {"Wed, 21 Oct 2015 07:29:30 GMT", 60, 90},
        {"Wed, 21 Oct 2015 07:28:10 GMT", 60, 60},
        {"Wed, 21 Oct 2015 07:00:00 GMT", 1, 1},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 1, 600},
        {"Wednesday, 21-Oct-15 07:29:30 GMT", 1, 300},
        {"Wed Oct 21 07:29:30 2015", 1, 300},
        {QString::fromUtf8("5\0", 2), 1, 300},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(UniFiProtectCameraLookup::retryAfterDelay(c.value, now, c.minimum), c.expected)
            << (c.value ? c.value->toStdString() : "absent");
}
