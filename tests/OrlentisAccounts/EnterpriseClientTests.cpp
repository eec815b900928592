#include "OrlentisAccounts/BackendClient.h"

#include "Support/FakeServiceServer.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;

namespace {

const QByteArray kPage = R"({"asOf":"2026-12-14T00:00:00Z","devices":[],"stateVersion":4})";

class EnterpriseClientTests : public ::testing::Test {
protected:
    BackendClient client() const
    {
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = server.baseURL();
        return BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis", .version = "1.2",
                                                                   .build = "7", .channel = {"direct"}});
    }
    QByteArray target(qsizetype index) const { return server.requests()[index].target; }

    FakeServiceServer server;
};

TEST_F(EnterpriseClientTests, FleetQueryKeepsItsOrderClampsTheLimitAndCursorsIntact)
{
    server.setFallback(FakeAnswer::json(200, kPage));
    const auto c = client();
    ASSERT_TRUE(QCoro::waitFor(c.enterpriseInventory("T", "org-1")));
    ASSERT_TRUE(QCoro::waitFor(c.enterpriseInventory("T", "org-1", QStringLiteral("a+b/c="), 0)));
    ASSERT_TRUE(QCoro::waitFor(c.enterpriseInventory("T", "org-1", QString(), 101)));
    ASSERT_TRUE(QCoro::waitFor(c.enterpriseInventory("T", "org-1", std::nullopt, -5)));

    EXPECT_EQ(target(0), "/orlentis/v1/licenses?organizationAccountID=org-1");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer T");
    const QUrlQuery continued(QString::fromLatin1(target(1).mid(target(1).indexOf('?') + 1)));
    EXPECT_EQ(continued.queryItems(QUrl::FullyDecoded),
              (QList<std::pair<QString, QString>>{{"organizationAccountID", "org-1"}, {"deviceCursor", "a+b/c="}, {"limit", "1"}}));
    EXPECT_FALSE(target(1).contains('+')) << target(1).toStdString(); // a raw "+" reads as a blank on the server
    EXPECT_EQ(target(2), "/orlentis/v1/licenses?organizationAccountID=org-1&deviceCursor=&limit=100");
    EXPECT_TRUE(target(3).endsWith("&limit=1"));
}

