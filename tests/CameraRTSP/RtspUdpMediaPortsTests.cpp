#include "CameraRTSP/RtspUdpMediaPorts.h"

#include "Support/TestEnvironment.h"

#include <QDir>
#include <QHostAddress>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

using Datagram = std::span<std::uint8_t>;

QByteArray bytesOf(Datagram d)
{
    return QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size()));
}

qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

std::unique_ptr<RtspUdpMediaPorts> bindPair(int family = AF_INET)
{
    auto ports = RtspUdpMediaPorts::bind(family);
    EXPECT_TRUE(ports.has_value()) << (ports ? "" : ports.error().description().toStdString());
    return ports ? std::move(*ports) : nullptr;
}

// A camera-side socket on loopback that plays the server's RTP or RTCP port.
struct CameraSocket {
    QUdpSocket socket;
    explicit CameraSocket(const QHostAddress& address = QHostAddress::LocalHost) { socket.bind(address, 0); }
    std::uint16_t port() const { return socket.localPort(); }
    QList<QByteArray> receive(int count)
    {
        QList<QByteArray> datagrams;
        test::waitUntil([&] {
            while (socket.hasPendingDatagrams()) {
                QByteArray datagram(socket.pendingDatagramSize(), Qt::Uninitialized);
                socket.readDatagram(datagram.data(), datagram.size());
                datagrams << datagram;
            }
            return datagrams.size() >= count;
        });
        return datagrams;
    }
};

} // namespace

TEST(RtspUdpMediaPorts, BindsAnEvenPortAndTheNextOne)
{
    for (const int family : {AF_INET, AF_INET6}) {
        const auto ports = bindPair(family);
        ASSERT_TRUE(ports);
        EXPECT_EQ(ports->rtpPort() % 2, 0);
        EXPECT_GE(ports->rtpPort(), 20000);
        EXPECT_LE(ports->rtpPort(), 49150);
        EXPECT_EQ(ports->rtcpPort(), ports->rtpPort() + 1);
        EXPECT_EQ(ports->family(), family);
        // Bound to the wildcard address: the port is taken on every interface of the family.
        QUdpSocket clash;
        EXPECT_FALSE(clash.bind(family == AF_INET6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, ports->rtcpPort()));
    }
    for (int i = 0; i < 200; ++i) {
        const std::uint16_t port = RtspUdpMediaPorts::randomRtpPort();
        ASSERT_TRUE(port % 2 == 0 && port >= 20000 && port <= 49150) << port;
    }
}

