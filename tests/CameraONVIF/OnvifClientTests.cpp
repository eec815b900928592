#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifNamespace.h"
#include "CameraONVIF/OnvifProfileReader.h"
#include "CameraONVIF/OnvifXML.h"
#include "CameraSupport/CertificateChanges.h"

#include "Support/ChildMemory.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/LogCapture.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QSslCertificate>

#include <cstdio>

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// The device clock runs ten minutes ahead; it reports a UTC time three hours off and a local time
// an hour off (a daylight-saving mix-up), so only local - 1 h is accepted.
const QStringList kSkewedDevice{QStringLiteral("--skew"),        QStringLiteral("600"),
                                QStringLiteral("--utc-error"),   QStringLiteral("10800"),
                                QStringLiteral("--local-error"), QStringLiteral("3600"),
                                QStringLiteral("--xaddr-host"),  QStringLiteral("127.0.0.2"),
                                QStringLiteral("--stream-uri"),  QStringLiteral("rtsp://127.0.0.2:8554/stream")};

std::shared_ptr<OnvifClient> clientFor(const QUrl& url, const QString& password = QStringLiteral("secret"),
                                       OnvifClient::Options options = {})
{
    if (!options.certificatePins)
        options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
    return std::make_shared<OnvifClient>(url, QStringLiteral("admin"), password, std::move(options));
}

OnvifClient::Result<SafeXmlDocument> postClockRequest(OnvifClient& client, const QUrl& url)
{
    // An answer document has no empty state, so it is carried out of the event loop in an optional.
    std::optional<OnvifClient::Result<SafeXmlDocument>> answer;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        answer = co_await client.post(*OnvifXML::getSystemDateAndTime(), url,
                                      QString::fromLatin1(OnvifSOAPAction::kGetSystemDateAndTime));
    }());
    return std::move(*answer);
}

} // namespace

TEST(OnvifClientTests, ResolvesThroughASkewedDeviceClockWithOneCheckSharedByConcurrentCallers)
{
    test::FakeOnvifDevice device(kSkewedDevice);
    ASSERT_TRUE(device.isReady());
    test::LogCapture logs;
    auto client = clientFor(device.url());

    auto first = client->resolveStream(std::nullopt);
    auto second = client->resolveStream(QStringLiteral("  "));
    const auto resolved = QCoro::waitFor(std::move(first));
    const auto again = QCoro::waitFor(std::move(second));
    ASSERT_TRUE(resolved) << resolved.error().errorDescription().toStdString();
    ASSERT_TRUE(again);
    EXPECT_EQ(*resolved, *again);
    // Advertised on 127.0.0.2, used on the configured host.
    EXPECT_EQ(resolved->streamURL, QStringLiteral("rtsp://127.0.0.1:8554/stream"));
    EXPECT_EQ(resolved->mediaURL, device.url(QStringLiteral("/onvif/media_service")).toString());
    EXPECT_EQ(resolved->profileToken, QStringLiteral("profile_1"));
    EXPECT_NEAR(client->dateTimeDelta(), 600, 3);
    EXPECT_TRUE(client->didVerifySystemDateAndTime());

    EXPECT_EQ(device.count(QStringLiteral("GetSystemDateAndTime")), 1);
    EXPECT_EQ(device.count(QStringLiteral("GetCapabilities")), 3);
    EXPECT_EQ(device.count(QStringLiteral("GetProfiles")), 1);
    EXPECT_EQ(device.count(QStringLiteral("GetStreamUri")), 2);
    EXPECT_EQ(device.calls().filter(QStringLiteral("GetStreamUri http /onvif/media_service")).size(), 2);
    EXPECT_TRUE(device.calls().filter(QStringLiteral("GetStreamUri"))[0].contains(QStringLiteral("action=\"\"")));

    device.clearCalls();
    const auto third = QCoro::waitFor(client->resolveStream(QStringLiteral("profile_2")));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->profileToken, QStringLiteral("profile_2"));
    EXPECT_EQ(device.calls().size(), 1);
    EXPECT_EQ(device.count(QStringLiteral("GetStreamUri")), 1);

    EXPECT_TRUE(QCoro::waitFor(client->setSynchronizationPoint(resolved->mediaURL, resolved->profileToken)));
    EXPECT_EQ(device.count(QStringLiteral("SetSynchronizationPoint")), 1);
    EXPECT_TRUE(logs.containing(QStringLiteral("secret")).isEmpty());
    EXPECT_FALSE(logs.containing(QStringLiteral("using the configured host")).isEmpty());
}

