#include "CameraLANSync/LANSync.h"
#include "Support/HeldPort.h"
#include "CameraLANSync/LANSyncConnection.h"
#include "LANSyncTestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;
using namespace std::chrono_literals;

namespace {

// Generous: a peer starts a Python interpreter, and CI machines may be small and busy.
bool waitLong(const std::function<bool()>& done, int timeoutMs = 20000)
{
    return waitUntil(done, timeoutMs);
}

// A connected pair: our LANSyncConnection and the raw socket of the peer.
struct Pair {
    QTcpServer server;
    std::shared_ptr<ManualLANSyncScheduler> scheduler = std::make_shared<ManualLANSyncScheduler>();
    std::shared_ptr<LANSyncConnection> ours;
    QTcpSocket* peer = nullptr;

    Pair()
    {
        server.listen(QHostAddress::LocalHost);
        ours = LANSyncConnection::connectTo({QStringLiteral("127.0.0.1"), server.serverPort()}, scheduler);
        waitLong([&] { return server.hasPendingConnections(); });
        peer = server.nextPendingConnection();
        EXPECT_TRUE(runTask(ours->waitUntilReady(LANSync::exchangeTimeout))->has_value());
    }
    QByteArray peerReadAll(int settleMs = 100)
    {
        QByteArray bytes;
        waitLong([] { return false; }, settleMs);
        bytes += peer->readAll();
        return bytes;
    }
};

} // namespace

TEST(LANSyncConnection, SendsFramesAndRefusesTooLargeOnesUnwritten)
{
    Pair pair;
    EXPECT_TRUE(runTask(pair.ours->send(QByteArray(), 15s))->has_value());
    EXPECT_EQ(pair.peerReadAll(), QByteArray(4, '\0'));

    const auto refused = runTask(pair.ours->send(QByteArray(LANSync::maximumFrameBytes + 1, 'x'), 15s));
    EXPECT_EQ(refused->error(), LANSyncError::frameTooLarge(25'165'825));
    EXPECT_EQ(pair.peerReadAll(), QByteArray());

    EXPECT_TRUE(runTask(pair.ours->send(QByteArray("hello"), 15s))->has_value());
    EXPECT_EQ(pair.peerReadAll(), QByteArray::fromHex("00000005") + "hello");
}

TEST(LANSyncConnection, ReadsFramesUpToTheLimitAndOneByteAtATime)
{
    Pair pair;
    const QByteArray frames = QByteArray::fromHex("00000004") + "abcd" + QByteArray::fromHex("00000000")
        + QByteArray::fromHex("00000003") + "xyz";
    for (const char byte : frames) {
        pair.peer->write(&byte, 1);
        pair.peer->flush();
    }
    EXPECT_EQ(runTask(pair.ours->receiveFrame(4, 15s))->payload.value(), QByteArray("abcd"));
    EXPECT_EQ(runTask(pair.ours->receiveFrame(4, 15s))->payload.value(), QByteArray());
    EXPECT_EQ(runTask(pair.ours->receiveFrame(3, 15s))->payload.value(), QByteArray("xyz"));

    // 2 MiB arrives whole, read in pieces of at most 1 MiB.
    const QByteArray big(2 << 20, 'b');
    pair.peer->write(QByteArray::fromHex("00200000") + big);
    EXPECT_EQ(runTask(pair.ours->receiveFrame(LANSync::maximumFrameBytes, 15s))->payload.value(), big);
}

TEST(LANSyncConnection, OversizedHeaderAbortsUnread)
{
    Pair pair;
    pair.peer->write(QByteArray::fromHex("00004000") + QByteArray(16'384, 'h'));
    EXPECT_EQ(runTask(pair.ours->receiveFrame(LANSync::maximumHelloBytes, 15s))->payload.value().size(), 16'384);
    pair.peer->write(QByteArray::fromHex("00004001") + QByteArray(16'385, 'h'));
    EXPECT_EQ(runTask(pair.ours->receiveFrame(LANSync::maximumHelloBytes, 15s))->payload.error(), LANSyncError::frameTooLarge(16'385));
    EXPECT_TRUE(waitLong([&] { return pair.peer->state() == QAbstractSocket::UnconnectedState; }));
}

TEST(LANSyncConnection, HangUpTimeoutAndCancel)
{
    {
        Pair pair;
        pair.peer->write(QByteArray::fromHex("00000010") + "abc");
        pair.peer->flush();
        pair.peer->disconnectFromHost();
        EXPECT_EQ(runTask(pair.ours->receiveFrame(100, 15s))->payload.error(), LANSyncError::closed());
    }
    {
        Pair pair;
        std::optional<LANSyncFrame> result;
        storeResult(pair.ours->receiveFrame(100, 15s), &result);
        waitLong([] { return false; }, 50);
        pair.scheduler->advance(14'999ms);
        waitLong([] { return false; }, 50);
        EXPECT_FALSE(result);
        pair.scheduler->advance(1ms);
        ASSERT_TRUE(waitLong([&] { return result.has_value(); }));
        EXPECT_EQ(result->payload.error(), LANSyncError::timedOut());
        EXPECT_TRUE(waitLong([&] { return pair.peer->state() == QAbstractSocket::UnconnectedState; }));
    }
    {
        Pair pair;
        std::optional<LANSyncFrame> result;
        storeResult(pair.ours->receiveFrame(100, 15s), &result);
        pair.ours->cancel();
        ASSERT_TRUE(waitLong([&] { return result.has_value(); }));
        EXPECT_EQ(result->payload.error(), LANSyncError::cancelled());
    }
}

TEST(LANSyncConnection, RefusedPeerFailsToConnect)
{
    const test::HeldPort closed;
    ASSERT_TRUE(closed.isHeld());
    const quint16 port = closed.port();
    auto connection = LANSyncConnection::connectTo({QStringLiteral("127.0.0.1"), port}, std::make_shared<ManualLANSyncScheduler>());
    const auto ready = runTask(connection->waitUntilReady(LANSync::exchangeTimeout));
    ASSERT_TRUE(ready);
    ASSERT_FALSE(ready->has_value());
    EXPECT_EQ(ready->error().kind, LANSyncError::Kind::connectionFailed);
    EXPECT_TRUE(ready->error().errorDescription().startsWith(QStringLiteral("The connection failed: ")));
}
