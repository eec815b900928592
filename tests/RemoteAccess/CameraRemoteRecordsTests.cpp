#include "RemoteAccess/CameraRemoteEndpoint.h"
#include "RemoteAccess/CameraRemoteError.h"
#include "RemoteAccess/CameraRemoteRedactor.h"
#include "RemoteAccess/CameraRemoteTailnetMessages.h"

#include <gtest/gtest.h>

using namespace orlentis;
using nimbra::json::ExactJsonValue;
using C = CameraRemoteError::Case;

namespace {

TEST(CameraRemoteError, MapsByCodeThenByStatus)
{
    const struct {
        int status;
        QByteArray body;
        std::map<QString, QString> headers;
        C expected;
        const char* description;
    } cases[] = {
        {500, R"({"code":"headscale_offline","message":"down"})", {}, C::headscaleUnreachable, "Headscale unreachable: down"},
        {400, R"({"code":"SPACE_ID_MISMATCH"})", {}, C::membershipRejected, "Membership rejected: SPACE_ID_MISMATCH"},
        {409, R"({"code":"OTHER","error":"taken"})", {}, C::staleOperation, "Stale operation: taken"},
        {400, R"({"code":"REMOTE_CREDENTIAL_MINT_RATE_LIMITED"})", {{"retry-after", "1.5"}}, C::rateLimited,
         "Rate limited: REMOTE_CREDENTIAL_MINT_RATE_LIMITED retryAfterSeconds=1.5"},
        {429, R"({"message":"m"})", {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, C::rateLimited, "Rate limited: m"},
        {502, R"({"message":"HEADSCALE said no"})", {}, C::headscaleUnknown, "Headscale error: HEADSCALE said no"},
        {502, R"({"message":"proxy"})", {}, C::network, "Network request failed (502): proxy"},
        {503, "<html>", {}, C::network, "Network request failed (503): service unavailable"},
        {404, "<html>", {}, C::notFound, "Not found: not found"},
        {401, "{}", {}, C::unauthorized, "Unauthorized: Unknown backend error"},
        {403, R"({"code":5})", {}, C::membershipRejected, "Membership rejected: forbidden"},
        {302, "", {}, C::network, "Network request failed (302): redirected"},
        {500, R"({"message":"a\nb"})", {}, C::network, "Network request failed (500): a\\u000ab"},
    };
    for (const auto& c : cases) {
        const auto error = CameraRemoteError::map(c.status, c.body, c.headers);
        EXPECT_EQ(error.errorCase, c.expected) << c.body.constData();
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.description)) << c.body.constData();
    }
    EXPECT_EQ(CameraRemoteError::parseRetryAfter({{"retry-after", "+5"}}), 5.0);
    for (const char* text : {"+-5", "abc", "", "inf", "nan", "1e999", "5s"})
        EXPECT_EQ(CameraRemoteError::parseRetryAfter({{"retry-after", text}}), std::nullopt) << text;
    EXPECT_EQ(CameraRemoteError::parseRetryAfter({{"retry-after", " 12 "}}), 12.0);
}

// A network failure without a message ends on its status's standard phrase, never a bare colon.
TEST(CameraRemoteError, ANetworkFailureWithoutAMessageSaysItsStatus)
{
    const std::pair<CameraRemoteError, QString> cases[] = {
        {CameraRemoteError::network(404, QString()), QStringLiteral("Network request failed (404): not found")},
        {CameraRemoteError::network(404, QStringLiteral("gone")), QStringLiteral("Network request failed (404): gone")},
        {CameraRemoteError::network(std::nullopt, QString()), QStringLiteral("Network request failed")},
        {CameraRemoteError::network(std::nullopt, QStringLiteral("offline")), QStringLiteral("Network request failed: offline")},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.errorDescription(), text);
}

