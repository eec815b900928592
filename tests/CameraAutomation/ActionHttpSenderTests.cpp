#include "CameraAutomation/ActionHttpSender.h"

#include "Support/TestEnvironment.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// A loopback HTTP/1.1 server that answers each request with the next scripted status and
// records the requests' head lines and headers. A body size of -1 keeps the connection silent.
class ScriptedServer : public QObject {
public:
    struct Answer {
        int status = 200;
        qint64 bodySize = 0;
        QByteArray extraHeaders{};
    };

    explicit ScriptedServer(QList<Answer> answers) : m_answers(std::move(answers))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }
    QUrl url(const QString& path = QStringLiteral("/hook?token=secret-123")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    QList<QByteArray> requests;
    qint64 bytesSent = 0;

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        requests.append(buffer.left(headEnd));
        buffer.clear();
        const Answer answer = m_answers.isEmpty() ? Answer{} : m_answers.takeFirst();
        if (answer.bodySize < 0)
            return; // silent
        socket->write(QStringLiteral("HTTP/1.1 %1 Status\r\nContent-Length: %2\r\n").arg(answer.status).arg(answer.bodySize).toLatin1()
                      + answer.extraHeaders + "\r\n");
        // Large bodies go out as the socket drains, so an early close shows as bytes never sent.
        auto remaining = std::make_shared<qint64>(answer.bodySize);
        auto pump = [this, socket, remaining] {
            while (*remaining > 0 && socket->bytesToWrite() < 1 << 20 && socket->state() == QAbstractSocket::ConnectedState) {
                const qint64 chunk = std::min<qint64>(*remaining, 64 * 1024);
                socket->write(QByteArray(chunk, 'x'));
                *remaining -= chunk;
                bytesSent += chunk;
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, pump);
        pump();
    }

    QTcpServer m_server;
    QList<Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

struct RecordedWaits {
    std::shared_ptr<QList<std::chrono::nanoseconds>> delays = std::make_shared<QList<std::chrono::nanoseconds>>();
    ActionHttpSender::Schedule schedule() const
    {
        return [delays = delays](std::chrono::nanoseconds delay, std::function<void()> work) {
            delays->append(delay);
            QTimer::singleShot(0, work);
            return std::function<void()>([] {});
        };
    }
};

ActionHttpRequest requestTo(const QUrl& url, std::chrono::seconds timeout = std::chrono::seconds(15))
{
    ActionHttpRequest request;
    request.url = url;
    request.method = "POST";
    request.body = QByteArray("{}");
    request.timeout = timeout;
    request.setHeader("Idempotency-Key", "6F1C2D3E-4A5B-4C6D-8E7F-9A0B1C2D3E4F");
    request.setHeader("Content-Type", "application/json");
    return request;
}

std::optional<ActionHttpSender::Outcome> sendAndWait(ActionHttpSender& sender, const ActionHttpRequest& request, int retries,
                                                     int timeoutMs = 20000)
{
    std::optional<ActionHttpSender::Outcome> outcome;
    sender.send(request, retries, [&](ActionHttpSender::Outcome result) { outcome = std::move(result); });
    EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, timeoutMs));
    return outcome;
}

QString text(const ActionHttpSender::Outcome& outcome)
{
    return outcome ? outcome->message : ActionHttpSender::failureMessage(outcome.error());
}

} // namespace

TEST(ActionHttpSender, RetriesServerErrorsWithGrowingWaits)
{
    ScriptedServer server({{503}, {503}, {503}, {503}});
    RecordedWaits waits;
    ActionHttpSender sender(waits.schedule());
    const auto outcome = sendAndWait(sender, requestTo(server.url()), 3);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(text(*outcome), QStringLiteral("The URL returned HTTP 503."));
    EXPECT_EQ(server.requests.size(), 4);
    EXPECT_EQ(*waits.delays, (QList<std::chrono::nanoseconds>{std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)}));
}

TEST(ActionHttpSender, KeepsOneIdempotencyKeyAcrossAttempts)
{
    ScriptedServer server({{429}, {200}});
    RecordedWaits waits;
    ActionHttpSender sender(waits.schedule());
    const auto outcome = sendAndWait(sender, requestTo(server.url()), 3);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(text(*outcome), QStringLiteral("HTTP 200."));
    ASSERT_EQ(server.requests.size(), 2);
    for (const QByteArray& head : server.requests)
        EXPECT_TRUE(head.contains("Idempotency-Key: 6F1C2D3E-4A5B-4C6D-8E7F-9A0B1C2D3E4F")) << head.constData();
}

TEST(ActionHttpSender, RedirectsAndRefusalsAreNotRetried)
{
    for (const auto& [status, extra] : {std::pair<int, QByteArray>{302, "Location: http://127.0.0.1:1/elsewhere\r\n"},
                                        {404, {}}, {401, "WWW-Authenticate: Basic realm=\"x\"\r\n"}}) {
        ScriptedServer server(QList<ScriptedServer::Answer>{{status, 0, extra}});
        ActionHttpSender sender(RecordedWaits().schedule());
        const auto outcome = sendAndWait(sender, requestTo(server.url()), 3);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(text(*outcome), QStringLiteral("The URL returned HTTP %1.").arg(status));
        EXPECT_EQ(server.requests.size(), 1) << status;
    }
    ScriptedServer failing(QList<ScriptedServer::Answer>{{500}});
    ActionHttpSender sender(RecordedWaits().schedule());
    EXPECT_EQ(text(*sendAndWait(sender, requestTo(failing.url()), 0)), QStringLiteral("The URL returned HTTP 500."));
}

TEST(ActionHttpSender, ReadsAtMost64KiBOfALargeAnswer)
{
    ScriptedServer server(QList<ScriptedServer::Answer>{{200, 50 * 1024 * 1024}});
    ActionHttpSender sender(RecordedWaits().schedule());
    const auto outcome = sendAndWait(sender, requestTo(server.url()), 0);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(text(*outcome), QStringLiteral("HTTP 200."));
    EXPECT_LT(server.bytesSent, 50 * 1024 * 1024) << "the connection was closed early";
}

TEST(ActionHttpSender, ASilentServerTimesOutWithoutItsAddress)
{
    ScriptedServer server(QList<ScriptedServer::Answer>{{200, -1}});
    ActionHttpSender sender(RecordedWaits().schedule());
    const auto outcome = sendAndWait(sender, requestTo(server.url(), std::chrono::seconds(1)), 0);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(text(*outcome), QStringLiteral("The request timed out."));
    EXPECT_FALSE(text(*outcome).contains(QStringLiteral("secret-123")));

    ScriptedServer slow(QList<ScriptedServer::Answer>{{200, -1}});
    ActionHttpSender cancelled(RecordedWaits().schedule());
    std::optional<ActionHttpSender::Outcome> result;
    cancelled.send(requestTo(slow.url()), 3, [&](ActionHttpSender::Outcome r) { result = std::move(r); });
    ASSERT_TRUE(test::waitUntil([&] { return slow.requests.size() == 1; }));
    cancelled.cancelAll();
    ASSERT_TRUE(result);
    EXPECT_EQ(text(*result), QStringLiteral("The request was cancelled."));
}