TEST(OnvifClientTests, AWrongPasswordCostsAtMostFourLoginsAndOneWhenTheClockMatches)
{
    {
        test::FakeOnvifDevice device(kSkewedDevice);
        ASSERT_TRUE(device.isReady());
        auto client = clientFor(device.url(), QStringLiteral("wrong"));
        const auto resolved = QCoro::waitFor(client->resolveStream(std::nullopt));
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().errorCase(), OrlentisError::Case::authenticationFailed);
        EXPECT_LE(device.count(QStringLiteral("GetCapabilities")), 4);
        EXPECT_FALSE(client->didVerifySystemDateAndTime());
    }
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    auto client = clientFor(device.url(), QStringLiteral("wrong"));
    EXPECT_FALSE(QCoro::waitFor(client->resolveStream(std::nullopt)));
    EXPECT_EQ(device.count(QStringLiteral("GetCapabilities")), 1);
}

// A camera whose clock a restart reset refuses logins signed for the clock it reported until the
// client reads that clock again: a refusal counts only once the clock, read again, has not moved.
// A wrong password costs no more logins for it (cameras lock accounts after a few).
TEST(OnvifClientTests, ARefusalCountsOnlyOnceTheDeviceClockReadAgainHasNotMoved)
{
    {
        SCOPED_TRACE("clock reset by a restart, set right just after the client read it");
        test::FakeOnvifDevice device({QStringLiteral("--boot-clock"), QStringLiteral("-800000000")});
        ASSERT_TRUE(device.isReady());
        auto client = clientFor(device.url());
        const auto resolved = QCoro::waitFor(client->resolveStream(std::nullopt));
        ASSERT_TRUE(resolved) << resolved.error().errorDescription().toStdString();
        EXPECT_NEAR(client->dateTimeDelta(), 0, 3);
        EXPECT_EQ(device.count(QStringLiteral("GetSystemDateAndTime")), 2);
    }
    {
        SCOPED_TRACE("clock moved after the login was accepted");
        test::FakeOnvifDevice device;
        ASSERT_TRUE(device.isReady());
        auto client = clientFor(device.url());
        ASSERT_TRUE(QCoro::waitFor(client->resolveStream(std::nullopt)));
        ASSERT_TRUE(device.setClockSkew(3600));
        device.clearCalls();
        const auto resolved = QCoro::waitFor(client->resolveStream(QStringLiteral("profile_2")));
        ASSERT_TRUE(resolved) << resolved.error().errorDescription().toStdString();
        EXPECT_EQ(device.count(QStringLiteral("GetSystemDateAndTime")), 1);
        EXPECT_EQ(device.logins(), 2);
        EXPECT_NEAR(client->dateTimeDelta(), 3600, 3);
        device.clearCalls();
        EXPECT_TRUE(QCoro::waitFor(client->setSynchronizationPoint(resolved->mediaURL, resolved->profileToken)));
        EXPECT_EQ(device.logins(), 1);
    }
    struct WrongPassword {
        const char* name;
        QStringList device;
        qsizetype logins;
    };
    // The skewed device reports four distinct candidate clocks, each tried once.
    for (const WrongPassword& wrong : {WrongPassword{"clock matching the local one", {}, 1},
                                       WrongPassword{"skewed clock", kSkewedDevice, 4}}) {
        SCOPED_TRACE(wrong.name);
        test::FakeOnvifDevice device(wrong.device);
        ASSERT_TRUE(device.isReady());
        auto client = clientFor(device.url(), QStringLiteral("wrong"));
        const auto resolved = QCoro::waitFor(client->resolveStream(std::nullopt));
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().errorCase(), OrlentisError::Case::authenticationFailed);
        EXPECT_EQ(device.logins(), wrong.logins);
    }
}

