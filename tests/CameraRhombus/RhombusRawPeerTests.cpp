#include "Support/HeldPort.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orlentis::test {
namespace {

// Binds 127.0.0.1:port without SO_REUSEADDR: true when the bind succeeds.
bool anotherServerBinds(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket, 1) == 0;
    ::close(socket);
    return bound;
}

// A port handed to a peer is the test's until the peer listens on it: no server of a parallel run
// that asks for a free port gets it, a plain bind fails, a connection meanwhile is refused; the peer
// itself (binding with SO_REUSEADDR, as ffmpeg, GStreamer and QTcpServer do) listens on it and is
// named as the listener, another process on the port is not.
TEST(RhombusRawPeerTests, AHeldPortIsTheTestsUntilItsPeerListens)
{
    HeldPort held;
    ASSERT_TRUE(held.isHeld());
    EXPECT_FALSE(anotherServerBinds(held.port()));
    for (int attempt = 0; attempt < 500; ++attempt) {
        QTcpServer other;
        ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
        ASSERT_NE(other.serverPort(), held.port());
    }
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, held.port());
    EXPECT_FALSE(refused.waitForConnected(5000));
    EXPECT_EQ(refused.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_FALSE(listensOn(::getpid(), held.port()));

    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, held.port())) << peer.errorString().toStdString();
    EXPECT_TRUE(listensOn(::getpid(), held.port()));
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(bystander.waitForStarted());
    EXPECT_FALSE(listensOn(pid_t(bystander.processId()), held.port())) << "another process is named the listener";
    bystander.kill();
    bystander.waitForFinished();
}

} // namespace
} // namespace orlentis::test
