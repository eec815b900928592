#include "OrlentisManaged/ManagedSnapshotDownload.h"

#include "Support/FakeServiceServer.h"
#include "Support/HeldPort.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr qint64 kCap = 25'165'824;

// A loopback HTTPS server whose certificate only the download's injected anchors trust.
struct TlsFixture {
    QTemporaryDir folder;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    std::unique_ptr<FakeServiceServer> server =
        certificate ? std::make_unique<FakeServiceServer>(certificate->serverConfiguration) : nullptr;

    ManagedSnapshotDownload::Options options() const
    {
        QSslConfiguration anchored = QSslConfiguration::defaultConfiguration();
        anchored.setCaCertificates({certificate->certificate});
        return {.tls = anchored};
    }
    QUrl url(const QString& path = QStringLiteral("/config.json")) const
    {
        return QUrl(server->baseURL().toString() + path);
    }
    ManagedSnapshotDownload::Outcome fetch(const QString& path = QStringLiteral("/config.json"),
                                           std::optional<ManagedSnapshotDownload::Options> options = std::nullopt) const
    {
        return QCoro::waitFor(ManagedSnapshotDownload::fetch(url(path), options.value_or(this->options())));
    }
};

QByteArray rawAnswer(const QByteArray& head, const QByteArray& body = {})
{
    return "HTTP/1.1 " + head + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

TEST(ManagedSnapshotDownload, OnlyStatus200WithABodyWithinTheCapSucceeds)
{
    TlsFixture tls;
    ASSERT_TRUE(tls.server);

    struct Case {
        const char* name;
        FakeAnswer answer;
        ManagedSnapshotDownload::Outcome expected;
    };
    const QByteArray atCap(kCap, 'x');
    const std::vector<Case> cases = {
        {"exactly at the cap", FakeAnswer{.status = 200, .body = atCap}, ManagedSnapshotBody{atCap, std::nullopt}},
        {"one byte over", FakeAnswer{.status = 200, .body = atCap + "x"},
         std::unexpected(ManagedSnapshotFailure::tooLarge())},
        {"200 keeps its Retry-After",
         FakeAnswer{.status = 200, .headers = {{"Retry-After", "60"}}, .body = "{}"}, ManagedSnapshotBody{"{}", 60.0}},
        {"204", FakeAnswer{.status = 204, .body = {}}, std::unexpected(ManagedSnapshotFailure::status(204))},
        {"503 with Retry-After", FakeAnswer{.status = 503, .headers = {{"Retry-After", "120"}}},
         std::unexpected(ManagedSnapshotFailure::status(503, 120.0))},
        {"429 asking for a year is clamped to a day",
         FakeAnswer{.status = 429, .headers = {{"Retry-After", "1e300"}}},
         std::unexpected(ManagedSnapshotFailure::status(429, 86'400.0))},
        {"304", FakeAnswer{.status = 304, .body = {}}, std::unexpected(ManagedSnapshotFailure::redirect())},
        {"300", FakeAnswer{.status = 300}, std::unexpected(ManagedSnapshotFailure::redirect())},
    };
    for (const Case& c : cases) {
        tls.server->enqueue(c.answer);
        EXPECT_EQ(tls.fetch(), c.expected) << c.name;
    }
}

TEST(ManagedSnapshotDownload, SendsAPlainGetAndFollowsNoRedirectNorAuthenticationRequest)
{
    TlsFixture tls;
    ASSERT_TRUE(tls.server);
    const QByteArray target = "https://127.0.0.1:" + QByteArray::number(tls.server->port()) + "/elsewhere";
    tls.server->enqueue(FakeAnswer{.status = 301, .headers = {{"Location", target}, {"Set-Cookie", "s=1"}}});
    tls.server->enqueue(FakeAnswer{.status = 302, .headers = {{"Location", "/elsewhere"}}});
    tls.server->setFallback(FakeAnswer{.status = 200, .body = "{}"});
    EXPECT_EQ(tls.fetch(), std::unexpected(ManagedSnapshotFailure::redirect()));
    EXPECT_EQ(tls.fetch(), std::unexpected(ManagedSnapshotFailure::redirect()));
    ASSERT_EQ(tls.server->requests().size(), 2); // the targets were never asked for

    tls.server->enqueue(FakeAnswer{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=\"config\""}}});
    EXPECT_EQ(tls.fetch(), std::unexpected(ManagedSnapshotFailure::status(401)));
    for (const CapturedRequest& request : tls.server->requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/config.json");
        EXPECT_FALSE(request.header("Authorization"));
        EXPECT_FALSE(request.header("Cookie"));
        EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST(ManagedSnapshotDownload, RefusesLargeAnnouncementsAndDecodedBodiesWhileReceiving)
{
    TlsFixture tls;
    ASSERT_TRUE(tls.server);
    // An announced length over the cap ends the transfer before any body byte; the body here is
    // short, so only the header can have refused it.
    tls.server->enqueue(FakeAnswer{.raw = rawAnswer("200 OK\r\nContent-Length: 25165825", "{}")});
    EXPECT_EQ(tls.fetch(), std::unexpected(ManagedSnapshotFailure::tooLarge()));
    // An unreadable or empty length lets the transfer go on.
    tls.server->enqueue(FakeAnswer{.raw = rawAnswer("200 OK\r\nContent-Length: abc", "{}")});
    EXPECT_EQ(tls.fetch(), (ManagedSnapshotBody{"{}", std::nullopt}));

    // A small compressed answer that inflates past the cap.
    QByteArray zlib = qCompress(QByteArray(kCap + 1, '\0'), 9).mid(4);
    tls.server->enqueue(
        FakeAnswer{.raw = rawAnswer("200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " + QByteArray::number(zlib.size()),
                                    zlib)});
    EXPECT_EQ(tls.fetch(), std::unexpected(ManagedSnapshotFailure::tooLarge()));
}

// Each way of getting no answer is told apart, so the display can say what to fix.
TEST(ManagedSnapshotDownload, TransportFailuresSayWhyNoAnswerCame)
{
    using Transport = ManagedSnapshotFailure::Transport;
    TlsFixture tls;
    ASSERT_TRUE(tls.server);
    const auto reason = [](const ManagedSnapshotDownload::Outcome& outcome) {
        return outcome ? std::optional<Transport>() : std::optional(outcome.error().transportReason);
    };

    // The system's anchors do not know the test certificate: full verification refuses it, and
    // the refusal describes the certificate that was refused.
    const auto untrusted = QCoro::waitFor(ManagedSnapshotDownload::fetch(tls.url()));
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, ManagedSnapshotFailure::Kind::transport);
    EXPECT_EQ(untrusted.error().resultCode(), QStringLiteral("transport"));
    EXPECT_EQ(reason(untrusted), Transport::untrustedCertificate);
    ASSERT_TRUE(untrusted.error().certificate);
    const auto& refused = *untrusted.error().certificate;
    EXPECT_EQ(refused.subject, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(refused.selfSigned);
    EXPECT_FALSE(refused.forAnotherName);
    EXPECT_EQ(refused.sha256, QString::fromLatin1(tls.certificate->certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper()));
    EXPECT_TRUE(tls.server->requests().isEmpty());

    // A trusted certificate for another name, and an untrusted one for another name.
    QTemporaryDir otherFolder;
    const auto other = TestCertificate::make(otherFolder.path(), QStringLiteral("DNS:config.example.test"));
    ASSERT_TRUE(other);
    FakeServiceServer otherServer(other->serverConfiguration);
    QSslConfiguration trustsOther = QSslConfiguration::defaultConfiguration();
    trustsOther.setCaCertificates({other->certificate});
    const QUrl otherURL(otherServer.baseURL().toString() + QStringLiteral("/config.json"));
    const auto otherName = QCoro::waitFor(ManagedSnapshotDownload::fetch(otherURL, {.tls = trustsOther}));
    EXPECT_EQ(reason(otherName), Transport::certificateName);
    ASSERT_TRUE(!otherName && otherName.error().certificate);
    EXPECT_EQ(otherName.error().certificate->names, QStringList{QStringLiteral("config.example.test")});
    const auto untrustedOther = QCoro::waitFor(ManagedSnapshotDownload::fetch(otherURL, tls.options()));
    EXPECT_EQ(reason(untrustedOther), Transport::untrustedCertificate);
    ASSERT_TRUE(!untrustedOther && untrustedOther.error().certificate);
    EXPECT_TRUE(untrustedOther.error().certificate->forAnotherName);
    EXPECT_TRUE(otherServer.requests().isEmpty());

    // Plain http is never fetched.
    EXPECT_EQ(QCoro::waitFor(ManagedSnapshotDownload::fetch(QUrl("http://127.0.0.1:1/config.json"), tls.options())),
              std::unexpected(ManagedSnapshotFailure::transport()));

    // A refused connection: the port is held, not listened on, so no other test can take it.
    const test::HeldPort closed;
    ASSERT_TRUE(closed.isHeld());
    const quint16 port = closed.port();
    EXPECT_EQ(QCoro::waitFor(ManagedSnapshotDownload::fetch(QUrl(QStringLiteral("https://127.0.0.1:%1/c").arg(port)),
                                                            tls.options())),
              std::unexpected(ManagedSnapshotFailure::transport(Transport::refused)));

    // A server that never answers ends at the idle limit (short here), and one that stops halfway
    // through the body as too slow.
    auto quick = tls.options();
    quick.idleTimeout = std::chrono::milliseconds(1500);
    quick.wholeTimeout = std::chrono::milliseconds(6000);
    tls.server->enqueue(FakeAnswer{.stall = true});
    EXPECT_EQ(tls.fetch(QStringLiteral("/config.json"), quick),
              std::unexpected(ManagedSnapshotFailure::transport(Transport::noAnswer)));
    tls.server->enqueue(FakeAnswer{.status = 200, .body = "{", .keepOpen = true});
    EXPECT_EQ(tls.fetch(QStringLiteral("/config.json"), quick),
              std::unexpected(ManagedSnapshotFailure::transport(Transport::tooSlow)));
}

TEST(ManagedSnapshotDownload, RetryAfterReadsSecondsAndHttpDatesWithinADay)
{
    const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC);
    struct Case {
        std::optional<QByteArray> header;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"  30 \r\n", 30.0},
        {"+30", 30.0},
        {"1.5", 1.5},
        {"0", 0.0},
        {"-5", std::nullopt},
        {"abc", std::nullopt},
        {"inf", std::nullopt},
        {"1e300", 86'400.0},
        {"1e400", 86'400.0},
        {"86401", 86'400.0},
        {"Mon, 14 Dec 2026 09:00:00 GMT", 3600.0},
        {"Mon, 14 Dec 2026 07:00:00 GMT", std::nullopt},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 86'400.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManagedSnapshotDownload::retryAfter(c.header, now), c.expected) << c.header.value_or("<none>").toStdString();

    EXPECT_EQ(ManagedSnapshotDownload::contentLength("25165824"), 25'165'824);
    EXPECT_EQ(ManagedSnapshotDownload::contentLength("+7"), 7);
    EXPECT_EQ(ManagedSnapshotDownload::contentLength("-1"), -1);
    EXPECT_FALSE(ManagedSnapshotDownload::contentLength(" 7"));
    EXPECT_FALSE(ManagedSnapshotDownload::contentLength("99999999999999999999999"));
}

TEST(ManagedSnapshotFailure, ResultCodes)
{
    EXPECT_EQ(ManagedSnapshotFailure::status(429, 5.0).resultCode(), QStringLiteral("rate-limited"));
    EXPECT_EQ(ManagedSnapshotFailure::status(500).resultCode(), QStringLiteral("http-status"));
    EXPECT_EQ(ManagedSnapshotFailure::redirect().resultCode(), QStringLiteral("redirect"));
    EXPECT_EQ(ManagedSnapshotFailure::tooLarge().resultCode(), QStringLiteral("too-large"));
    EXPECT_EQ(ManagedSnapshotFailure::transport().resultCode(), QStringLiteral("transport"));
    EXPECT_EQ(ManagedSnapshotFailure::transport(ManagedSnapshotFailure::Transport::noAnswer).resultCode(),
              QStringLiteral("transport"));
}