// Devices refuse a login with the SOAP fault NotAuthorized (here over HTTP 400) or with a 401 to
// the answer of their Digest challenge: either is an authentication failure that says so, which
// playback does not retry. So is a 401 that offered no Digest challenge to answer.
TEST(OnvifClientTests, ARefusedLoginIsAnAuthenticationFailureThatSaysSo)
{
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    const QString host = device.url().authority();
    struct Case {
        const char* name;
        QString username;
        QString password;
        QString path;
        QString description;
    };
    const Case cases[] = {
        {"wrong password", QStringLiteral("admin"), QStringLiteral("wrong"), QStringLiteral("/onvif/device_service"),
         QStringLiteral("Authentication failed: The camera at %1 refused the user name or password.").arg(host)},
        {"wrong user name", QStringLiteral("root"), QStringLiteral("secret"), QStringLiteral("/onvif/device_service"),
         QStringLiteral("Authentication failed: The camera at %1 refused the user name or password.").arg(host)},
        {"no credentials", QString(), QString(), QStringLiteral("/onvif/device_service"),
         QStringLiteral("Authentication failed: The camera at %1 asks for a user name and password.").arg(host)},
        {"refused Digest answer", QStringLiteral("admin"), QStringLiteral("wrong"),
         QStringLiteral("/digest/onvif/device_service"),
         QStringLiteral("Authentication failed: The camera at %1 refused the user name or password.").arg(host)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnvifClient::Options options;
        options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
        OnvifClient client(device.url(c.path), c.username, c.password, options);
        const auto inspection = QCoro::waitFor(client.inspect());
        ASSERT_FALSE(inspection);
        EXPECT_EQ(inspection.error().errorCase(), OrlentisError::Case::authenticationFailed);
        EXPECT_EQ(inspection.error().errorDescription(), c.description);
    }
    auto client = clientFor(device.url());
    const auto unanswered = postClockRequest(*client, device.url(QStringLiteral("/html401/x")));
    ASSERT_FALSE(unanswered);
    EXPECT_EQ(unanswered.error().errorCase(), OrlentisError::Case::authenticationFailed);
}

// A user name stored with control characters or a bidirectional override cannot be written into
// XML or a header: no request carries it, and the error says what to change.
TEST(OnvifClientTests, AUserNameWithControlCharactersIsNeverSent)
{
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    const QString sentence = QStringLiteral(
        "The user name of this camera contains control characters. Edit the camera to remove them.");
    for (const QString& username : {QStringLiteral("ad\x01min"), QStringLiteral("ad\u202Emin"),
                                    QStringLiteral("admin\r\nX-Injected: 1")}) {
        SCOPED_TRACE(username.toStdString());
        device.clearCalls();
        OnvifClient::Options options;
        options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
        OnvifClient client(device.url(), username, QStringLiteral("secret"), options);
        const auto inspection = QCoro::waitFor(client.inspect());
        ASSERT_FALSE(inspection);
        EXPECT_EQ(inspection.error().errorDescription(), sentence);
        EXPECT_EQ(device.count(QStringLiteral("GetCapabilities")), 0);

        // Nor does it answer a Digest challenge, or go out with an event request.
        device.clearCalls();
        const auto challenged = postClockRequest(client, device.url(QStringLiteral("/digest/onvif/device_service")));
        ASSERT_FALSE(challenged);
        EXPECT_EQ(challenged.error().errorDescription(), sentence);
        const auto event = QCoro::waitFor(client.eventRequest(
            device.url(QStringLiteral("/onvif/event_service")),
            QStringLiteral("http://www.onvif.org/ver10/events/wsdl/EventPortType/GetEventPropertiesRequest"),
            QStringLiteral("<tev:GetEventProperties/>"), {}, 5));
        ASSERT_FALSE(event);
        ASSERT_NE(event.error().clientError(), nullptr);
        EXPECT_EQ(event.error().clientError()->errorDescription(), sentence);
        const QStringList calls = device.calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_TRUE(calls[0].contains(QStringLiteral("auth= "))) << calls[0].toStdString();
    }
}

TEST(OnvifClientTests, RedirectsAreFollowedWithTheSamePostOnlyOnTheSameHostAndNeverDownward)
{
    test::FakeOnvifDevice device({QStringLiteral("--https")});
    ASSERT_TRUE(device.isReady());
    auto client = clientFor(device.url(QStringLiteral("/to-https/onvif/device_service")));
    const QUrl start = device.url(QStringLiteral("/to-https/onvif/device_service"));

    ASSERT_TRUE(postClockRequest(*client, start));
    QStringList calls = device.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("GetSystemDateAndTime http /to-https/onvif/device_service")));
    EXPECT_TRUE(calls[1].startsWith(QStringLiteral("GetSystemDateAndTime https /onvif/device_service")));
    EXPECT_EQ(calls[0].section(QStringLiteral("contentType="), 1), calls[1].section(QStringLiteral("contentType="), 1));
    device.clearCalls();
    // Learned: the next call goes straight to https.
    ASSERT_TRUE(postClockRequest(*client, start));
    calls = device.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("GetSystemDateAndTime https /onvif/device_service")));

    struct Refused {
        QUrl url;
        int calls;
    };
    for (const Refused& refused : {Refused{device.url(QStringLiteral("/to-foreign/onvif/device_service")), 1},
                                   Refused{device.url(QStringLiteral("/to-http/onvif/device_service"), true), 1},
                                   Refused{device.url(QStringLiteral("/loop-a/onvif/device_service")), 6}}) {
        device.clearCalls();
        auto other = clientFor(refused.url);
        const auto answer = postClockRequest(*other, refused.url);
        ASSERT_FALSE(answer) << refused.url.toString().toStdString();
        EXPECT_EQ(answer.error().statusCode(), 307);
        EXPECT_EQ(device.calls().size(), refused.calls) << refused.url.toString().toStdString();
    }
}

