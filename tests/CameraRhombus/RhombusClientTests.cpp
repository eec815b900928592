#include "CameraRhombus/RhombusClient.h"

#include "Support/FakeServiceServer.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::TestCertificate;

namespace {

const QString kKey = QStringLiteral("key-abc-123");

struct Fixture {
    QTemporaryDir folder;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    FakeServiceServer server{certificate->serverConfiguration};
    QDateTime clock = QDateTime(QDate(2015, 10, 21), QTime(7, 28, 0), Qt::UTC);

    RhombusOrganizationRecord record(QString key = kKey) const
    {
        auto record = RhombusOrganizationRecord::make(QUuid::fromString(u"7d1e5a0c-2b7a-4c54-9a43-1f0e2d6b8c11"_qs),
                                                      u"Rhombus"_qs, key, RhombusRegion::unitedStates, std::nullopt, {}, {});
        record.apiKey = key; // stored as given, as a later edit may
        return record;
    }
    RhombusClient::Options options(bool trusted = true)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (trusted)
            tls.setCaCertificates({certificate->certificate});
        QUrl base = server.baseURL();
        base.setPath(u"/api"_qs);
        return {.apiBaseURL = base, .sslConfiguration = tls, .now = [this] { return clock; }, .transport = {}};
    }
    int hits(const QByteArray& path) const
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.target == path ? 1 : 0;
        return count;
    }
};

template <typename T>
OrlentisError errorOf(const RhombusResult<T>& result)
{
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().isCancelled());
    return result.error().error();
}

} // namespace

TEST(RhombusClient, SendsTheKeyInItsHeadersAndDecodesAnswers)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    RhombusClient client(f.record(), f.options());
    f.server.enqueue(FakeAnswer::json(200, R"({"org":{"uuid":"org-9","name":"  Acme Labs \n"}})"));
    const auto record = QCoro::waitFor(client.currentOrganizationRecord());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->orgUUID, u"org-9"_qs);
    EXPECT_EQ(record->name, u"Acme Labs"_qs);
    EXPECT_EQ(client.learnedDetails()->uuid, u"org-9"_qs);

    ASSERT_EQ(f.server.requests().size(), 1);
    const auto& request = f.server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/org/getOrgV2");
    EXPECT_EQ(request.header("x-auth-scheme"), QByteArray("api-token"));
    EXPECT_EQ(request.header("x-auth-apikey"), kKey.toUtf8());
    EXPECT_EQ(request.header("accept"), QByteArray("application/json"));
    EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(request.body, "{}");

    f.server.enqueue(FakeAnswer::json(200, "{}"));
    const auto alerts = QCoro::waitFor(client.policyAlerts(std::nullopt, {}, 50));
    ASSERT_TRUE(alerts.has_value());
    EXPECT_TRUE(alerts->isEmpty());
    EXPECT_EQ(f.server.requests().last().body, R"({"maxResults":50})");

    f.server.enqueue(FakeAnswer::json(200, "{}"));
    const QDateTime after = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    (void)QCoro::waitFor(client.policyAlerts(after, {u"cam-1"_qs}, 10));
    EXPECT_EQ(f.server.requests().last().body,
              R"({"afterTimestampMs":1700000000123,"deviceFilter":["cam-1"],"maxResults":10})");
}

