#include "CameraRTSP/RtspUdpMediaPorts.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orlentis {

namespace {

QString errorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// A non-blocking UDP socket of `family` with a 1 MiB receive buffer, or -1 with errno set.
int openSocket(int family)
{
    const int fd = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    const int bufferBytes = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes); // best effort
    return fd;
}

bool bindWildcard(int fd, int family, std::uint16_t port)
{
    if (family == AF_INET6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_any;
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

bool sameHost(const sockaddr_storage& a, const sockaddr_storage& b)
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr
            == reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    if (a.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr))
            == 0;
    return false;
}

} // namespace

QString RtspUdpMediaPorts::BindError::description() const
{
    if (errorCase == Case::socket)
        return QStringLiteral("UDP socket could not be created: ") + errorText(errorNumber);
    return QStringLiteral("No free UDP port pair after %1 attempts: ").arg(attempts) + errorText(errorNumber);
}

nimbra::ErrorInfo RtspUdpMediaPorts::BindError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraRTSP.RtspUdpMediaPorts.BindError");
    info.code = static_cast<std::int64_t>(errorCase);
    info.localizedDescription = description();
    info.safeLogText = info.localizedDescription;
    return info;
}

std::optional<RtspUdpMediaPorts::Peer> RtspUdpMediaPorts::Peer::resolve(const QString& host, std::uint16_t port,
                                                                       int family)
{
    QString text = host;
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.sliced(1, text.size() - 2);
    addrinfo hints{};
    hints.ai_family = family == AF_INET6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* results = nullptr;
    if (::getaddrinfo(text.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &results) != 0)
        return std::nullopt;
    std::optional<Peer> peer;
    if (results && results->ai_addr) {
        // Assigned rather than emplaced: clang does not see the nested type as constructible here.
        Peer found;
        found.length = std::min<socklen_t>(results->ai_addrlen, sizeof(sockaddr_storage));
        std::memcpy(&found.storage, results->ai_addr, found.length);
        peer = found;
    }
    ::freeaddrinfo(results);
    return peer;
}

std::uint16_t RtspUdpMediaPorts::randomRtpPort()
{
    return static_cast<std::uint16_t>(QRandomGenerator::system()->bounded(20000, 49151) & ~1);
}

std::expected<std::unique_ptr<RtspUdpMediaPorts>, RtspUdpMediaPorts::BindError>
RtspUdpMediaPorts::bind(int family, const PortDraw& drawRtpPort)
{
    const int socketFamily = family == AF_INET6 ? AF_INET6 : AF_INET;
    int lastError = 0;
    for (int attempt = 1; attempt <= kBindAttempts; ++attempt) {
        const std::uint16_t rtpPort = drawRtpPort();
        const int rtpSocket = openSocket(socketFamily);
        if (rtpSocket < 0)
            return std::unexpected(BindError{BindError::Case::socket, attempt, errno});
        if (!bindWildcard(rtpSocket, socketFamily, rtpPort)) {
            lastError = errno;
            ::close(rtpSocket);
            continue;
        }
        const int rtcpSocket = openSocket(socketFamily);
        if (rtcpSocket < 0) {
            closeKeepingErrno(rtpSocket);
            return std::unexpected(BindError{BindError::Case::socket, attempt, errno});
        }
        if (!bindWildcard(rtcpSocket, socketFamily, rtpPort + 1)) {
            lastError = errno;
            ::close(rtcpSocket);
            ::close(rtpSocket);
            continue;
        }
        return std::unique_ptr<RtspUdpMediaPorts>(new RtspUdpMediaPorts(rtpPort, socketFamily, rtpSocket, rtcpSocket));
    }
    return std::unexpected(BindError{BindError::Case::noFreePair, kBindAttempts, lastError});
}

RtspUdpMediaPorts::RtspUdpMediaPorts(std::uint16_t rtpPort, int family, int rtpSocket, int rtcpSocket)
    : m_rtpPort(rtpPort)
    , m_rtcpPort(static_cast<std::uint16_t>(rtpPort + 1))
    , m_family(family)
    , m_logger(QStringLiteral("RTSP"))
    , m_rtpSocket(rtpSocket)
    , m_rtcpSocket(rtcpSocket)
    , m_buffer(kReceiveBufferBytes, Qt::Uninitialized)
{
}

