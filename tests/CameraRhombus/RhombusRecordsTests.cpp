#include "CameraRhombus/RhombusCameraState.h"
#include "CameraRhombus/RhombusClient.h"
#include "CameraRhombus/RhombusRawStream.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

nimbra::json::Decoded<RhombusCameraState> camera(const char* json)
{
    return RhombusCameraState::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

RhombusCameraState named(std::optional<QString> name, std::optional<QString> serial)
{
    RhombusCameraState state;
    state.uuid = QStringLiteral("c1");
    state.name = std::move(name);
    state.serialNumber = std::move(serial);
    return state;
}

} // namespace

TEST(RhombusCameraState, DecodesStrictly)
{
    EXPECT_FALSE(camera(R"({"name":"x"})").has_value());
    EXPECT_FALSE(camera(R"({"uuid":null})").has_value());
    const auto minimal = camera(R"({"uuid":"c1","extra":[1,2]})");
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(*minimal, RhombusCameraState{.uuid = QStringLiteral("c1")});

    EXPECT_FALSE(camera(R"({"uuid":"c1","latitude":"47.6"})").has_value());
    ASSERT_TRUE(camera(R"({"uuid":"c1","latitude":47})").has_value());
    EXPECT_EQ(camera(R"({"uuid":"c1","latitude":47})")->latitude, 47.0);
    EXPECT_FALSE(camera(R"({"uuid":"c1","firmwareUpdateInProgress":1})").has_value());
    EXPECT_EQ(camera(R"({"uuid":"c1","firmwareUpdateInProgress":null})")->firmwareUpdateInProgress, std::nullopt);
    EXPECT_FALSE(camera(R"({"uuid":"c1","lanAddresses":"10.0.0.1"})").has_value());
    EXPECT_FALSE(camera(R"({"uuid":"c1","lanAddresses":["10.0.0.1",null]})").has_value());
    EXPECT_FALSE(camera(R"({"uuid":"c1","name":5})").has_value());
}

TEST(RhombusCameraState, DerivesNamesAddressesAndConnection)
{
    EXPECT_EQ(named(QStringLiteral("  \n Lobby \n"), std::nullopt).displayName(), QStringLiteral("Lobby"));
    EXPECT_EQ(named(QStringLiteral("   "), QStringLiteral("R1-XYZ")).displayName(), QStringLiteral("R1-XYZ"));
    EXPECT_EQ(named(std::nullopt, QString()).displayName(), QStringLiteral("Rhombus Camera"));
    EXPECT_EQ(named(std::nullopt, QStringLiteral(" R1 ")).displayName(), QStringLiteral("R1"));
    EXPECT_EQ(named(QStringLiteral("Back Yard\tCam\n2\u2028East"), std::nullopt).displayName(),
              QStringLiteral("Back Yard Cam 2 East"));
    EXPECT_EQ(named(QStringLiteral("\n\x01\u2029"), QStringLiteral("R1-XYZ")).displayName(), QStringLiteral("R1-XYZ"));

    const std::pair<std::optional<QString>, std::optional<QString>> models[] = {
        {u"CAMERA_R600_V2"_qs, u"R600 V2"_qs}, {u"camera_r600"_qs, u"camera r600"_qs},
        {u"DOORBELL_CAM"_qs, u"DOORBELL CAM"_qs}, {u""_qs, std::nullopt}, {u"CAMERA_"_qs, u""_qs}, {std::nullopt, std::nullopt}};
    for (const auto& [code, model] : models) {
        RhombusCameraState state;
        state.hwVariation = code;
        EXPECT_EQ(state.modelName(), model) << code.value_or(u"<absent>"_qs).toStdString();
    }

    RhombusCameraState state;
    EXPECT_EQ(state.lanAddress(), std::nullopt);
    state.lanAddresses = QStringList{};
    EXPECT_EQ(state.lanAddress(), std::nullopt);
    state.lanAddresses = QStringList{u""_qs, u"10.0.4.17"_qs, u"10.0.5.3"_qs};
    EXPECT_EQ(state.lanAddress(), u"10.0.4.17"_qs);

    const std::pair<std::optional<QString>, bool> connections[] = {
        {u"green"_qs, true}, {u"Green"_qs, true}, {u"GREEN "_qs, false}, {u"RED"_qs, false}, {std::nullopt, false}};
    for (const auto& [status, connected] : connections) {
        state.connectionStatus = status;
        EXPECT_EQ(state.isConnected(), connected) << status.value_or(u"<absent>"_qs).toStdString();
    }
}

