#include "NimbraTransport/QtNetworkTransport.h"

#include "Support/ChildMemory.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

using namespace nimbra;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;

namespace {

NimbraRequest requestTo(const FakeServiceServer& server, const QString& path, double timeout = 5)
{
    NimbraRequest request;
    request.url = QUrl(server.baseURL().toString() + path);
    request.timeoutInterval = timeout;
    return request;
}

std::expected<TransportResponse, TransportFailure> sendNow(QtNetworkTransport& transport, NimbraRequest request,
                                                           std::shared_ptr<QIODevice> upload = nullptr,
                                                           CancelToken cancel = {})
{
    return QCoro::waitFor(transport.send(std::move(request), std::move(upload), std::move(cancel)));
}

} // namespace

TEST(QtNetworkTransport, ReturnsARedirectAsTheAnswerAndKeepsNoCookie)
{
    FakeServiceServer server;
    server.enqueue(FakeAnswer{.status = 302,
                              .headers = {{"Location", "http://127.0.0.1:1/elsewhere"}, {"Set-Cookie", "session=abc"}},
                              .body = "moved"});
    QtNetworkTransport transport;

    const auto redirected = sendNow(transport, requestTo(server, "/first"));
    ASSERT_TRUE(redirected.has_value());
    EXPECT_EQ(redirected->status, 302);
    EXPECT_EQ(redirected->body, "moved");
    EXPECT_EQ(redirected->header(u"Location"), QStringLiteral("http://127.0.0.1:1/elsewhere"));
    EXPECT_EQ(redirected->header(u"LOCATION"), redirected->header(u"location"));
    ASSERT_EQ(server.requests().size(), 1);

    ASSERT_TRUE(sendNow(transport, requestTo(server, "/second")).has_value());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[1].header("Cookie").has_value());
}

TEST(QtNetworkTransport, ReturnsErrorStatusesAsAnswersWithLowerCasedHeaders)
{
    FakeServiceServer server;
    server.enqueue(FakeAnswer{.status = 503, .headers = {{"ETag", "\"v1\""}}, .body = "busy"});
    QtNetworkTransport transport;

    const auto answer = sendNow(transport, requestTo(server, "/status"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(answer->body, "busy");
    EXPECT_TRUE(answer->headers.contains(QStringLiteral("etag")));
    EXPECT_EQ(answer->header(u"ETag"), QStringLiteral("\"v1\""));
    EXPECT_FALSE(answer->header(u"X-Missing").has_value());
}

TEST(QtNetworkTransport, SendsHeadersInOrderAndTheBody)
{
    FakeServiceServer server;
    QtNetworkTransport transport;
    NimbraRequest request = requestTo(server, "/echo");
    request.method = QStringLiteral("POST");
    request.headers = {{"X-First", "1"}, {"X-Second", "2"}, {"Content-Type", "application/json"}};
    request.body = R"({"a":1})";

    ASSERT_TRUE(sendNow(transport, request).has_value());
    ASSERT_EQ(server.requests().size(), 1);
    const auto& captured = server.requests()[0];
    EXPECT_EQ(captured.method, "POST");
    EXPECT_EQ(captured.body, R"({"a":1})");
    const QList<QByteArray> names = captured.headerNames();
    EXPECT_LT(names.indexOf("X-First"), names.indexOf("X-Second"));
    EXPECT_LT(names.indexOf("X-Second"), names.indexOf("Content-Type"));
}

TEST(QtNetworkTransport, GivesUpOnADripAfterTheWholeTransferLimit)
{
    FakeServiceServer server;
    server.enqueue(FakeAnswer{.status = 200, .body = QByteArray(200, 'x'), .dripIntervalMs = 50});
    QtNetworkTransport transport;

    const auto answer = sendNow(transport, requestTo(server, "/drip", 0.3));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), TransportFailure::Kind::timedOut);
}

TEST(QtNetworkTransport, GivesUpOnAStalledUploadAfterTheIdleLimit)
{
    FakeServiceServer server;
    server.enqueue(FakeAnswer{.stall = true});
    QtNetworkTransport transport;
    NimbraRequest request = requestTo(server, "/upload", 0.3);
    request.method = QStringLiteral("PUT");
    request.headers = {{"Content-Length", "5"}};
    auto upload = std::make_shared<QBuffer>();
    upload->setData("bytes");
    upload->open(QIODevice::ReadOnly);

    const auto answer = sendNow(transport, request, upload);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), TransportFailure::Kind::timedOut);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, "bytes");
}

