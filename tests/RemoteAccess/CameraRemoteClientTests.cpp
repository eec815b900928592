#include "NimbraTransport/QtNetworkTransport.h"
#include "RemoteAccess/CameraRemoteClient.h"
#include "Support/FakeServiceServer.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QString kToken = QStringLiteral("tok-SECRET-4242");
const QString kPreAuthKey = QStringLiteral("hskey-SECRET-9999");
const QString kRendezvous = QStringLiteral("rdv-SECRET-1234");

struct Fixture {
    explicit Fixture(std::optional<QSslConfiguration> serverTls = std::nullopt)
        : server(std::move(serverTls))
    {
    }

    FakeServiceServer server;
    // The anchors the client trusts; the system's when unset.
    std::optional<QSslConfiguration> clientTls;
    std::vector<CameraRemoteLogEvent> events;
    int tokenCalls = 0;
    QString token = kToken;
    QList<std::pair<QString, QString>> defaultHeaders;

    CameraRemoteClient client(QUrl base = {})
    {
        auto transport = std::make_shared<nimbra::QtNetworkTransport>(clientTls, CameraRemoteClient::kMaximumAnswerBytes);
        return CameraRemoteClient(
            base.isEmpty() ? server.baseURL() : base, transport,
            [this]() -> QCoro::Task<std::expected<std::optional<QString>, QString>> {
                ++tokenCalls;
                co_return std::optional<QString>(token);
            },
            5, defaultHeaders, CameraRemoteRedactor::standard(), [this](const CameraRemoteLogEvent& event) { events.push_back(event); });
    }

    QString logText() const
    {
        QString text;
        for (const auto& event : events) {
            text += event.message;
            for (const auto& [key, value] : event.metadata)
                text += u' ' + key + u'=' + value;
            text += u'\n';
        }
        return text;
    }
};

const QByteArray kProvisionAnswer = R"({"loginServer":"https://hs.example","authKey":"hskey-SECRET-9999","tailnet":{"namespace":"ol-1"},"expiresAt":1700000000})";

TEST(CameraRemoteClient, HealthSendsNoAuthorization)
{
    Fixture f;
    f.defaultHeaders = {{QStringLiteral("X-Client"), QStringLiteral("orlentis")}};
    f.server.enqueue(FakeAnswer::json(200, R"({"ok":true,"build":"7"})"));
    auto client = f.client(QUrl(f.server.baseURL().toString() + QStringLiteral("/api//")));
    const auto health = QCoro::waitFor(client.health());
    ASSERT_TRUE(health.has_value()) << health.error().errorDescription().toStdString();
    EXPECT_TRUE(health->ok);
    EXPECT_EQ(health->headscaleReachable, std::nullopt);
    ASSERT_EQ(f.server.requests().size(), 1);
    const auto& request = f.server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/v1/health");
    EXPECT_FALSE(request.header("Authorization").has_value());
    EXPECT_FALSE(request.header("Content-Type").has_value());
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(request.header("X-Client"), QByteArray("orlentis"));
    EXPECT_EQ(f.tokenCalls, 0);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0].metadata.at(QStringLiteral("bodyBytes")), QStringLiteral("0"));
}

TEST(CameraRemoteClient, ProvisionSendsTheBodyPythonWritesAndKeepsSecretsOutOfTheLog)
{
    Fixture f;
    f.server.enqueue(FakeAnswer::json(200, kProvisionAnswer));
    auto client = f.client(QUrl(f.server.baseURL().toString() + QStringLiteral("/?token=") + kToken));
    CameraRemoteTailnetProvisionRequest request{QStringLiteral("ignored"), QStringLiteral("Mac/1 \u00e9"), QStringLiteral("node-7"), kRendezvous};
    const auto provisioned = QCoro::waitFor(client.provisionTailnet(QStringLiteral("space-1"), request));
    ASSERT_TRUE(provisioned.has_value()) << provisioned.error().errorDescription().toStdString();
    EXPECT_EQ(provisioned->coordinationURL, QStringLiteral("https://hs.example"));
    EXPECT_EQ(provisioned->preAuthKey, kPreAuthKey);
    EXPECT_EQ(provisioned->namespaceName, QStringLiteral("ol-1"));

    ASSERT_EQ(f.server.requests().size(), 1);
    const auto& sent = f.server.requests().front();
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + kToken.toUtf8());
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import json,sys; sys.stdout.buffer.write(json.dumps({'spaceID':'space-1',"
                                                       "'clientDeviceID':'Mac/1 \\u00e9','headscaleNodeID':'node-7','rendezvousToken':"
                                                       "'%1'}, sort_keys=True, separators=(',',':'), ensure_ascii=False).encode())")
                                                       .arg(kRendezvous)});
    python.waitForFinished(60'000);
    EXPECT_EQ(sent.body, python.readAllStandardOutput());

    const QString log = f.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("CameraRemote request"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("token=redacted"))) << log.toStdString();
    for (const QString& secret : {kToken, kPreAuthKey, kRendezvous})
        EXPECT_FALSE(log.contains(secret)) << log.toStdString();
}

