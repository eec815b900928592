#include "NimbraTransport/NimbraClient.h"

#include "NimbraTransport/QtNetworkTransport.h"
#include "Support/FakeServiceServer.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace nimbra;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::LogCapture;

namespace {

const QByteArray kAccountJSON = R"({"accountID":"A1","email":"person@example.com","name":"Pat"})";
const QByteArray kReceiptJSON = R"({"id":"R1","reference":"REF-7","receivedAt":"2026-12-14T03:00:00Z"})";
const QByteArray kTicketJSON = R"({"id":"T1","reference":"REF-7","uploadToken":"UPLOAD-SECRET"})";
const QByteArray kAppJSON =
    R"({"id":"app1","project":"p","name":"Other","shortDescription":"d","platforms":["linux"]})";

ClientIdentity testIdentity()
{
    return ClientIdentity{.bundleID = QStringLiteral("com.tessmor.Orlentis"),
                          .version = QStringLiteral("1.2"),
                          .build = QStringLiteral("7"),
                          .channel = DistributionChannel::direct(),
                          .platform = ClientPlatform::linux};
}

DeviceDescription testDevice()
{
    return DeviceDescription{.id = QStringLiteral("DEVICE-ID"),
                             .model = QStringLiteral("ThinkPad"),
                             .osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                             .locale = QStringLiteral("de_DE")};
}

QStringList bodyKeys(const CapturedRequest& request)
{
    if (request.body.isEmpty())
        return {};
    QStringList keys = QJsonDocument::fromJson(request.body).object().keys();
    keys.sort();
    return keys;
}

template <typename T>
auto wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Answers from a script, for failures a real peer cannot produce on demand.
class ScriptedTransport : public NimbraTransport {
public:
    std::deque<std::expected<TransportResponse, TransportFailure>> answers;
    QList<NimbraRequest> sent;
    QList<QByteArray> uploads;

    QCoro::Task<std::expected<TransportResponse, TransportFailure>> send(NimbraRequest request,
                                                                         std::shared_ptr<QIODevice> upload,
                                                                         CancelToken) override
    {
        sent.append(request);
        uploads.append(upload ? upload->readAll() : QByteArray());
        auto answer = std::move(answers.front());
        answers.pop_front();
        co_return answer;
    }
};

class NimbraClientTest : public ::testing::Test {
protected:
    NimbraClient makeClient(std::shared_ptr<NimbraTransport> transport = std::make_shared<QtNetworkTransport>())
    {
        return NimbraClient(NimbraConfiguration{.projectID = QStringLiteral("orlentis"),
                                                .baseURL = server.baseURL(),
                                                .authCallbackScheme = QStringLiteral("orlentis")},
                            testIdentity(), std::move(transport), [this] { return online; });
    }

    QString archiveOf(qsizetype bytes)
    {
        const QString path = folder.filePath(QStringLiteral("logs-%1.zip").arg(bytes));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (bytes <= 4096)
            file.write(QByteArray(bytes, 'z'));
        else
            file.resize(bytes); // sparse: the size checks read only the size
        return path;
    }

    QList<CapturedRequest> puts() const
    {
        QList<CapturedRequest> found;
        for (const auto& request : server.requests())
            if (request.method == "PUT")
                found.append(request);
        return found;
    }

    FakeServiceServer server;
    QTemporaryDir folder;
    bool online = true;
};

struct CallRow {
    const char* name;
    std::function<bool(const NimbraClient&)> run;
    FakeAnswer answer;
    QByteArray requestLine;
    std::optional<QByteArray> authorization;
    QStringList keys;
};

} // namespace