TEST(RtspUdpMediaPorts, GivesUpAfterTenTakenPairsWithoutLeakingSockets)
{
    QUdpSocket taken;
    ASSERT_TRUE(taken.bind(QHostAddress::AnyIPv4, 0));
    const std::uint16_t occupied = taken.localPort();
    for (const auto& [rtp, description] : {std::pair{occupied, "RTP port taken"}, std::pair{std::uint16_t(occupied - 1), "RTCP port taken"}}) {
        SCOPED_TRACE(description);
        const qsizetype before = openDescriptors();
        int draws = 0;
        const auto result = RtspUdpMediaPorts::bind(AF_INET, [&, port = rtp] {
            ++draws;
            return port;
        });
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(draws, RtspUdpMediaPorts::kBindAttempts);
        EXPECT_EQ(result.error().errorCase, RtspUdpMediaPorts::BindError::Case::noFreePair);
        EXPECT_EQ(result.error().description(),
                  QStringLiteral("No free UDP port pair after 10 attempts: ") + QString::fromLocal8Bit(strerror(EADDRINUSE)));
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST(RtspUdpMediaPorts, PunchesOnlyOncePeersAreKnown)
{
    auto ports = bindPair();
    ASSERT_TRUE(ports);
    CameraSocket rtp;
    CameraSocket rtcp;
    ports->punch();

    EXPECT_FALSE(ports->setPeers(QStringLiteral("camera.invalid"), {rtp.port(), rtcp.port()}));
    EXPECT_FALSE(ports->setPeers(QStringLiteral("::1"), {rtp.port(), rtcp.port()})); // other family
    ports->punch();
    ASSERT_TRUE(ports->setPeers(QStringLiteral("127.0.0.1"), {rtp.port(), rtcp.port()}));
    EXPECT_FALSE(ports->setPeers(QStringLiteral("no such host"), {1, 2}));
    ports->punch();

    // Only the punch after setPeers arrives: the earlier ones had nowhere to go.
    const auto rtpDatagrams = rtp.receive(1);
    const auto rtcpDatagrams = rtcp.receive(1);
    EXPECT_EQ(rtpDatagrams, QList<QByteArray>{QByteArray::fromHex("800000000000000000000000")});
    EXPECT_EQ(rtcpDatagrams, QList<QByteArray>{QByteArray::fromHex("80c9000100000000")});

    ports->close();
    ports->close();
    ports->punch();
    EXPECT_TRUE(ports->isClosed());
}

TEST(RtspUdpMediaPorts, DeliversDatagramsFromTheCameraInOrder)
{
    for (const auto& [family, loopback] : {std::pair{AF_INET, QHostAddress(QHostAddress::LocalHost)},
                                           std::pair{AF_INET6, QHostAddress(QHostAddress::LocalHostIPv6)}}) {
        SCOPED_TRACE(family);
        auto ports = bindPair(family);
        ASSERT_TRUE(ports);
        QList<QByteArray> rtpReceived;
        QList<QByteArray> rtcpReceived;
        ports->start([&](Datagram d) { rtpReceived << bytesOf(d); }, [&](Datagram d) { rtcpReceived << bytesOf(d); });
        ports->start([](Datagram) { FAIL() << "second start"; }, [](Datagram) { FAIL(); });

        CameraSocket camera(loopback);
        ASSERT_TRUE(ports->setPeers(loopback.toString(), {camera.port(), camera.port()}));
        camera.socket.writeDatagram(QByteArray(), loopback, ports->rtpPort()); // empty: not delivered
        for (int i = 0; i < 20; ++i)
            camera.socket.writeDatagram(QByteArray(1 + i, char('a' + i)), loopback, ports->rtpPort());
        camera.socket.writeDatagram(QByteArray(65000, 'r'), loopback, ports->rtcpPort());

        ASSERT_TRUE(test::waitUntil([&] { return rtpReceived.size() == 20 && rtcpReceived.size() == 1; }));
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(rtpReceived[i], QByteArray(1 + i, char('a' + i)));
        EXPECT_EQ(rtcpReceived.first().size(), 65000);
    }
}

TEST(RtspUdpMediaPorts, DropsDatagramsFromOtherHostsAndAfterClose)
{
    auto ports = bindPair();
    ASSERT_TRUE(ports);
    QList<QByteArray> received;
    ports->start([&](Datagram d) {
        received << bytesOf(d);
        if (received.last() == "close")
            ports->close(); // a handler may close the pair mid-burst
    }, [&](Datagram d) { received << bytesOf(d); });

    CameraSocket camera;
    CameraSocket stranger(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(stranger.socket.state() == QAbstractSocket::BoundState);
    const QHostAddress local = QHostAddress::LocalHost;

    ASSERT_TRUE(ports->setPeers(QStringLiteral("127.0.0.1"), {camera.port(), camera.port()}));
    stranger.socket.writeDatagram("injected", local, ports->rtpPort());
    stranger.socket.writeDatagram("injected", local, ports->rtcpPort());
    camera.socket.writeDatagram("media", local, ports->rtpPort());
    ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QByteArray>{"media"});

    camera.socket.writeDatagram("close", local, ports->rtpPort());
    camera.socket.writeDatagram("after", local, ports->rtpPort());
    ASSERT_TRUE(test::waitUntil([&] { return received.size() >= 2; }));
    // A round trip through the event loop gives a late datagram its chance to (wrongly) arrive.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(received, (QList<QByteArray>{"media", "close"}));
    EXPECT_TRUE(ports->isClosed());
}