TEST(CameraRemoteClient, SpeaksTlsAndTrustsOnlyItsAnchors)
{
    QTemporaryDir folder;
    const auto certificate = TestCertificate::make(folder.path());
    ASSERT_TRUE(certificate.has_value());
    Fixture f(certificate->serverConfiguration);
    ASSERT_EQ(f.server.baseURL().scheme(), QStringLiteral("https"));

    // A certificate the system does not trust: nothing reaches the service, the token included.
    auto untrusting = f.client();
    const auto refused = QCoro::waitFor(untrusting.provisionTailnet(QStringLiteral("space-1"), {{}, QStringLiteral("d"), {}, kRendezvous}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().errorCase, CameraRemoteError::Case::network);
    EXPECT_TRUE(f.server.requests().isEmpty());
    EXPECT_TRUE(f.logText().contains(QStringLiteral("CameraRemote transport failed"))) << f.logText().toStdString();

    QSslConfiguration anchored = QSslConfiguration::defaultConfiguration();
    anchored.setCaCertificates({certificate->certificate});
    f.clientTls = anchored;
    f.server.enqueue(FakeAnswer::json(200, kProvisionAnswer));
    auto client = f.client();
    const auto provisioned = QCoro::waitFor(client.provisionTailnet(QStringLiteral("space-1"), {{}, QStringLiteral("d"), {}, kRendezvous}));
    ASSERT_TRUE(provisioned.has_value()) << provisioned.error().errorDescription().toStdString();
    EXPECT_EQ(provisioned->preAuthKey, kPreAuthKey);
    ASSERT_EQ(f.server.requests().size(), 1);
    EXPECT_EQ(f.server.requests().front().header("Authorization"), "Bearer " + kToken.toUtf8());
    for (const QString& secret : {kToken, kPreAuthKey, kRendezvous})
        EXPECT_FALSE(f.logText().contains(secret)) << f.logText().toStdString();
}

TEST(CameraRemoteClient, ControlCharactersOpenNoConnection)
{
    for (const QString& token : {QStringLiteral("abc\r\nX-Evil: 1"), QStringLiteral("abc\n"), QStringLiteral(" \t ")}) {
        Fixture f;
        f.token = token;
        auto client = f.client();
        const auto refused = QCoro::waitFor(client.provisionTailnet(QStringLiteral("s"), {{}, QStringLiteral("d"), {}, {}}));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().errorDescription(), QStringLiteral("Unauthorized: Missing bearer token"));
        EXPECT_TRUE(f.server.requests().isEmpty());
        EXPECT_TRUE(f.events.empty());
    }
    Fixture f;
    f.defaultHeaders = {{QStringLiteral("X-Trace"), QStringLiteral("1\r\nX-Evil: 1")}};
    auto client = f.client();
    const auto refused = QCoro::waitFor(client.health());
    EXPECT_EQ(refused.error().errorDescription(), QStringLiteral("Invalid response: Invalid header field"));
    EXPECT_TRUE(f.server.requests().isEmpty());

    Fixture plain;
    // Only https (plain http to loopback) is spoken; another scheme is refused before sending.
    auto remote = plain.client(QUrl(QStringLiteral("ftp://127.0.0.1:1/")));
    EXPECT_EQ(QCoro::waitFor(remote.health()).error().errorCase, CameraRemoteError::Case::invalidResponse);
}

TEST(CameraRemoteClient, RedirectsAreNotFollowed)
{
    Fixture f;
    FakeServiceServer elsewhere;
    f.server.enqueue(FakeAnswer{.status = 302, .headers = {{"Location", elsewhere.baseURL().toEncoded() + "/v1/remote/tailnet/revoke"}}, .body = ""});
    auto client = f.client();
    const auto revoked = QCoro::waitFor(client.revokeTailnet(QStringLiteral("s"), {QStringLiteral("x"), QStringLiteral("d")}));
    ASSERT_FALSE(revoked.has_value());
    EXPECT_EQ(revoked.error().errorCase, CameraRemoteError::Case::network);
    EXPECT_EQ(revoked.error().statusCode, 302);
    EXPECT_EQ(f.server.requests().size(), 1);
    EXPECT_EQ(f.server.requests().front().body, QByteArray(R"({"clientDeviceID":"d","spaceID":"s"})"));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(f.events.back().level, CameraRemoteLogEvent::Level::warning);
}

TEST(CameraRemoteClient, AnswersBecomeTypedErrors)
{
    Fixture f;
    f.server.enqueue(FakeAnswer::json(200, ""));
    f.server.enqueue(FakeAnswer::json(200, "not json"));
    f.server.enqueue(FakeAnswer{.status = 429, .headers = {{"retry-after", " 30 "}}, .body = R"({"message":"slow down"})"});
    f.server.enqueue(FakeAnswer::json(200, QByteArray(2 * 1024 * 1024, ' ')));
    auto client = f.client();
    EXPECT_EQ(QCoro::waitFor(client.health()).error().errorDescription(), QStringLiteral("Invalid response: Empty response body for CameraRemoteHealthResponse"));
    EXPECT_TRUE(QCoro::waitFor(client.provisionTailnet(QStringLiteral("s"), {{}, QStringLiteral("d"), {}, {}}))
                    .error().errorDescription().startsWith(QStringLiteral("Invalid response: Failed to decode CameraRemoteTailnetProvisionResponse: ")));
    EXPECT_EQ(QCoro::waitFor(client.health()).error().errorDescription(), QStringLiteral("Rate limited: slow down retryAfterSeconds=30.0"));
    EXPECT_EQ(QCoro::waitFor(client.health()).error().errorCase, CameraRemoteError::Case::network); // over 1 MiB
}

} // namespace
