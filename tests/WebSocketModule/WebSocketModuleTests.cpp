#include "WebSocketModule/WebSocketChannel.h"
#include "WebSocketModule/WebSocketModule.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QPointer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>

namespace orlentis {

// The module opens from beside the executables as they are built, once for everyone who asks; a
// missing file, or a library that is not the module, gives no module rather than a crash.
TEST(WebSocketModule, OpensFromBesideTheExecutablesAndRefusesWhatIsNotIt)
{
    const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/../lib/orlentis/orlentis-websockets.so";
    const WebSocketModule* module = WebSocketModule::open(beside);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->version, WebSocketModule::kVersion);
    EXPECT_TRUE(module->makeChannel);
    EXPECT_EQ(WebSocketModule::shared(), module);

    EXPECT_FALSE(WebSocketModule::open(beside + ".missing"));
    EXPECT_FALSE(WebSocketModule::open("libz.so.1"));
}

// A channel against a real server: a message, a pong, and a message over the limit refused with
// 1009 rather than delivered.
TEST(WebSocketModule, ChannelTalksToARealServer)
{
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QPointer<QWebSocket> peer;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->sendTextMessage(QStringLiteral("hello"));
    });

    QObject owner;
    QPointer<WebSocketChannel> channel = WebSocketModule::makeSharedChannel(&owner, 1024);
    ASSERT_TRUE(channel);
    bool connected = false;
    bool ponged = false;
    bool disconnected = false;
    QString text;
    auto& on = channel->handlers();
    on.connected = [&] { connected = true; };
    on.pong = [&] { ponged = true; };
    on.textMessage = [&](const QString& received) { text = received; };
    on.disconnected = [&] { disconnected = true; };
    on.binaryMessage = [&](const QByteArray&) { ADD_FAILURE() << "a message over the limit was delivered"; };
    channel->open(QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort()))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected && !text.isEmpty(); }, 5000));
    EXPECT_EQ(channel->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(text, QStringLiteral("hello"));

    channel->ping();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ponged; }, 5000));

    peer->sendBinaryMessage(QByteArray(4096, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected; }, 5000));
    EXPECT_EQ(channel->closeCode(), WebSocketChannel::kMessageTooBig);
}

// The close code we send reaches the peer, and a handler that clears every handler mid-call is safe.
TEST(WebSocketModule, ClosesWithTheCodeGivenAndSurvivesHandlersClearedFromAHandler)
{
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QPointer<QWebSocket> peer;
    int peerCloseCode = 0;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::disconnected, peer, [&] { peerCloseCode = peer->closeCode(); });
        peer->sendTextMessage(QStringLiteral("first"));
        peer->sendTextMessage(QStringLiteral("second"));
    });

    QObject owner;
    WebSocketChannel* channel = WebSocketModule::makeSharedChannel(&owner, 1024);
    ASSERT_TRUE(channel);
    auto seen = std::make_shared<QStringList>();
    channel->handlers().textMessage = [channel, seen](const QString& text) {
        seen->append(text);
        channel->handlers() = {};
        channel->close(WebSocketChannel::kGoingAway);
    };
    channel->open(QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort()))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peerCloseCode != 0; }, 5000));
    EXPECT_EQ(peerCloseCode, WebSocketChannel::kGoingAway);
    EXPECT_EQ(*seen, QStringList{QStringLiteral("first")});
}

} // namespace orlentis