RtspUdpMediaPorts::~RtspUdpMediaPorts()
{
    close();
}

void RtspUdpMediaPorts::start(Handler rtpHandler, Handler rtcpHandler)
{
    if (m_isClosed || m_rtpNotifier)
        return;
    m_rtpNotifier = std::make_unique<QSocketNotifier>(m_rtpSocket, QSocketNotifier::Read);
    m_rtcpNotifier = std::make_unique<QSocketNotifier>(m_rtcpSocket, QSocketNotifier::Read);
    QObject::connect(m_rtpNotifier.get(), &QSocketNotifier::activated, m_rtpNotifier.get(),
                     [this, handler = std::move(rtpHandler)] { drain(m_rtpSocket, handler); });
    QObject::connect(m_rtcpNotifier.get(), &QSocketNotifier::activated, m_rtcpNotifier.get(),
                     [this, handler = std::move(rtcpHandler)] { drain(m_rtcpSocket, handler); });
}

void RtspUdpMediaPorts::drain(int socket, const Handler& handler)
{
    // Empties the socket per readiness event; stops once the pair is closed, which a handler may do.
    while (!m_isClosed) {
        sockaddr_storage sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t received = ::recvfrom(socket, m_buffer.data(), m_buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Media is accepted only from the camera: anyone else on the network could otherwise
        // inject packets into the stream.
        if (received == 0 || !m_source || !sameHost(sender, m_source->storage))
            continue;
        handler({reinterpret_cast<std::uint8_t*>(m_buffer.data()), static_cast<std::size_t>(received)});
    }
}

bool RtspUdpMediaPorts::setPeers(const QString& host, RtspTransportHeader::PortPair serverPorts)
{
    auto rtpPeer = Peer::resolve(host, serverPorts.rtp, m_family);
    auto rtcpPeer = Peer::resolve(host, serverPorts.rtcp, m_family);
    if (!rtpPeer || !rtcpPeer)
        return false;
    m_rtpPeer = rtpPeer;
    m_rtcpPeer = rtcpPeer;
    m_source = rtpPeer;
    return true;
}

bool RtspUdpMediaPorts::acceptFrom(const QString& host)
{
    auto source = Peer::resolve(host, 0, m_family);
    if (!source)
        return false;
    m_source = source;
    return true;
}

QByteArray RtspUdpMediaPorts::rtpPunch()
{
    static const QByteArray datagram = QByteArray::fromHex("800000000000000000000000");
    return datagram;
}

QByteArray RtspUdpMediaPorts::rtcpPunch()
{
    static const QByteArray datagram = QByteArray::fromHex("80c9000100000000");
    return datagram;
}

void RtspUdpMediaPorts::punch()
{
    if (m_isClosed || !m_rtpPeer || !m_rtcpPeer)
        return;
    const auto send = [](int socket, const QByteArray& datagram, const Peer& peer) {
        return ::sendto(socket, datagram.constData(), datagram.size(), 0,
                        reinterpret_cast<const sockaddr*>(&peer.storage), peer.length)
            == datagram.size();
    };
    const bool rtpSent = send(m_rtpSocket, rtpPunch(), *m_rtpPeer);
    const bool rtcpSent = send(m_rtcpSocket, rtcpPunch(), *m_rtcpPeer);
    if (!rtpSent || !rtcpSent) {
        const auto word = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
        m_logger.debug(QStringLiteral("RTSP UDP punch send failed localRtp=%1 rtpSent=%2 rtcpSent=%3 error=%4")
                           .arg(QString::number(m_rtpPort), word(rtpSent), word(rtcpSent), errorText(errno)));
    }
}

void RtspUdpMediaPorts::close()
{
    if (m_isClosed)
        return;
    m_isClosed = true;
    // Notifiers stop before their descriptors close; they are deleted later because close() may
    // run inside one of their own handlers.
    for (auto* notifier : {&m_rtpNotifier, &m_rtcpNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            notifier->release()->deleteLater();
        }
    }
    ::close(m_rtpSocket);
    ::close(m_rtcpSocket);
    m_rtpSocket = -1;
    m_rtcpSocket = -1;
}

} // namespace orlentis
