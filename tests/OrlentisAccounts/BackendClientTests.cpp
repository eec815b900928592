#include "OrlentisAccounts/BackendClient.h"

#include "Support/FakeServiceServer.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;

namespace {

const QByteArray kInventory = R"({"asOf":"2026-12-14T00:00:00Z","devices":[]})";
const QByteArray kCheckIn = R"({"accountConfigured":true,"diagnosticsEnabled":true,"session":"valid"})";

class BackendClientTests : public ::testing::Test {
protected:
    BackendClient client() const
    {
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = server.baseURL();
        return BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis", .version = "1.2",
                                                                   .build = "7", .channel = {"direct"}});
    }
    static DeviceDescription device()
    {
        return DeviceDescription{.id = "DEVICEID", .model = "Linux", .osVersion = "12.0", .locale = "en_US",
                                 .name = "Desk"};
    }
    QJsonObject body(qsizetype index) const { return QJsonDocument::fromJson(server.requests()[index].body).object(); }

    FakeServiceServer server;
};

} // namespace

TEST_F(BackendClientTests, CheckInSendsTheDeviceAndOnlyUsableEnrollmentValues)
{
    server.setFallback(FakeAnswer::json(200, kCheckIn));
    const auto c = client();
    ASSERT_TRUE(QCoro::waitFor(c.checkIn(device(), std::nullopt)));
    ASSERT_TRUE(QCoro::waitFor(c.checkIn(device(), "TOKEN", "  ENROLL  ", "ABC123", DeploymentStatus{.playback = DeploymentStatus::Playback::playing})));
    const std::pair<QString, QString> refused[] = {
        {"   ", "A-1"}, {QString(201, u'x'), QString(33, u'A')}, {"a$b", ""}, {"a b", "é"},
    };
    for (const auto& [token, serial] : refused)
        ASSERT_TRUE(QCoro::waitFor(c.checkIn(device(), std::nullopt, token, serial, DeploymentStatus{.connectedCount = -1})));

    const auto& first = server.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/orlentis/v1/devices/check-in");
    EXPECT_FALSE(first.header("Authorization"));
    EXPECT_EQ(body(0).keys(), (QStringList{"deviceID", "locale", "model", "name", "osVersion"}));
    EXPECT_EQ(body(0).value("name"), "Desk");
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer TOKEN");
    EXPECT_EQ(body(1).value("enrollmentToken"), "ENROLL");
    EXPECT_EQ(body(1).value("serialNumber"), "ABC123");
    EXPECT_EQ(body(1).value("deployment").toObject().value("playback"), "playing");
    for (qsizetype i = 2; i < server.requests().size(); ++i)
        EXPECT_EQ(body(i).size(), 5) << i;
}

TEST_F(BackendClientTests, DeviceCallsSendTheirOwnBodies)
{
    server.setFallback(FakeAnswer::json(200, kInventory));
    const auto c = client();
    ASSERT_TRUE(QCoro::waitFor(c.deviceInventory("T")));
    ASSERT_TRUE(QCoro::waitFor(c.renameDevice("T", "D1", " Desk ")));
    ASSERT_TRUE(QCoro::waitFor(c.removeDevice("T", "D2")));
    (void)QCoro::waitFor(c.signIn("id", "n", "s", "D", "Desk", std::nullopt));
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/orlentis/v1/licenses");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer T");
    EXPECT_EQ(body(1), (QJsonObject{{"deviceID", "D1"}, {"name", "Desk"}}));
    EXPECT_EQ(body(2), (QJsonObject{{"deviceID", "D2"}}));
    EXPECT_FALSE(body(3).contains("authorizationCode"));
    EXPECT_FALSE(server.requests()[3].header("Authorization"));
}

TEST_F(BackendClientTests, ErrorsBecomeBackendErrors)
{
    const auto c = client();
    server.enqueue(FakeAnswer::json(409, R"({"devices":"whatever"})"));
    EXPECT_EQ(QCoro::waitFor(c.renameDevice("T", "D", "N")).error(), BackendError::status(409));
    server.enqueue(FakeAnswer::json(200, "not json"));
    EXPECT_EQ(QCoro::waitFor(c.deviceInventory("T")).error(), BackendError::invalidResponse());
    server.enqueue(FakeAnswer::json(200, R"({"devices":[]})"));
    EXPECT_EQ(QCoro::waitFor(c.deviceInventory("T")).error(), BackendError::invalidResponse());
}

TEST_F(BackendClientTests, AnEmptyAnswerToADeletionIsASuccess)
{
    const auto c = client();
    server.enqueue(FakeAnswer{.status = 204, .body = {}});
    EXPECT_TRUE(QCoro::waitFor(c.deleteAccount("T")).has_value());
    server.enqueue(FakeAnswer::json(200, "{}"));
    EXPECT_TRUE(QCoro::waitFor(c.signOut("T")).has_value());
    EXPECT_EQ(server.requests()[0].method, "DELETE");
    EXPECT_EQ(server.requests()[0].target, "/orlentis/v1/account");
    EXPECT_EQ(server.requests()[1].target, "/orlentis/v1/account/session");
}

TEST_F(BackendClientTests, ASilentServiceIsATransportFailureAfterTheCheckInTimeout)
{
    server.setFallback(FakeAnswer{.stall = true});
    const auto result = QCoro::waitFor(client().checkIn(device(), std::nullopt));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), BackendError::Kind::transport);
    EXPECT_TRUE(result.error().errorDescription().startsWith(u"Could not reach the Orlentis service"));
}