TEST_F(NimbraClientTest, SendsEveryCallWithItsRequestLineHeadersAndBody)
{
    const auto ok = [](auto result) { return result.has_value(); };
    const QString token = QStringLiteral("SESSION");
    const QByteArray start =
        R"({"authorizationURL":"https://appleid.apple.com/auth/authorize?client_id=c&state=S&nonce=NH"})";
    const QList<CallRow> rows{
        {"health", [&](const NimbraClient& c) { return ok(wait(c.health())); }, FakeAnswer::json(200, "{}"),
         "GET /orlentis/v1/health", std::nullopt, {}},
        {"checkIn with token", [&](const NimbraClient& c) { return ok(wait(c.checkIn(testDevice(), token))); },
         FakeAnswer::json(200, R"({"session":"valid"})"), "POST /orlentis/v1/devices/check-in", "Bearer SESSION",
         {"deviceID", "locale", "model", "osVersion"}},
        {"checkIn without token", [&](const NimbraClient& c) { return ok(wait(c.checkIn(testDevice(), std::nullopt))); },
         FakeAnswer::json(200, R"({"session":"none"})"), "POST /orlentis/v1/devices/check-in", std::nullopt,
         {"deviceID", "locale", "model", "osVersion"}},
        {"signIn with code",
         [&](const NimbraClient& c) {
             return ok(wait(c.signIn("idt", "n", "st", "dev", "", QStringLiteral("code"))));
         },
         FakeAnswer::json(200, kAccountJSON), "POST /orlentis/v1/account/sign-in", std::nullopt,
         {"authorizationCode", "deviceID", "identityToken", "name", "nonce", "sessionToken"}},
        {"signIn without code",
         [&](const NimbraClient& c) { return ok(wait(c.signIn("idt", "n", "st", "dev", "Pat", std::nullopt))); },
         FakeAnswer::json(200, kAccountJSON), "POST /orlentis/v1/account/sign-in", std::nullopt,
         {"deviceID", "identityToken", "name", "nonce", "sessionToken"}},
        {"startAppleSignIn", [&](const NimbraClient& c) { return ok(wait(c.startAppleSignIn("S", "NH", "VH", "dev"))); },
         FakeAnswer::json(200, start), "POST /orlentis/v1/auth/apple/start", std::nullopt,
         {"deviceID", "nonceHash", "state", "verifierHash"}},
        {"completeAppleSignIn",
         [&](const NimbraClient& c) { return ok(wait(c.completeAppleSignIn("S", "TK", "V", "st"))); },
         FakeAnswer::json(200, R"({"account":)" + kAccountJSON + R"(,"appleUserID":"apple"})"),
         "POST /orlentis/v1/auth/apple/complete", std::nullopt, {"sessionToken", "state", "ticket", "verifier"}},
        {"account", [&](const NimbraClient& c) { return ok(wait(c.account(token))); }, FakeAnswer::json(200, kAccountJSON),
         "GET /orlentis/v1/account", "Bearer SESSION", {}},
        {"signOut", [&](const NimbraClient& c) { return ok(wait(c.signOut(token))); }, FakeAnswer::json(200, "{}"),
         "DELETE /orlentis/v1/account/session", "Bearer SESSION", {}},
        {"deleteAccount", [&](const NimbraClient& c) { return ok(wait(c.deleteAccount(token))); },
         FakeAnswer::json(200, "{}"), "DELETE /orlentis/v1/account", "Bearer SESSION", {}},
        {"otherApps", [&](const NimbraClient& c) { return ok(wait(c.otherApps(std::nullopt))); },
         FakeAnswer::json(200, R"({"apps":[)" + kAppJSON + "]}"), "GET /orlentis/v1/apps", std::nullopt, {}},
        {"recordAppTap",
         [&](const NimbraClient& c) { return ok(wait(c.recordAppTap("app1", OurAppDestination::testFlight))); },
         FakeAnswer::json(200, ""), "POST /orlentis/v1/apps/app1/clicks", std::nullopt, {"destination"}},
    };

    const NimbraClient client = makeClient();
    for (const CallRow& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = server.requests().size();
        server.enqueue(row.answer);
        EXPECT_TRUE(row.run(client));
        ASSERT_EQ(server.requests().size(), before + 1);
        const CapturedRequest& request = server.requests().last();
        EXPECT_EQ(request.method + ' ' + request.target, row.requestLine);
        EXPECT_EQ(request.header("Authorization"), row.authorization);
        EXPECT_EQ(bodyKeys(request), row.keys);
        EXPECT_EQ(request.header("Content-Type"),
                  row.keys.isEmpty() ? std::nullopt : std::optional<QByteArray>("application/json"));

        const QList<QByteArray> names = request.headerNames();
        const QList<QByteArray> identity{"Accept",         "X-Nimbra-Bundle-ID", "X-Nimbra-App-Version",
                                         "X-Nimbra-Build", "X-Nimbra-Channel",   "X-Nimbra-Platform"};
        for (qsizetype i = 0; i < identity.size(); ++i) {
            ASSERT_GE(names.indexOf(identity[i]), 0) << identity[i].constData();
            if (i > 0) {
                EXPECT_LT(names.indexOf(identity[i - 1]), names.indexOf(identity[i]));
            }
        }
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("X-Nimbra-Bundle-ID"), "com.tessmor.Orlentis");
        EXPECT_EQ(request.header("X-Nimbra-App-Version"), "1.2");
        EXPECT_EQ(request.header("X-Nimbra-Build"), "7");
        EXPECT_EQ(request.header("X-Nimbra-Channel"), "direct");
        EXPECT_EQ(request.header("X-Nimbra-Platform"), "linux");
    }
    EXPECT_EQ(server.requests()[1].body,
              QJsonDocument(QJsonObject{{"deviceID", "DEVICE-ID"},
                                        {"model", "ThinkPad"},
                                        {"osVersion", "Debian GNU/Linux 12 (bookworm)"},
                                        {"locale", "de_DE"}})
                  .toJson(QJsonDocument::Compact)
                  .replace("/", "\\/"));
    EXPECT_EQ(server.requests().last().body, R"({"destination":"testflight"})");
}