TEST(CameraRemoteTailnetMessages, ReadTheServiceShapes)
{
    const auto provision = [](const char* json) { return CameraRemoteTailnetProvisionResponse::fromJson(*ExactJsonValue::read(QByteArray(json))); };
    const auto aliases = provision(R"({"loginServer":"https://l","authKey":" k ","namespace":"n","expiresAt":1})");
    ASSERT_TRUE(aliases.has_value());
    EXPECT_EQ(aliases->coordinationURL, QStringLiteral("https://l"));
    EXPECT_EQ(aliases->preAuthKey, QStringLiteral(" k "));
    EXPECT_EQ(provision(R"({"coordinationURL":" ","authKey":"k","namespace":"n","expiresAt":1})").error().reason,
              QStringLiteral("Required coordinationURL must not be empty"));
    EXPECT_EQ(provision(R"({"authKey":"k","namespace":"n","expiresAt":1})").error().reason, QStringLiteral("Missing required coordinationURL"));
    EXPECT_EQ(provision(R"({"coordinationURL":1,"loginServer":"l","authKey":"k","namespace":"n","expiresAt":1})").error().reason,
              QStringLiteral("wrong type"));
    EXPECT_EQ(provision(R"({"coordinationURL":"c","authKey":"k","namespace":"n","tailnet":{"namespace":" "},"expiresAt":1})").error().reason,
              QStringLiteral("namespace must not be empty"));
    EXPECT_EQ(provision(R"({"coordinationURL":"c","authKey":"k","tailnet":"x","expiresAt":1})").error().reason,
              QStringLiteral("Missing required non-empty namespace"));
    EXPECT_EQ(provision(R"({"coordinationURL":"c","authKey":"k","namespace":"n","expiresAt":"1"})").error().reason, QStringLiteral("wrong type"));

    const auto repair = CameraRemoteTailnetRepairResponse::fromJson(*ExactJsonValue::read(R"({"coordinationURL":"c","preAuthKey":"k","namespace":"n","expiresAt":2})"));
    EXPECT_EQ(repair->state, CameraRemoteTailnetNodeState::joined);
    EXPECT_FALSE(CameraRemoteTailnetRepairResponse::fromJson(*ExactJsonValue::read(R"({"state":"Joined"})")).has_value());
    const auto revoke = [](const char* json) { return CameraRemoteTailnetRevokeResponse::fromJson(*ExactJsonValue::read(QByteArray(json))); };
    EXPECT_FALSE(revoke(R"({"revoked":false,"tailnet":{"status":"revoked"}})")->revoked);
    EXPECT_TRUE(revoke(R"({"tailnet":{"status":"revoked"}})")->revoked);
    EXPECT_FALSE(revoke(R"({"tailnet":{"status":"Revoked"}})")->revoked);
    EXPECT_FALSE(revoke("{}").has_value());
    const CameraRemoteTailnetProvisionRequest onlyDevice{{}, QStringLiteral("d"), {}, {}};
    EXPECT_EQ(onlyDevice.toJson().write(), QByteArray(R"({"clientDeviceID":"d"})"));
}

TEST(CameraRemoteRedactor, MasksTokensHeadersAndAddresses)
{
    const auto& redactor = CameraRemoteRedactor::standard();
    EXPECT_EQ(redactor.token(std::nullopt), QStringLiteral("redacted"));
    EXPECT_EQ(redactor.token(QStringLiteral("abcd")), QStringLiteral("redacted"));
    EXPECT_EQ(redactor.token(QStringLiteral("abcde")), QStringLiteral("redacted...bcde"));
    EXPECT_EQ(redactor.token(QStringLiteral("xxe\u0301e\u0301e\u0301e\u0301")), QStringLiteral("redacted...e\u0301e\u0301e\u0301e\u0301"));
    const auto headers = redactor.headers({{"Authorization", "Bearer abcdefgh"}, {"Accept", "a/b"}, {"set-cookie", ""}});
    EXPECT_EQ(headers.at("Authorization"), QStringLiteral("redacted...efgh"));
    EXPECT_EQ(headers.at("Accept"), QStringLiteral("a/b"));
    EXPECT_EQ(headers.at("set-cookie"), QStringLiteral("redacted"));
    EXPECT_EQ(redactor.url(QUrl(QStringLiteral("https://u:p@h:8/a//rendezvous/b/c/?Token=1&x=2&preauthkey"))),
              QStringLiteral("https://redacted@h:8/a/rendezvous/redacted/c/?Token=redacted&x=2&preauthkey=redacted"));
    EXPECT_EQ(redactor.url(QUrl(QStringLiteral("https://h/rendezvous/invites/x"))), QStringLiteral("https://h/rendezvous/redacted/x"));
    EXPECT_EQ(redactor.url(QUrl(QStringLiteral("http://[::1"))), QStringLiteral("\u2039unreadable URL\u203a"));
    const CameraRemoteRedactor custom(QString(), -3, {QStringLiteral("X-KEY")}, {}, {});
    EXPECT_EQ(custom.visibleSuffixCharacterCount, 0);
    EXPECT_EQ(custom.headers({{"x-key", "v"}}).at("x-key"), QString());
}

TEST(CameraRemoteEndpoint, ComposesPathsUnderTheBase)
{
    const auto& health = CameraRemoteEndpoints::health();
    EXPECT_EQ(health.url(QUrl(QStringLiteral("https://h")))->toString(), QStringLiteral("https://h/v1/health"));
    EXPECT_EQ(health.url(QUrl(QStringLiteral("https://h/api///?q=1")))->toString(), QStringLiteral("https://h/api/v1/health?q=1"));
    CameraRemoteEndpoint custom{CameraRemoteHTTPMethod::get, QStringLiteral("x"), {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), std::nullopt}}, false};
    EXPECT_EQ(custom.url(QUrl(QStringLiteral("https://h/p?q=0")))->toString(), QStringLiteral("https://h/p/x?q=0&a=1&b"));
    EXPECT_EQ(health.url(QUrl(QStringLiteral("relative"))).error().errorDescription(), QStringLiteral("Invalid response: Invalid base URL"));
}

} // namespace