TEST_F(EnterpriseClientTests, CallsUseTheirPathsMethodsAndBodies)
{
    server.setHandler([](const test::CapturedRequest& request) {
        if (request.target.contains("organizations"))
            return FakeAnswer::json(200, R"({"organizations":[{"accountID":"o","corporate":1,"role":"owner"}]})");
        if (request.target.contains("deployment-token"))
            return FakeAnswer::json(200, R"({"token":"tok","created":true})");
        if (request.target.contains("devices/remove"))
            return FakeAnswer::json(200, kPage);
        return FakeAnswer::json(200, R"({"members":[],"stateVersion":2})");
    });
    const auto c = client();
    const auto organizations = QCoro::waitFor(c.enterpriseOrganizations("T"));
    ASSERT_TRUE(organizations.has_value());
    EXPECT_EQ(organizations->organizations.front().role, EnterpriseRole::owner);
    const EnterpriseWrite write{"o", "REQ", 3};
    EXPECT_TRUE(QCoro::waitFor(c.createDeploymentToken("T", write)));
    EXPECT_TRUE(QCoro::waitFor(c.rotateDeploymentToken("T", write)));
    EXPECT_TRUE(QCoro::waitFor(c.revokeDeploymentToken("T", write)));
    EXPECT_TRUE(QCoro::waitFor(c.unregisterDevice("T", {"o", "REQ", 3, "D1"})));
    EXPECT_TRUE(QCoro::waitFor(c.enterpriseAdministrators("T", "o")));
    const EnterpriseAdministratorRequest request{"o", "REQ", 3, QStringLiteral("m")};
    EXPECT_TRUE(QCoro::waitFor(c.saveEnterpriseAdministrator("T", request)));
    EXPECT_TRUE(QCoro::waitFor(c.removeEnterpriseAdministrator("T", request)));
    EXPECT_TRUE(QCoro::waitFor(c.acceptEnterpriseOwnership("T", request)));
    EXPECT_TRUE(QCoro::waitFor(c.beginOwnershipTransfer("T", request)));

    const QList<std::pair<QByteArray, QByteArray>> expected = {
        {"GET", "/orlentis/v1/enterprise/organizations"},
        {"POST", "/orlentis/v1/deployment-token"},
        {"POST", "/orlentis/v1/deployment-token/rotate"},
        {"POST", "/orlentis/v1/deployment-token/revoke"},
        {"POST", "/orlentis/v1/devices/remove"},
        {"GET", "/orlentis/v1/enterprise/administrators?organizationAccountID=o"},
        {"POST", "/orlentis/v1/enterprise/administrators"},
        {"DELETE", "/orlentis/v1/enterprise/administrators"},
        {"POST", "/orlentis/v1/enterprise/administrators/accept-owner"},
        {"POST", "/orlentis/v1/enterprise/administrators/transfer"},
    };
    ASSERT_EQ(server.requests().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(server.requests()[i].method, expected[i].first) << i;
        EXPECT_EQ(server.requests()[i].target, expected[i].second) << i;
        EXPECT_EQ(server.requests()[i].header("Authorization"), "Bearer T") << i;
    }
    EXPECT_TRUE(server.requests()[0].body.isEmpty());
    EXPECT_EQ(server.requests()[1].body, R"({"organizationAccountID":"o","requestID":"REQ","revision":3})");
    EXPECT_EQ(server.requests()[4].body, R"({"deviceID":"D1","organizationAccountID":"o","requestID":"REQ","revision":3})");
    EXPECT_EQ(server.requests()[7].body, R"({"memberAccountID":"m","organizationAccountID":"o","requestID":"REQ","revision":3})");
    EXPECT_EQ(server.requests()[7].header("Content-Type"), "application/json");
}

TEST_F(EnterpriseClientTests, AdministratorWritesReadTheirOwnStatus)
{
    struct Case {
        int status;
        QByteArray body;
        std::optional<EnterpriseConflict> conflict;
        std::optional<BackendError> error;
    };
    const Case cases[] = {
        {409, R"({"error":"The organization must keep at least one owner."})", EnterpriseConflict{409, "The organization must keep at least one owner."}, {}},
        {409, "", EnterpriseConflict{409, ""}, {}},
        {409, "<html>", EnterpriseConflict{409, ""}, {}},
        {409, R"({"error":7})", EnterpriseConflict{409, ""}, {}},
        {403, R"({"error":"no"})", {}, BackendError::status(403)},
        {201, "not json", {}, BackendError::invalidResponse()},
        {201, R"({"members":[{"role":"owner"}]})", {}, BackendError::invalidResponse()},
    };
    const auto c = client();
    for (const Case& expected : cases) {
        server.enqueue(FakeAnswer::json(expected.status, expected.body));
        const auto answer = QCoro::waitFor(c.removeEnterpriseAdministrator("T", {"o", "REQ", 1}));
        ASSERT_FALSE(answer.has_value()) << expected.status;
        if (expected.conflict)
            EXPECT_EQ(std::get<EnterpriseConflict>(answer.error()), *expected.conflict) << expected.body.toStdString();
        else
            EXPECT_EQ(std::get<BackendError>(answer.error()), *expected.error) << expected.body.toStdString();
    }
    server.enqueue(FakeAnswer::json(201, R"({"stateVersion":8,"transferID":"t"})"));
    const auto accepted = QCoro::waitFor(c.beginOwnershipTransfer("T", {"o", "REQ", 1}));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->stateVersion, 8);

    // A typed call sees a 409 as a plain status.
    server.enqueue(FakeAnswer::json(409, R"({"error":"stale"})"));
    EXPECT_EQ(QCoro::waitFor(c.rotateDeploymentToken("T", {"o", "REQ", 1})).error(), BackendError::status(409));
}

} // namespace