TEST_F(NimbraClientTest, EscapesPlusAndBlankInTheQuery)
{
    const NimbraClient client = makeClient();
    ASSERT_TRUE(wait(client.moduleResponse(
                         {.path = QStringLiteral("organizations/fleet"),
                          .query = {{QStringLiteral("cursor"), QStringLiteral("a+b c")}, {QStringLiteral("flag"), {}}}}))
                    .has_value());
    ASSERT_TRUE(wait(client.moduleResponse({.path = QStringLiteral("organizations/fleet")})).has_value());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].target, "/orlentis/v1/organizations/fleet?cursor=a%2Bb%20c&flag");
    EXPECT_EQ(server.requests()[1].target, "/orlentis/v1/organizations/fleet");
}

TEST_F(NimbraClientTest, BuildsTimeoutsAndHeadersByTheRules)
{
    const NimbraClient client = makeClient();
    struct TimeoutRow {
        QString path;
        std::optional<double> timeout;
        double expected;
    };
    for (const TimeoutRow& row : QList<TimeoutRow>{{"devices/check-in", {}, 3},
                                                    {"devices/check-in/", {}, 12},
                                                    {"Devices/check-in", {}, 12},
                                                    {"health", {}, 12},
                                                    {"health", 30, 30},
                                                    {"devices/check-in", 1.5, 1.5}}) {
        const auto request = client.moduleRequest({.path = row.path, .timeout = row.timeout});
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->timeoutInterval, row.expected) << row.path.toStdString();
    }

    const auto plain = client.moduleRequest({.path = QStringLiteral("x"),
                                             .token = QString(),
                                             .headers = {{"ACCEPT", "text/html"},
                                                         {"authorization", "Basic abc"},
                                                         {"X-Nimbra-Channel", "beta"},
                                                         {"If-None-Match", "\"v\""},
                                                         {"if-none-match", "\"w\""},
                                                         {"Content-Type", "text/plain"}}});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->header("Accept"), "application/json");
    EXPECT_EQ(plain->header("Authorization"), "Bearer ");
    EXPECT_EQ(plain->header("X-Nimbra-Channel"), "direct");
    EXPECT_EQ(plain->header("If-None-Match"), "\"v\"");
    EXPECT_EQ(plain->header("Content-Type"), "text/plain");

    const auto withBody = client.moduleRequest({.path = QStringLiteral("x"),
                                                .method = QStringLiteral("POST"),
                                                .headers = {{"Content-Type", "text/plain"}},
                                                .body = QJsonObject{{"a", 1}}});
    ASSERT_TRUE(withBody.has_value());
    EXPECT_EQ(withBody->header("Content-Type"), "application/json");
    EXPECT_FALSE(withBody->hasHeader("Authorization"));

    NimbraClient quiet(NimbraConfiguration{.projectID = "orlentis", .baseURL = server.baseURL(), .authCallbackScheme = {}},
                       ClientIdentity{.bundleID = "b", .version = "1", .build = "1", .channel = {},
                                      .platform = ClientPlatform::linux},
                       std::make_shared<QtNetworkTransport>(), {});
    const auto noChannel = quiet.moduleRequest({.path = QStringLiteral("x"), .headers = {{"x-nimbra-channel", "beta"}}});
    ASSERT_TRUE(noChannel.has_value());
    EXPECT_FALSE(noChannel->hasHeader("X-Nimbra-Channel"));
}

