#pragma once

#include "CameraRTSP/RtspTransportHeader.h"
#include "NimbraCore/ErrorInfo.h"
#include "NimbraCore/NimbraLogger.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <sys/socket.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace orlentis {

// One pair of local UDP sockets for one media track: RTP on an even port, RTCP on the next.
// Lives on the session's media thread: bind, start, setPeers, punch and close are called there
// and datagrams are delivered there, so nothing is locked.
class RtspUdpMediaPorts {
public:
    struct Peer {
        sockaddr_storage storage{};
        socklen_t length = 0;

        // Numeric addresses only: names are never resolved here, since a lookup would block the
        // media thread. The session passes the control connection's peer address.
        static std::optional<Peer> resolve(const QString& host, std::uint16_t port, int family);
    };

    struct BindError {
        enum class Case { socket, noFreePair };
        Case errorCase = Case::socket;
        int attempts = 0;
        int errorNumber = 0; // errno of the failure (the last bind failure for noFreePair)

        QString description() const;
        nimbra::ErrorInfo errorInfo() const;
        bool operator==(const BindError&) const = default;
    };

    // `datagram` views the pair's receive buffer, valid during the call only; the handler may
    // change the bytes (SRTP decrypts in place), so no datagram is copied.
    using Handler = std::function<void(std::span<std::uint8_t> datagram)>;
    using PortDraw = std::function<std::uint16_t()>;

    static constexpr int kBindAttempts = 10;
    static constexpr qsizetype kReceiveBufferBytes = 0x10000;

    // An even port from 20000 to 49150, uniformly from the system's random source.
    static std::uint16_t randomRtpPort();

    // Binds both sockets (non-blocking, 1 MiB receive buffers) to the wildcard address of
    // `family` (AF_INET6, else IPv4), trying up to 10 drawn port pairs.
    static std::expected<std::unique_ptr<RtspUdpMediaPorts>, BindError> bind(int family,
                                                                            const PortDraw& drawRtpPort = randomRtpPort);

    ~RtspUdpMediaPorts();
    RtspUdpMediaPorts(const RtspUdpMediaPorts&) = delete;
    RtspUdpMediaPorts& operator=(const RtspUdpMediaPorts&) = delete;

    std::uint16_t rtpPort() const { return m_rtpPort; }
    std::uint16_t rtcpPort() const { return m_rtcpPort; }
    int family() const { return m_family; }
    bool isClosed() const { return m_isClosed; }

    // Starts delivering datagrams on the calling thread; once only, never after close. Only
    // datagrams from the camera's address (acceptFrom or the peers' host) are delivered, so
    // nothing reaches the media path before one is known. A handler may close the pair but must
    // not delete it.
    void start(Handler rtpHandler, Handler rtcpHandler);
    // The camera's address, for a camera that names no server ports; false (and nothing changed)
    // when `host` is not a numeric address of the pair's family.
    bool acceptFrom(const QString& host);
    // The camera's RTP and RTCP addresses (their host is accepted as the source too); false (and
    // nothing changed) when `host` is not a numeric address of the pair's family.
    bool setPeers(const QString& host, RtspTransportHeader::PortPair serverPorts);
    // Sends the RTP and RTCP punch datagrams to the peers, opening NAT and firewall state.
    void punch();
    // Stops delivery and closes both sockets; idempotent.
    void close();

    // The fixed punch datagrams: an empty RTP packet and an empty RTCP receiver report.
    static QByteArray rtpPunch();
    static QByteArray rtcpPunch();

private:
    RtspUdpMediaPorts(std::uint16_t rtpPort, int family, int rtpSocket, int rtcpSocket);

    void drain(int socket, const Handler& handler);

    std::uint16_t m_rtpPort = 0;
    std::uint16_t m_rtcpPort = 0;
    int m_family = 0;
    nimbra::NimbraLogger m_logger;
    int m_rtpSocket = -1;
    int m_rtcpSocket = -1;
    QByteArray m_buffer;
    std::unique_ptr<QSocketNotifier> m_rtpNotifier;
    std::unique_ptr<QSocketNotifier> m_rtcpNotifier;
    std::optional<Peer> m_rtpPeer;
    std::optional<Peer> m_rtcpPeer;
    std::optional<Peer> m_source;
    bool m_isClosed = false;
};

} // namespace orlentis