TEST(RhombusClient, ClassifiesFailedAnswers)
{
    struct Case {
        FakeAnswer answer;
        OrlentisError::Case errorCase;
        std::int64_t status;
        QString message;
    };
    const QString path = u"/camera/getMinimalCameraStateList"_qs;
    const Case cases[] = {
        {FakeAnswer::json(200, R"({"error":true,"errorMsg":"Bad filter"})"), OrlentisError::Case::networkRequestFailed, 200,
         u"Rhombus "_qs + path + u": Bad filter"_qs},
        {FakeAnswer::json(200, R"({"error":true})"), OrlentisError::Case::networkRequestFailed, 200,
         u"Rhombus "_qs + path + u": The request failed."_qs},
        {FakeAnswer::json(200, R"({"error":true,"errorCode":"E42"})"), OrlentisError::Case::networkRequestFailed, 200,
         u"Rhombus "_qs + path + u": E42"_qs},
        {FakeAnswer::json(200, R"({"error":true,"errorMsg":""})"), OrlentisError::Case::networkRequestFailed, 200,
         u"Rhombus "_qs + path + u": "_qs},
        {FakeAnswer::json(500, R"({"errorCode":"E42"})"), OrlentisError::Case::networkRequestFailed, 500,
         u"Rhombus "_qs + path + u": internal server error"_qs},
        {FakeAnswer::json(500, "<html>oops</html>"), OrlentisError::Case::networkRequestFailed, 500,
         u"Rhombus "_qs + path + u": internal server error"_qs},
        {FakeAnswer::json(503, R"({"msg":"Down\u0007 for\nmaintenance"})"), OrlentisError::Case::networkRequestFailed, 503,
         u"Rhombus "_qs + path + u": Down formaintenance"_qs},
        {FakeAnswer{.status = 302, .headers = {{"Location", "https://127.0.0.1:1/elsewhere"}}, .body = ""},
         OrlentisError::Case::networkRequestFailed, 302, u"Rhombus "_qs + path + u": redirected"_qs},
        {FakeAnswer::json(200, R"({"cameraStates":[{"name":"no uuid"}]})"), OrlentisError::Case::networkInvalidResponse, 0, {}},
        {FakeAnswer::json(200, "not json"), OrlentisError::Case::networkInvalidResponse, 0, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        RhombusClient client(f.record(), f.options());
        f.server.enqueue(c.answer);
        const OrlentisError error = errorOf(QCoro::waitFor(client.cameraStates()));
        EXPECT_EQ(error.errorCase(), c.errorCase) << c.answer.body.toStdString();
        EXPECT_EQ(error.statusCode(), c.status) << c.answer.body.toStdString();
        EXPECT_EQ(error.message(), c.message) << c.answer.body.toStdString();
        EXPECT_EQ(f.server.requests().size(), 1);
    }

    // A long service text is cut.
    Fixture f;
    RhombusClient client(f.record(), f.options());
    f.server.enqueue(FakeAnswer::json(400, R"({"errorMsg":")" + QByteArray(1000, 'x') + R"("})"));
    EXPECT_EQ(errorOf(QCoro::waitFor(client.cameraStates())).message().size(), (u"Rhombus "_qs + path + u": "_qs).size() + 300);
    // A numeric errorCode makes the envelope unreadable: the flag is not seen and the wrapper decodes.
    f.server.enqueue(FakeAnswer::json(200, R"({"error":true,"errorCode":7,"cameraStates":[]})"));
    EXPECT_TRUE(QCoro::waitFor(client.cameraStates()).has_value());
}

TEST(RhombusClient, LatchesOnlyAnUnauthorizedOrFlaggedKey)
{
    const QString rejected = u"Rhombus rejected the API key. Check the key and its permissions in the Rhombus Console."_qs;
    Fixture f;
    orlentis::test::LogCapture log(u"Rhombus"_qs);
    RhombusClient client(f.record(), f.options());

    // A 403 from one call fails that call alone.
    f.server.enqueue(FakeAnswer::json(403, "{}"));
    EXPECT_EQ(errorOf(QCoro::waitFor(client.locations())).text(), rejected);
    EXPECT_FALSE(client.hasAuthenticationFailure());
    f.server.enqueue(FakeAnswer::json(200, R"({"locations":[{"uuid":"l1","name":"HQ"}]})"));
    ASSERT_TRUE(QCoro::waitFor(client.locations()).has_value());

    // A flag inside a 200 latches: later calls fail without traffic.
    f.server.enqueue(FakeAnswer::json(200, R"({"authenticationFailed":true})"));
    EXPECT_EQ(errorOf(QCoro::waitFor(client.cameraStates())).errorCase(), OrlentisError::Case::authenticationFailed);
    EXPECT_TRUE(client.hasAuthenticationFailure());
    const auto before = f.server.requests().size();
    EXPECT_EQ(errorOf(QCoro::waitFor(client.rawStreams())).text(), rejected);
    EXPECT_EQ(f.server.requests().size(), before);
    ASSERT_TRUE(client.retryAuthentication().has_value());
    EXPECT_FALSE(client.hasAuthenticationFailure());

    // A 401 with a body that is no JSON latches too; a new key forgets it.
    f.server.enqueue(FakeAnswer::json(401, "denied"));
    EXPECT_EQ(errorOf(QCoro::waitFor(client.cameraStates())).errorCase(), OrlentisError::Case::authenticationFailed);
    EXPECT_TRUE(client.hasAuthenticationFailure());
    client.update(f.record(u"other-key"_qs));
    EXPECT_FALSE(client.hasAuthenticationFailure());

    const QStringList warnings = log.containing(u"Rhombus rejected the API key organization="_qs);
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_TRUE(warnings.first().contains(u"organization=7D1E5A0C-2B7A-4C54-9A43-1F0E2D6B8C11 path=/location/getLocations status=403"_qs))
        << warnings.first().toStdString();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
}

TEST(RhombusClient, CoolsDownAfterRateLimiting)
{
    Fixture f;
    RhombusClient client(f.record(), f.options());
    f.server.enqueue(FakeAnswer{.status = 429, .headers = {{"Retry-After", "5"}}, .body = "{}"});
    const OrlentisError limited = errorOf(QCoro::waitFor(client.cameraStates()));
    EXPECT_EQ(limited.statusCode(), 429);
    EXPECT_EQ(limited.message(), u"Rhombus is limiting requests. Orlentis will wait 5 seconds before asking again."_qs);

    f.clock = f.clock.addSecs(4);
    EXPECT_EQ(errorOf(QCoro::waitFor(client.organizationDetails())).message(), limited.message());
    EXPECT_EQ(f.server.requests().size(), 1);
    EXPECT_EQ(client.retryAuthentication().error().message(), limited.message());

    f.clock = f.clock.addSecs(1);
    f.server.enqueue(FakeAnswer{.status = 429, .headers = {{"Retry-After", "Wed, 21 Oct 2015 07:29:35 GMT"}}, .body = "{}"});
    EXPECT_EQ(errorOf(QCoro::waitFor(client.cameraStates())).message(),
              u"Rhombus is limiting requests. Orlentis will wait 90 seconds before asking again."_qs);
    EXPECT_EQ(f.server.requests().size(), 2);

    f.clock = f.clock.addSecs(2);
    f.server.enqueue(FakeAnswer{.status = 429, .headers = {{"Retry-After", "2.7"}}, .body = "{}"});
    client.update(f.record(u"new-key"_qs)); // a new key starts afresh
    EXPECT_EQ(errorOf(QCoro::waitFor(client.cameraStates())).message(),
              u"Rhombus is limiting requests. Orlentis will wait 2 seconds before asking again."_qs);
    EXPECT_EQ(f.server.requests().last().header("x-auth-apikey"), QByteArray("new-key"));
}

TEST(RhombusClient, RefusesUnsafeKeysAndUntrustedPeers)
{
    Fixture f;
    RhombusClient empty(f.record(QString()), f.options());
    EXPECT_EQ(errorOf(QCoro::waitFor(empty.cameraStates())).text(),
              u"This Rhombus organization has no API key. Add one from the Rhombus Console."_qs);
    for (const QString& key : {u"abc\r\nX-Injected: 1"_qs, u"abc\n"_qs, u"a\u0001b"_qs}) {
        RhombusClient client(f.record(key), f.options());
        EXPECT_EQ(errorOf(QCoro::waitFor(client.cameraStates())).errorCase(), OrlentisError::Case::invalidConfiguration);
    }
    EXPECT_TRUE(f.server.requests().isEmpty());

    // A self-signed peer without the test anchor: nothing is sent.
    RhombusClient untrusting(f.record(), f.options(false));
    const OrlentisError error = errorOf(QCoro::waitFor(untrusting.cameraStates()));
    EXPECT_EQ(error.errorCase(), OrlentisError::Case::streamingConnectionFailed);
    EXPECT_TRUE(error.text().startsWith(u"Rhombus could not be reached: "_qs)) << error.text().toStdString();
    EXPECT_TRUE(f.server.requests().isEmpty());
}

// Stop means stop: a call the service never answers ends cancelled within a second of a key edit
// or of the client's end, not at the request's time limit.
TEST(RhombusClient, AKeyEditOrTheClientsEndCancelsRunningCallsAtOnce)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "client destroyed" : "key replaced");
        Fixture f;
        auto client = std::make_unique<RhombusClient>(f.record(), f.options());
        f.server.enqueue(FakeAnswer{.stall = true});
        std::optional<RhombusResult<QList<RhombusCameraState>>> result;
        auto task = [](RhombusClient* client, auto& out) -> QCoro::Task<> { out = co_await client->cameraStates(); }(client.get(), result);
        ASSERT_TRUE(test::waitUntil([&] { return !f.server.requests().isEmpty(); }, 5000));
        QElapsedTimer clock;
        clock.start();
        if (destroy)
            client.reset();
        else
            client->update(f.record(u"replaced"_qs));
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 5000)) << "the call was not cancelled";
        EXPECT_LT(clock.elapsed(), 1000);
        if (result) {
            ASSERT_FALSE(result->has_value());
            EXPECT_TRUE(result->error().isCancelled());
        }
    }
}

TEST(RhombusClient, DropsAnswersOfAReplacedKey)
{
    Fixture f;
    RhombusClient client(f.record(), f.options());
    f.server.enqueue(FakeAnswer{.status = 200, .body = R"({"cameraStates":[]})", .dripIntervalMs = 50});
    auto pending = client.cameraStates();
    QTimer::singleShot(100, [&] { client.update(f.record(u"replaced"_qs)); });
    const auto result = QCoro::waitFor(std::move(pending));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().isCancelled());
}