TEST_F(NimbraClientTest, FailsARequestItCannotFormWithoutSendingIt)
{
    NimbraClient insecure(NimbraConfiguration{.projectID = "orlentis",
                                              .baseURL = QUrl("http://service.example.com"),
                                              .authCallbackScheme = {}},
                          testIdentity(), std::make_shared<QtNetworkTransport>(), {});
    const auto plainHTTP = wait(insecure.account(QStringLiteral("SESSION")));
    ASSERT_FALSE(plainHTTP.has_value());
    EXPECT_EQ(plainHTTP.error().kind(), NimbraClientError::Kind::invalidRequest);

    const NimbraClient client = makeClient();
    const auto injected =
        wait(client.moduleResponse({.path = QStringLiteral("x"), .headers = {{"X-Note", "a\r\nX-Evil: 1"}}}));
    ASSERT_FALSE(injected.has_value());
    EXPECT_EQ(injected.error().kind(), NimbraClientError::Kind::invalidRequest);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NimbraClientTest, RefusesToSendWhileOffline)
{
    online = false;
    const NimbraClient client = makeClient();
    {
        LogCapture log(QStringLiteral("transport"));
        const auto status = wait(client.health());
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error(), NimbraClientError(NimbraError::transport(QStringLiteral("offline"))));
        EXPECT_EQ(log.containing(QStringLiteral("GET /orlentis/v1/health not sent: offline")).size(), 1);
        EXPECT_EQ(log.lines().size(), 1);
    }
    {
        LogCapture log(QStringLiteral("transport"));
        CancelToken cancel;
        cancel.cancel();
        const auto status = wait(client.health(cancel));
        ASSERT_FALSE(status.has_value());
        EXPECT_TRUE(status.error().isCancelled());
        EXPECT_TRUE(log.lines().isEmpty());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NimbraClientTest, JudgesStatusesAndBodies)
{
    const NimbraClient client = makeClient();
    LogCapture log(QStringLiteral("transport"));

    server.enqueue(FakeAnswer::json(304, ""));
    const auto notModified = wait(client.account(QStringLiteral("SESSION")));
    ASSERT_FALSE(notModified.has_value());
    EXPECT_EQ(notModified.error(), NimbraClientError(NimbraError::status(304)));
    EXPECT_EQ(log.containing(QStringLiteral("GET /orlentis/v1/account refused: HTTP 304")).size(), 1);

    server.enqueue(FakeAnswer::json(304, ""));
    const auto raw = wait(client.moduleResponse({.path = QStringLiteral("account")}));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->status, 304);

    server.enqueue(FakeAnswer::json(200, ""));
    const auto empty = wait(client.account(QStringLiteral("SESSION")));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), NimbraClientError(NimbraError::invalidResponse()));
    EXPECT_EQ(log.containing(QStringLiteral("GET /orlentis/v1/account answered HTTP 200 with 0 bytes this version "
                                            "cannot read"))
                  .size(),
              1);

    server.enqueue(FakeAnswer::json(200, R"({"accountID":"A1"})"));
    EXPECT_EQ(wait(client.account(QStringLiteral("SESSION"))).error(), NimbraClientError(NimbraError::invalidResponse()));

    server.enqueue(FakeAnswer::json(401, kAccountJSON));
    EXPECT_EQ(wait(client.account(QStringLiteral("SESSION"))).error(), NimbraClientError(NimbraError::status(401)));
    server.enqueue(FakeAnswer::json(404, ""));
    EXPECT_EQ(wait(client.deleteAccount(QStringLiteral("SESSION"))).error(), NimbraClientError(NimbraError::status(404)));

    // Sign-out and deletion answer nothing: an empty 2xx body is their success, as is any JSON.
    for (const auto& [status, body] : QList<std::pair<int, QByteArray>>{{204, ""}, {200, ""}, {200, "{}"}, {200, "null"}, {200, "5"}}) {
        server.enqueue(FakeAnswer::json(status, body));
        EXPECT_TRUE(wait(client.signOut(QStringLiteral("SESSION"))).has_value()) << status << body.constData();
        server.enqueue(FakeAnswer::json(status, body));
        EXPECT_TRUE(wait(client.deleteAccount(QStringLiteral("SESSION"))).has_value()) << status << body.constData();
    }
    server.enqueue(FakeAnswer::json(200, "<html>"));
    EXPECT_EQ(wait(client.signOut(QStringLiteral("SESSION"))).error(), NimbraClientError(NimbraError::invalidResponse()));
}