TEST(OnvifClientTests, HttpAuthenticationIsDigestOnPlainHttpAndBasicOnlyOverTLS)
{
    test::FakeOnvifDevice device({QStringLiteral("--https")});
    ASSERT_TRUE(device.isReady());
    auto client = clientFor(device.url());

    ASSERT_TRUE(postClockRequest(*client, device.url(QStringLiteral("/digest/onvif/device_service"))));
    QStringList calls = device.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].contains(QStringLiteral("auth=Digest")));

    device.clearCalls();
    auto wrong = clientFor(device.url(), QStringLiteral("wrong"));
    const auto refused = postClockRequest(*wrong, device.url(QStringLiteral("/digest/onvif/device_service")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorCase(), OrlentisError::Case::authenticationFailed);
    EXPECT_EQ(device.calls().size(), 2);

    // Basic over plain HTTP is never answered: nothing was refused, and the sentence says how to
    // reach the camera with its password protected.
    device.clearCalls();
    const QUrl plain = device.url(QStringLiteral("/basic/onvif/device_service"));
    const auto plainBasic = postClockRequest(*client, plain);
    ASSERT_FALSE(plainBasic);
    EXPECT_EQ(plainBasic.error().errorCase(), OrlentisError::Case::invalidConfiguration);
    EXPECT_EQ(plainBasic.error().errorDescription(),
              QStringLiteral("The camera at 127.0.0.1:%1 asks for its password unprotected (Basic "
                             "login over plain HTTP), which Orlentis never sends. Use the camera's HTTPS address, or turn on "
                             "Digest login in the camera's settings.")
                  .arg(plain.port()));
    EXPECT_EQ(device.calls().size(), 1);

    device.clearCalls();
    ASSERT_TRUE(postClockRequest(*client, device.url(QStringLiteral("/basic/onvif/device_service"), true)));
    calls = device.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].contains(QStringLiteral("auth=Basic")));
}

// A device that gives no answer at all is given up after one wait, not one per request of the
// clock check, and the sentence says that wait as a person would.
TEST(OnvifClientTests, ADeviceThatNeverAnswersIsGivenUpAfterOneWaitSaidInWords)
{
    test::FakeOnvifDevice device({QStringLiteral("--hang"), QStringLiteral("GetSystemDateAndTime"), QStringLiteral("--hang"),
                                  QStringLiteral("GetCapabilities"), QStringLiteral("--hang"), QStringLiteral("GetProfiles")});
    ASSERT_TRUE(device.isReady());
    OnvifClient::Options options;
    options.idleTimeout = std::chrono::milliseconds(1500);
    auto client = clientFor(device.url(), QStringLiteral("secret"), options);
    const auto inspection = QCoro::waitFor(client->inspect());
    ASSERT_FALSE(inspection);
    EXPECT_EQ(inspection.error().errorDescription(),
              QStringLiteral("The camera at 127.0.0.1:%1 did not answer within 1.5 seconds.").arg(device.url().port()));
    EXPECT_EQ(device.count(QStringLiteral("GetSystemDateAndTime")), 1);
    EXPECT_EQ(device.count(QStringLiteral("GetCapabilities")), 0) << "the silent device was asked again";

    struct Wait {
        std::chrono::milliseconds wait;
        const char* said;
    };
    const Wait waits[] = {{std::chrono::milliseconds(60000), "a minute"},
                          {std::chrono::milliseconds(120000), "2 minutes"},
                          {std::chrono::milliseconds(1000), "a second"},
                          {std::chrono::milliseconds(4000), "4 seconds"},
                          {std::chrono::milliseconds(250), "0.25 seconds"}};
    for (const Wait& w : waits) {
        EXPECT_EQ(OnvifClient::unansweredSentence(QStringLiteral("cam.lan"), w.wait),
                  QStringLiteral("The camera at cam.lan did not answer within %1.").arg(QLatin1String(w.said)));
    }
    EXPECT_EQ(OnvifClient::Options().idleTimeout, std::chrono::minutes(1));
}