TEST(QtNetworkTransport, RefusesAnAnswerOverTheCapWhileReading)
{
    FakeServiceServer server;
    server.enqueue(FakeAnswer{.status = 200, .body = QByteArray(QtNetworkTransport::kMaximumAnswerBytes + 1, 'x')});
    QtNetworkTransport transport;

    const auto answer = sendNow(transport, requestTo(server, "/large"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), TransportFailure::Kind::answerTooLarge);
}

// The cap bounds memory, not only what the transport hands back: an endless chunked answer,
// sent as fast as it is read, is aborted while the process stays small (measured in a child).
TEST(QtNetworkTransport, AnEndlessAnswerIsAbortedWithinBoundedMemory)
{
    if (const auto url = orlentis::test::memoryChildValue()) {
        QtNetworkTransport transport;
        NimbraRequest request;
        request.url = QUrl(*url);
        request.timeoutInterval = 20;
        orlentis::test::markMemoryStart();
        const auto answer = sendNow(transport, request);
        orlentis::test::markMemoryPeak();
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().kind(), TransportFailure::Kind::answerTooLarge);
        return;
    }
    orlentis::test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    const auto memory = orlentis::test::runMemoryChild(QStringLiteral("QtNetworkTransport.AnEndlessAnswerIsAbortedWithinBoundedMemory"),
                                                       device.url(QStringLiteral("/endless/x")).toString());
    ASSERT_GT(memory.startKiB, 0) << memory.output.constData();
    ASSERT_GT(memory.peakKiB, 0) << memory.output.constData();
    EXPECT_LT(memory.growthKiB(), 16 * 1024);
    std::printf("endless answer: peak %lld KiB above the start\n", static_cast<long long>(memory.growthKiB()));
}

TEST(QtNetworkTransport, StopsWhenCancelled)
{
    FakeServiceServer server;
    server.enqueue(FakeAnswer{.stall = true});
    QtNetworkTransport transport;
    CancelToken cancel;
    QTimer::singleShot(100, [cancel] { cancel.cancel(); });

    const auto answer = sendNow(transport, requestTo(server, "/slow", 30), nullptr, cancel);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), TransportFailure::Kind::cancelled);
}

TEST(QtNetworkTransport, TrustsOnlyItsAnchors)
{
    QTemporaryDir folder;
    const auto certificate = orlentis::test::TestCertificate::make(folder.path());
    ASSERT_TRUE(certificate.has_value());
    FakeServiceServer server(certificate->serverConfiguration);

    QtNetworkTransport systemAnchors;
    const auto refused = sendNow(systemAnchors, requestTo(server, "/health"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), TransportFailure::Kind::network);
    EXPECT_TRUE(server.requests().isEmpty());

    QSslConfiguration anchored = QSslConfiguration::defaultConfiguration();
    anchored.setCaCertificates({certificate->certificate});
    QtNetworkTransport testAnchor(anchored);
    const auto answered = sendNow(testAnchor, requestTo(server, "/health"));
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->status, 200);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(QtNetworkTransport, FailsAtOnceWithoutAListener)
{
    QtNetworkTransport transport;
    NimbraRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:1/closed"));
    request.timeoutInterval = 30;
    const auto answer = sendNow(transport, request);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), TransportFailure::Kind::network);
}

TEST(QtNetworkTransport, AllowsLargeUploadsMoreTime)
{
    using std::chrono::milliseconds;
    EXPECT_EQ(QtNetworkTransport::resourceTimeout(8, true, 10'485'760), milliseconds(320'000));
    EXPECT_EQ(QtNetworkTransport::resourceTimeout(8, true, 1'048'576), milliseconds(60'000));
    EXPECT_EQ(QtNetworkTransport::resourceTimeout(8, true, std::nullopt), milliseconds(60'000));
    EXPECT_EQ(QtNetworkTransport::resourceTimeout(1.5, false, std::nullopt), milliseconds(1'500));
}

TEST(TransportResponse, LowerCasesNamesAndComparesHeaders)
{
    const auto response = TransportResponse::make(200, {{QStringLiteral("Content-Type"), QStringLiteral("a")},
                                                        {QStringLiteral("Accept"), QStringLiteral("b")}},
                                                   "body");
    EXPECT_TRUE(response.headers.contains(QStringLiteral("content-type")));
    EXPECT_TRUE(response.headers.contains(QStringLiteral("accept")));
    auto other = response;
    other.headers[QStringLiteral("accept")] = QStringLiteral("c");
    EXPECT_NE(response, other);
}