TEST(RhombusRawStream, AcceptsOnlyHttpAddressesOfTheAskedQuality)
{
    const auto empty = RhombusRawStream::fromJson(QJsonObject());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->url(RhombusStreamQuality::high), std::nullopt);
    EXPECT_EQ(empty->url(RhombusStreamQuality::low), std::nullopt);

    RhombusRawStream stream;
    stream.lanVideoUrl = u"HTTPS://10.0.0.5:8443/a/b"_qs;
    stream.lanVideoLowResUrl = u""_qs;
    ASSERT_TRUE(stream.url(RhombusStreamQuality::high).has_value());
    EXPECT_EQ(stream.url(RhombusStreamQuality::high)->toString(), u"https://10.0.0.5:8443/a/b"_qs);
    EXPECT_EQ(stream.url(RhombusStreamQuality::low), std::nullopt);
    stream.lanVideoUrl = u"rtsp://10.0.0.5/a"_qs;
    EXPECT_EQ(stream.url(RhombusStreamQuality::high), std::nullopt);
    EXPECT_FALSE(RhombusRawStream::fromJson(QJsonDocument::fromJson(R"({"createdAtMs":"5"})").object()).has_value());
}

TEST(RhombusResponses, EnvelopeIsLenientAndWrappersAreStrict)
{
    EXPECT_FALSE(RhombusClient::Envelope::decode("not json").has_value());
    EXPECT_FALSE(RhombusClient::Envelope::decode(R"({"error":true,"errorCode":5})").has_value());
    const auto envelope = RhombusClient::Envelope::decode(R"({"error":true,"errorCode":"E1","x":1})");
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->errorCode, u"E1"_qs);

    EXPECT_FALSE(RhombusClient::OrganizationResponse::decode("{}").has_value());
    EXPECT_FALSE(RhombusClient::OrganizationResponse::decode(R"({"org":null})").has_value());
    EXPECT_TRUE(RhombusClient::OrganizationResponse::decode(R"({"org":{"uuid":"o"}})").has_value());
    const auto alerts = RhombusClient::PolicyAlertsResponse::decode("{}");
    ASSERT_TRUE(alerts.has_value());
    EXPECT_FALSE(alerts->policyAlerts.has_value());
    const QByteArray missingUuid = R"({"cameraStates":[{"uuid":"a"},{"name":"b"}]})";
    EXPECT_FALSE(RhombusClient::CameraStatesResponse::decode(missingUuid).has_value());
    const auto generic = RhombusClient::Response::decode(missingUuid);
    ASSERT_TRUE(generic.has_value());
    EXPECT_EQ(generic->cameraStates->size(), 2);
    EXPECT_FALSE(RhombusClient::PolicyAlertDetailsResponse::decode(R"({"policyAlert":null})")->policyAlert.has_value());
    EXPECT_FALSE(RhombusClient::EventTypesResponse::decode(R"({"eventTypes":["a",1]})").has_value());
}

TEST(RhombusResponses, RetryAfterDelay)
{
    const QDateTime now = QDateTime(QDate(2015, 10, 21), QTime(7, 28, 0), Qt::UTC);
    const std::pair<std::optional<QString>, double> cases[] = {
        {std::nullopt, 30},
        {u""_qs, 30},
        {u" \t "_qs, 30},
        {u"120"_qs, 120},
        {u" 120\t"_qs, 120},
        {u"0"_qs, 1},
        {u"-5"_qs, 1},
        {u"3600"_qs, 600},
        {u"2.5"_qs, 2.5},
        {u"inf"_qs, 600},
        {u"0x10"_qs, 16},
        {u"1e2"_qs, 100},
        {u"nan"_qs, 30},
        {u"soon"_qs, 30},
        {u"120\n"_qs, 30},
        {u"\n120"_qs, 30},
        {u"Wed, 21 Oct 2015 07:29:30 GMT"_qs, 90},
        {u"Wed, 21 Oct 2015 07:00:00 GMT"_qs, 1},
        {u"Wed, 21 Oct 2015 03:29:30 EDT"_qs, 90},
        {u"Wed, 21 Oct 2015 07:29:30 XYZ"_qs, 30},
    };
    for (const auto& [header, delay] : cases)
        EXPECT_EQ(RhombusClient::retryAfterDelay(header, now), delay) << header.value_or(u"<absent>"_qs).toStdString();
}