// A device that is starting up answers 503 with its web server's page: it is said to be busy, which
// playback retries, never that the address is no ONVIF camera's.
TEST(OnvifClientTests, ABusyDeviceIsSaidToBeBusy)
{
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    auto client = clientFor(device.url(QStringLiteral("/busy503/onvif/device_service")));
    const auto inspection = QCoro::waitFor(client->inspect());
    ASSERT_FALSE(inspection);
    EXPECT_EQ(inspection.error().errorCase(), OrlentisError::Case::failed);
    EXPECT_EQ(inspection.error().errorDescription(),
              QStringLiteral("The camera at 127.0.0.1:%1 is busy or still starting up: it answered 503 Service Unavailable.")
                  .arg(device.url().port()));
}

TEST(OnvifClientTests, ACertificateOtherThanThePinnedOneIsRefusedBeforeAnythingIsSent)
{
    test::FakeOnvifDevice device({QStringLiteral("--https")});
    ASSERT_TRUE(device.isReady());
    const QUrl url = device.url(QStringLiteral("/onvif/device_service"), true);
    auto pins = std::make_shared<OnvifCertificatePins>(nullptr);
    const auto anyOther = QSslCertificate::fromPath(QStringLiteral("/etc/ssl/certs/*.pem"), QSsl::Pem,
                                                    QSslCertificate::PatternSyntax::Wildcard);
    ASSERT_FALSE(anyOther.isEmpty());
    pins->evaluate(url.host(), url.port(), anyOther.first());

    OnvifClient::Options options;
    options.certificatePins = pins;
    auto client = clientFor(url, QStringLiteral("secret"), options);
    const auto answer = postClockRequest(*client, url);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().errorDescription(), QStringLiteral("The certificate of 127.0.0.1 has changed."));
    EXPECT_TRUE(device.calls().isEmpty());

    // The refused leaf is kept for the person, with the pinned one's fingerprint beside it.
    const auto change = CertificateChanges::shared().forSentence(answer.error().errorDescription());
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->store, CertificateChange::Store::onvif);
    EXPECT_EQ(change->port, url.port());
    EXPECT_EQ(change->pinned, QCryptographicHash::hash(anyOther.first().toDer(), QCryptographicHash::Sha256));
    const QSslCertificate presented(change->presented, QSsl::Der);
    ASSERT_FALSE(presented.isNull());
    EXPECT_EQ(pins->evaluate(url.host(), url.port(), anyOther.first()), OnvifCertificatePins::Verdict::trusted);

    // Accepted: exactly that leaf is pinned, and the device answers.
    pins->pin(url.host(), url.port(), presented);
    EXPECT_EQ(pins->pinnedFingerprint(url.host(), url.port()), QCryptographicHash::hash(presented.toDer(), QCryptographicHash::Sha256));
    EXPECT_TRUE(postClockRequest(*client, url));
    EXPECT_TRUE(postClockRequest(*client, url));
}

TEST(OnvifClientTests, HostileAndFailedAnswersBecomeShortErrorsWithoutTheirContent)
{
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    test::LogCapture logs;
    OnvifClient::Options options;
    options.totalDeadline = std::chrono::milliseconds(1500);
    auto client = clientFor(device.url(), QStringLiteral("secret"), options);
    struct Case {
        const char* path;
        OrlentisError::Case errorCase;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"/doctype/x", OrlentisError::Case::networkInvalidResponse, 0, nullptr},
        {"/notxml/x", OrlentisError::Case::networkInvalidResponse, 0, nullptr},
        {"/fault500/x", OrlentisError::Case::networkRequestFailed, 500, "The device is busy"},
        {"/fault200/x", OrlentisError::Case::networkRequestFailed, 200, "Not allowed right now"},
        {"/html401/x", OrlentisError::Case::authenticationFailed, 0, nullptr},
        {"/huge/x", OrlentisError::Case::failed, 0, nullptr},
        {"/trickle/x", OrlentisError::Case::failed, 0, nullptr},
    };
    for (const Case& c : cases) {
        QElapsedTimer elapsed;
        elapsed.start();
        const auto answer = postClockRequest(*client, device.url(QString::fromLatin1(c.path)));
        ASSERT_FALSE(answer) << c.path;
        EXPECT_EQ(answer.error().errorCase(), c.errorCase) << c.path;
        EXPECT_LT(elapsed.elapsed(), 30000) << c.path;
        if (c.status) {
            EXPECT_EQ(answer.error().statusCode(), c.status) << c.path;
        }
        if (c.message) {
            EXPECT_EQ(answer.error().message(), QString::fromLatin1(c.message)) << c.path;
        }
        EXPECT_LE(answer.error().errorDescription().size(), 300) << c.path;
        EXPECT_FALSE(answer.error().errorDescription().contains(QStringLiteral("ENTITY-TEXT-LEAK")));
    }
    EXPECT_TRUE(logs.containing(QStringLiteral("ENTITY-TEXT-LEAK")).isEmpty());
    EXPECT_FALSE(logs.containing(QStringLiteral("not accepted")).isEmpty());
}