TEST_F(NimbraClientTest, ChecksTheAuthorizationAddress)
{
    const NimbraClient client = makeClient();
    for (const QByteArray& body : {
             QByteArray(R"({"authorizationURL":"https://evil.example.com/auth/authorize?state=S&nonce=NH"})"),
             QByteArray(R"({"authorizationURL":"http://appleid.apple.com/auth/authorize?state=S&nonce=NH"})"),
             QByteArray(R"({"authorizationURL":"https://appleid.apple.com/auth/authorize?state=X&nonce=NH"})"),
             QByteArray(R"({"authorizationURL":"https://appleid.apple.com/auth/authorize?state=S&state=S&nonce=NH"})"),
             QByteArray(R"({"other":"x"})"),
         }) {
        server.enqueue(FakeAnswer::json(200, body));
        const auto url = wait(client.startAppleSignIn("S", "NH", "VH", "dev"));
        ASSERT_FALSE(url.has_value()) << body.constData();
        EXPECT_EQ(url.error(), NimbraClientError(NimbraError::invalidResponse()));
    }
    server.enqueue(FakeAnswer::json(200, R"({"authorizationURL":"https://appleid.apple.com/auth/authorize?state=S&nonce=NH"})"));
    const auto url = wait(client.startAppleSignIn("S", "NH", "VH", "dev"));
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(), "https://appleid.apple.com/auth/authorize?state=S&nonce=NH");
}

TEST_F(NimbraClientTest, MapsTransportFailures)
{
    auto transport = std::make_shared<ScriptedTransport>();
    const NimbraClient client = makeClient(transport);
    transport->answers.push_back(std::unexpected(TransportFailure(TransportFailure::Kind::timedOut)));
    EXPECT_EQ(wait(client.health()).error(), NimbraClientError(NimbraError::transport("unavailable")));

    transport->answers.push_back(std::unexpected(TransportFailure(TransportFailure::Kind::cancelled)));
    EXPECT_TRUE(wait(client.health()).error().isCancelled());

    // An upload that runs out of time is told apart, and tried once more.
    transport->answers.push_back(TransportResponse::make(200, {}, kTicketJSON));
    transport->answers.push_back(std::unexpected(TransportFailure(TransportFailure::Kind::timedOut)));
    transport->answers.push_back(std::unexpected(TransportFailure(TransportFailure::Kind::timedOut)));
    const auto receipt = wait(client.submitDiagnostics(archiveOf(100), "d", "", testDevice(), std::nullopt, std::nullopt));
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), NimbraClientError(NimbraError::transport(NimbraError::uploadTimedOut())));
    ASSERT_EQ(transport->uploads.size(), 5);
    EXPECT_EQ(transport->uploads[3], QByteArray(100, 'z'));
    EXPECT_EQ(transport->uploads[4], QByteArray(100, 'z')); // the second try starts again at the first byte
}

TEST_F(NimbraClientTest, ReportsADripAsUnavailable)
{
    server.enqueue(FakeAnswer{.status = 200, .body = QByteArray(100, ' '), .dripIntervalMs = 50});
    const NimbraClient client = makeClient();
    const auto answer = wait(client.moduleResponse({.path = QStringLiteral("slow"), .timeout = 0.3}));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), NimbraClientError(NimbraError::transport("unavailable")));
}

TEST_F(NimbraClientTest, UploadsDiagnosticsUnderTheTicketAndRetriesOnce)
{
    const NimbraClient client = makeClient();
    const QString archive = archiveOf(300);
    LogCapture log(QStringLiteral("transport"));

    server.enqueue(FakeAnswer::json(200, kTicketJSON));
    server.enqueue(FakeAnswer::json(503, ""));
    server.enqueue(FakeAnswer::json(200, kReceiptJSON));
    const auto receipt = wait(client.submitDiagnostics(archive, "It froze", "person@example.com", testDevice(),
                                                       QStringLiteral("SESSION"), QStringLiteral("playback")));
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->reference, "REF-7");
    ASSERT_EQ(server.requests().size(), 3);
    const CapturedRequest& support = server.requests()[0];
    EXPECT_EQ(support.method + ' ' + support.target, "POST /orlentis/v1/diagnostics");
    EXPECT_EQ(support.header("Authorization"), "Bearer SESSION");
    const QJsonObject body = QJsonDocument::fromJson(support.body).object();
    EXPECT_EQ(bodyKeys(support),
              QStringList({"bytes", "category", "description", "deviceID", "email", "model", "osVersion"}));
    EXPECT_EQ(body.value("bytes").toInteger(), 300);
    ASSERT_EQ(puts().size(), 2);
    for (const CapturedRequest& upload : puts()) {
        EXPECT_EQ(upload.target, "/orlentis/v1/diagnostics/T1/archive");
        EXPECT_EQ(upload.header("Authorization"), "Bearer UPLOAD-SECRET");
        EXPECT_EQ(upload.header("Content-Length"), "300");
        EXPECT_EQ(upload.header("Content-Type"), "application/zip");
        EXPECT_EQ(upload.body, QByteArray(300, 'z'));
    }
    EXPECT_EQ(log.containing(QStringLiteral("Diagnostic archive REF-7 upload failed; trying once more")).size(), 1);
    for (const QString& line : log.lines()) {
        for (const QString secret : {"SESSION", "UPLOAD-SECRET", "person@example.com", "It froze", "playback"})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

TEST_F(NimbraClientTest, RetriesOnlyTheUploadAndOnlyForPassingFailures)
{
    const NimbraClient client = makeClient();
    const QString archive = archiveOf(22);

    server.enqueue(FakeAnswer::json(200, kTicketJSON));
    server.enqueue(FakeAnswer::json(500, ""));
    EXPECT_EQ(wait(client.submitDiagnostics(archive, "", "", testDevice(), {}, {})).error(),
              NimbraClientError(NimbraError::status(500)));
    EXPECT_EQ(puts().size(), 1);

    server.enqueue(FakeAnswer::json(200, kTicketJSON));
    server.enqueue(FakeAnswer::json(503, ""));
    server.enqueue(FakeAnswer::json(503, ""));
    EXPECT_EQ(wait(client.submitDiagnostics(archive, "", "", testDevice(), {}, {})).error(),
              NimbraClientError(NimbraError::status(503)));
    EXPECT_EQ(puts().size(), 3);

    const qsizetype before = server.requests().size();
    server.enqueue(FakeAnswer::json(503, ""));
    EXPECT_EQ(wait(client.submitDiagnostics(archive, "", "", testDevice(), {}, {})).error(),
              NimbraClientError(NimbraError::status(503)));
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(NimbraClientTest, PutsTheTicketIntoThePathAsOneSegment)
{
    const NimbraClient client = makeClient();
    const QString archive = archiveOf(64);

    server.enqueue(FakeAnswer::json(200, R"({"id":"..","reference":"R","uploadToken":"U"})"));
    EXPECT_EQ(wait(client.submitDiagnostics(archive, "", "", testDevice(), {}, {})).error(),
              NimbraClientError(NimbraError::invalidResponse()));
    EXPECT_TRUE(puts().isEmpty());

    server.enqueue(FakeAnswer::json(200, R"({"id":"a/b?c","reference":"R","uploadToken":"U"})"));
    server.enqueue(FakeAnswer::json(200, kReceiptJSON));
    ASSERT_TRUE(wait(client.submitDiagnostics(archive, "", "", testDevice(), {}, {})).has_value());
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(puts()[0].target, "/orlentis/v1/diagnostics/a%2Fb%3Fc/archive");
}

TEST_F(NimbraClientTest, ChecksDiagnosticsInputBeforeSending)
{
    const NimbraClient client = makeClient();
    const auto inputError = [](DiagnosticsInputError::Kind kind) {
        return NimbraClientError(DiagnosticsInputError(kind));
    };
    const QString missing = folder.filePath(QStringLiteral("missing.zip"));
    EXPECT_EQ(wait(client.submitDiagnostics(missing, QString(4001, 'd'), "", testDevice(), {}, {})).error(),
              inputError(DiagnosticsInputError::Kind::descriptionTooLong));
    EXPECT_EQ(wait(client.submitDiagnostics(missing, "", "", testDevice(), {}, {})).error(),
              inputError(DiagnosticsInputError::Kind::emptyArchive));
    EXPECT_EQ(wait(client.submitDiagnostics(folder.path(), "", "", testDevice(), {}, {})).error(),
              inputError(DiagnosticsInputError::Kind::emptyArchive));
    EXPECT_EQ(wait(client.submitDiagnostics(archiveOf(21), "", "", testDevice(), {}, {})).error(),
              inputError(DiagnosticsInputError::Kind::emptyArchive));
    EXPECT_EQ(wait(client.submitDiagnostics(archiveOf(NimbraClient::maximumArchiveBytes + 1), "", "", testDevice(), {}, {}))
                  .error(),
              inputError(DiagnosticsInputError::Kind::archiveTooLarge));
    EXPECT_TRUE(server.requests().isEmpty());

    // The limits themselves pass: the service's refusal is what ends these.
    server.setFallback(FakeAnswer::json(400, ""));
    EXPECT_EQ(wait(client.submitDiagnostics(archiveOf(NimbraClient::maximumArchiveBytes), QString(4000, 'd'), "",
                                            testDevice(), {}, {}))
                  .error(),
              NimbraClientError(NimbraError::status(400)));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(NimbraClientTest, ReadsTheAppsListWithItsTag)
{
    const NimbraClient client = makeClient();
    const QByteArray list = R"({"apps":[)" + kAppJSON + "]}";

    server.enqueue(FakeAnswer::json(304, list));
    const auto unchanged = wait(client.otherApps(QStringLiteral("\"v1\"")));
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_FALSE(unchanged->has_value());
    EXPECT_EQ(server.requests().last().header("If-None-Match"), "\"v1\"");

    server.enqueue(FakeAnswer{.status = 200, .headers = {{"etag", "\"v2\""}}, .body = list});
    const auto fresh = wait(client.otherApps(QString()));
    ASSERT_TRUE(fresh.has_value() && fresh->has_value());
    EXPECT_EQ((*fresh)->apps.size(), 1);
    EXPECT_EQ((*fresh)->apps[0].id, "app1");
    EXPECT_EQ((*fresh)->etag, QStringLiteral("\"v2\""));
    EXPECT_EQ(server.requests().last().header("If-None-Match"), "");

    server.enqueue(FakeAnswer::json(200, list));
    const auto untagged = wait(client.otherApps(std::nullopt));
    ASSERT_TRUE(untagged.has_value() && untagged->has_value());
    EXPECT_FALSE((*untagged)->etag.has_value());
    EXPECT_FALSE(server.requests().last().header("If-None-Match").has_value());

    LogCapture log(QStringLiteral("transport"));
    server.enqueue(FakeAnswer::json(200, "{}"));
    EXPECT_EQ(wait(client.otherApps(std::nullopt)).error(), NimbraClientError(NimbraError::invalidResponse()));
    server.enqueue(FakeAnswer::json(404, ""));
    EXPECT_EQ(wait(client.otherApps(std::nullopt)).error(), NimbraClientError(NimbraError::status(404)));
    EXPECT_TRUE(log.containing(QStringLiteral("refused")).isEmpty());
}

TEST_F(NimbraClientTest, ReportsTapsAndKeepsTheAppInItsSegment)
{
    const NimbraClient client = makeClient();
    server.enqueue(FakeAnswer::json(200, "not json"));
    EXPECT_TRUE(wait(client.recordAppTap("app1", OurAppDestination::appStore)).has_value());
    EXPECT_EQ(server.requests().last().body, R"({"destination":"appstore"})");

    server.enqueue(FakeAnswer::json(500, ""));
    EXPECT_EQ(wait(client.recordAppTap("app1", OurAppDestination::website)).error(),
              NimbraClientError(NimbraError::status(500)));

    server.enqueue(FakeAnswer::json(200, ""));
    EXPECT_TRUE(wait(client.recordAppTap("x/../y", OurAppDestination::website)).has_value());
    EXPECT_EQ(server.requests().last().target, "/orlentis/v1/apps/x%2F..%2Fy/clicks");

    const qsizetype before = server.requests().size();
    for (const QString& id : {QString(".."), QString("."), QString()})
        EXPECT_EQ(wait(client.recordAppTap(id, OurAppDestination::website)).error().kind(),
                  NimbraClientError::Kind::invalidRequest);
    EXPECT_EQ(server.requests().size(), before);
}