TEST(OnvifClientTests, InspectionReadsIdentityAndProfilesAndToleratesNoDeviceInformation)
{
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    auto client = clientFor(device.url());
    const auto inspection = QCoro::waitFor(client->inspect());
    ASSERT_TRUE(inspection) << inspection.error().errorDescription().toStdString();
    EXPECT_EQ(inspection->endpoint, device.url());
    EXPECT_EQ(inspection->mediaURL, device.url(QStringLiteral("/onvif/media_service")));
    ASSERT_TRUE(inspection->information);
    EXPECT_EQ(inspection->deviceIdentity.serialNumber, QStringLiteral("SN-0001"));
    ASSERT_EQ(inspection->profiles.size(), 2);
    EXPECT_EQ(inspection->profiles[1].title(), QStringLiteral("Sub"));
    EXPECT_EQ(device.count(QStringLiteral("GetCapabilities")), 1);
    const auto identity = QCoro::waitFor(client->identify());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->manufacturer, QStringLiteral("Fake"));
}

TEST(OnvifClientTests, AnEndlessAnswerIsAbortedWithinBoundedMemory)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory and allocator are part of the measured resident set";
#endif
    if (const auto url = test::memoryChildValue()) {
        auto client = clientFor(QUrl(*url));
        test::markMemoryStart();
        const auto answer = postClockRequest(*client, QUrl(*url));
        EXPECT_FALSE(answer);
        test::markMemoryPeak();
        return;
    }
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    const test::ChildMemory memory = test::runMemoryChild(QStringLiteral("OnvifClientTests.AnEndlessAnswerIsAbortedWithinBoundedMemory"),
                                                          device.url(QStringLiteral("/endless/x")).toString());
    ASSERT_GT(memory.startKiB, 0) << memory.output.constData();
    ASSERT_GT(memory.peakKiB, 0) << memory.output.constData();
    // The answer is cut at 4 MiB; the reply buffers at most a little more while the abort lands.
    EXPECT_LT(memory.peakKiB - memory.startKiB, 16 * 1024);
    std::printf("endless answer: peak %lld KiB above the start\n", static_cast<long long>(memory.peakKiB - memory.startKiB));
}

TEST(OnvifClientTests, AProfileFloodStopsTheParserWithinBoundedMemory)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory and allocator are part of the measured resident set";
#endif
    if (const auto url = test::memoryChildValue()) {
        auto client = clientFor(QUrl(*url));
        test::markMemoryStart();
        const auto profiles = QCoro::waitFor(client->getProfiles(QUrl(*url)));
        if (profiles)
            std::printf("profiles=%lld\n", static_cast<long long>(profiles->size()));
        else
            std::printf("profiles refused\n");
        test::markMemoryPeak();
        return;
    }
    test::FakeOnvifDevice device({QStringLiteral("--bare-profiles"), QStringLiteral("100000")});
    ASSERT_TRUE(device.isReady());
    const test::ChildMemory memory = test::runMemoryChild(QStringLiteral("OnvifClientTests.AProfileFloodStopsTheParserWithinBoundedMemory"),
                                                          device.url(QStringLiteral("/onvif/media_service")).toString());
    ASSERT_GT(memory.startKiB, 0) << memory.output.constData();
    ASSERT_GT(memory.peakKiB, 0) << memory.output.constData();
    // The parser stops at the answer's element cap, long before the 100,000th profile.
    EXPECT_TRUE(memory.output.contains("profiles refused\n")) << memory.output.constData();
    EXPECT_LT(memory.peakKiB - memory.startKiB, 32 * 1024);
    std::printf("100,000 profiles: peak %lld KiB above the start\n",
                static_cast<long long>(memory.peakKiB - memory.startKiB));
}
