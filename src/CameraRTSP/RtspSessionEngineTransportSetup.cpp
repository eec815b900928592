// RtspSessionEngine: SETUP of each track over UDP or interleaved TCP, the UDP ports and the wait for their first media.
#include "CameraRTSP/RtspSessionEngine.h"

#include "CameraRTSP/RtspSessionEngineInternal.h"
#include "CameraRTSP/RtspSessionHeader.h"
#include "CameraRTSP/RtspTransportHeader.h"
#include "LiveStreaming/SdpControlURL.h"

#include <QHostAddress>

#include <sys/socket.h>

namespace orlentis {

using rtspSession::connectionFailed;
using rtspSession::trackName;

QCoro::Task<RtspSessionEngine::PlayResult<void>> RtspSessionEngine::setUp(RtpMediaTrack track,
                                                                          const SdpDescription::Media& media,
                                                                          const QString& profile,
                                                                          const std::optional<QString>& contentBase,
                                                                          CameraTransportMode mode)
{
    const auto failed = [](OrlentisError error) { return std::unexpected(PlayError{std::move(error), std::nullopt}); };
    const auto resource = SdpControlURL::resolveResource(media.control, contentBase, m_resource);
    if (!resource)
        co_return failed(resource.error());
    const auto parsedURL = nimbra::UrlComponents::parse(*resource);
    const nimbra::UrlComponents url = parsedURL && parsedURL->scheme ? *parsedURL : m_streamURL;

    RtspUdpMediaPorts* ports = nullptr;
    QString transportValue;
    if (mode == CameraTransportMode::udp) {
        if (m_stopped)
            co_return failed(connectionFailed(QStringLiteral("RTSP session stopped")));
        const bool ipv6 = m_connection && m_connection->peerAddress().protocol() == QAbstractSocket::IPv6Protocol
            && !m_connection->peerAddress().toIPv4Address();
        auto bound = RtspUdpMediaPorts::bind(ipv6 ? AF_INET6 : AF_INET);
        if (!bound) {
            RtspUdpAttemptFailure failure{RtspUdpAttemptFailure::Case::portsUnavailable, bound.error().description()};
            co_return std::unexpected(PlayError{connectionFailed(failure.description()), failure});
        }
        ports = bound->get();
        const std::weak_ptr<RtspSessionEngine> weak = weak_from_this();
        ports->start(
            [this, weak, track](std::span<std::uint8_t> datagram) {
                if (weak.expired() || m_stopped || !m_udpTracks.contains(track))
                    return;
                if (!m_udpMediaArrived && datagram.size() >= 12 && (datagram[0] & 0xC0) == 0x80)
                    noteUdpMediaArrived(track);
                handleMedia(track, false, datagram);
            },
            [this, weak, track](std::span<std::uint8_t> datagram) {
                if (weak.expired() || m_stopped || !m_udpTracks.contains(track))
                    return;
                handleMedia(track, true, datagram);
            });
        m_udpTracks[track] = std::move(*bound);
        transportValue = RtspTransportHeader::udpRequest(profile, ports->rtpPort());
    } else {
        transportValue = RtspTransportHeader::interleavedRequest(profile + QStringLiteral("/TCP"),
                                                                 track == RtpMediaTrack::video ? 0 : 2);
    }

    QList<RtspHeader> headers{{QStringLiteral("Transport"), transportValue}};
    if (m_rtspSession)
        headers.append({QStringLiteral("Session"), *m_rtspSession});
    m_log.info(QStringLiteral("RTSP %1 SETUP resource=%2 contentBase=%3 transport=%4")
                   .arg(trackName(track), loggedResource(*resource),
                        contentBase ? loggedResource(*contentBase) : QStringLiteral("none"), transportValue));
    const RtspRequest request{RtspMethod::setup, url, *resource, headers};
    auto answer = co_await sendAuthenticatedRequest(request);
    if (answer)
        answer = validated(*answer, request);
    if (!answer) {
        const bool refused = answer.error().errorCase() == OrlentisError::Case::networkRequestFailed;
        if (ports && refused) {
            RtspUdpAttemptFailure failure{RtspUdpAttemptFailure::Case::setupRefused, answer.error().message(),
                                          answer.error().statusCode()};
            co_return std::unexpected(PlayError{answer.error(), failure});
        }
        // 461 is the refusal of a transport; servers that only send over UDP may answer a plain 400
        // instead, which for this SETUP can only mean its transport.
        const auto status = answer.error().statusCode();
        if (mode == CameraTransportMode::tcp && refused && (status == 461 || status == 400))
            co_return std::unexpected(PlayError{answer.error(), std::nullopt, true});
        co_return failed(answer.error());
    }
    readSession(answer->header(u"Session"));
    const QString transportAnswer = answer->header(u"Transport").value_or(QString());
    const auto transport = RtspTransportHeader::parse(transportAnswer);
    const int defaultChannel = track == RtpMediaTrack::video ? 0 : 2;
    // An interleaved frame names its channel in one byte, and RTCP takes the channel after RTP's:
    // other channels could never carry this track's media, which would stream without frames.
    if (transport && transport->interleaved) {
        const auto& channels = *transport->interleaved;
        if (channels.rtp < 0 || channels.rtp >= channels.rtcp || channels.rtcp > 255) {
            m_log.error(QStringLiteral("RTSP %1 SETUP answered with impossible interleaved channels transport=%2")
                            .arg(trackName(track), transportAnswer));
            co_return failed(connectionFailed(QStringLiteral("The camera answered with invalid interleaved channels.")));
        }
    }

    if (!ports) {
        if (!transport || !transport->interleaved)
            m_log.warning(QStringLiteral("RTSP %1 SETUP response did not name interleaved channels; using defaults transport=%2")
                              .arg(trackName(track), transportAnswer));
        else
            applyInterleavedChannels(track, transport->interleaved->rtp, transport->interleaved->rtcp);
    } else if (transport && transport->isInterleaved()) {
        m_log.warning(QStringLiteral("RTSP %1 SETUP answered with interleaved media; using the control connection for it transport=%2")
                          .arg(trackName(track), transportAnswer));
        if (auto it = m_udpTracks.find(track); it != m_udpTracks.end()) {
            it->second->close();
            m_udpTracks.erase(it);
        }
        ports = nullptr;
        const auto channels = transport->interleaved.value_or(RtspTransportHeader::ChannelPair{defaultChannel, defaultChannel + 1});
        applyInterleavedChannels(track, channels.rtp, channels.rtcp);
    } else {
        // Media is taken from the control peer's address only; a differing source= (another host,
        // or a name this thread would have to resolve) is not followed.
        const QString host = m_connection ? m_connection->peerAddress().toString() : QString();
        if (transport && transport->source && QHostAddress(*transport->source) != m_connection->peerAddress())
            m_log.warning(QStringLiteral("RTSP %1 SETUP source differs from the camera's address; ignoring it source=%2")
                              .arg(trackName(track), *transport->source));
        // Without server ports there is nothing to punch, but the camera may still send.
        ports->acceptFrom(host);
        std::optional<RtspTransportHeader::PortPair> serverPorts = transport ? transport->serverPorts : std::nullopt;
        if (!serverPorts) {
            m_log.warning(QStringLiteral("RTSP %1 SETUP answer named no server_port; media must reach the local ports unaided transport=%2")
                              .arg(trackName(track), transportAnswer));
        } else if (!ports->setPeers(host, *serverPorts)) {
            m_log.warning(QStringLiteral("RTSP %1 media source could not be resolved for punching host=%2 transport=%3")
                              .arg(trackName(track), host, transportAnswer));
        } else {
            ports->punch();
            startPunchTimer();
        }
        m_log.info(QStringLiteral("RTSP %1 media on UDP localRtp=%2 localRtcp=%3 serverRtp=%4 serverRtcp=%5 host=%6")
                       .arg(trackName(track), QString::number(ports->rtpPort()), QString::number(ports->rtcpPort()),
                            serverPorts ? QString::number(serverPorts->rtp) : QStringLiteral("none"),
                            serverPorts ? QString::number(serverPorts->rtcp) : QStringLiteral("none"), host));
    }
    // The video track names the transport; an audio-only stream's audio track does.
    if (track == RtpMediaTrack::video || !m_videoPayloadType)
        m_negotiatedTransportMode = static_cast<int>(m_udpTracks.contains(track) ? CameraTransportMode::udp
                                                                                 : CameraTransportMode::tcp);
    co_return {};
}

void RtspSessionEngine::readSession(const std::optional<QString>& value)
{
    const auto header = RtspSessionHeader::parse(value);
    if (!header) {
        m_log.warning(QStringLiteral("RTSP SETUP response did not include Session header"));
        return;
    }
    m_rtspSession = header->identifier;
    if (header->timeoutSeconds)
        m_sessionTimeoutSeconds = header->timeoutSeconds;
    m_log.debug(QStringLiteral("RTSP session id parsed sessionPresent=true timeoutSeconds=%1")
                    .arg(m_sessionTimeoutSeconds ? QString::number(*m_sessionTimeoutSeconds) : QStringLiteral("default")));
}

void RtspSessionEngine::applyInterleavedChannels(RtpMediaTrack track, int rtpChannel, int rtcpChannel)
{
    if (track == RtpMediaTrack::video) {
        m_videoChannel = rtpChannel;
        m_videoRtcpChannel = rtcpChannel;
    } else {
        m_audioChannel = rtpChannel;
        m_audioRtcpChannel = rtcpChannel;
    }
    m_log.debug(QStringLiteral("RTSP %1 interleaved channels rtp=%2 rtcp=%3")
                    .arg(trackName(track), QString::number(rtpChannel), QString::number(rtcpChannel)));
}

void RtspSessionEngine::startPunchTimer()
{
    if (m_udpPunchTimer.isActive())
        return;
    m_udpPunchTimer.disconnect();
    connect(&m_udpPunchTimer, &QTimer::timeout, this, [this] {
        for (const auto& [track, ports] : m_udpTracks)
            ports->punch();
    });
    m_udpPunchTimer.start();
}

void RtspSessionEngine::noteUdpMediaArrived(RtpMediaTrack track)
{
    m_udpMediaArrived = true;
    m_log.info(QStringLiteral("RTSP UDP media flowing url=%1 firstTrack=%2").arg(redactedURL(), trackName(track)));
    if (m_udpMediaWait) {
        const auto wait = *std::exchange(m_udpMediaWait, std::nullopt);
        m_udpMediaWaitTimer.stop();
        emitStreaming();
        wait.resolve(UdpWaitOutcome::arrived);
    }
}

QCoro::Task<RtspSessionEngine::UdpWaitOutcome> RtspSessionEngine::waitForFirstUdpMedia()
{
    if (m_stopped)
        co_return UdpWaitOutcome::ended;
    if (m_udpMediaArrived) {
        emitStreaming();
        co_return UdpWaitOutcome::arrived;
    }
    RtspOneShot<UdpWaitOutcome> wait;
    m_udpMediaWait = wait;
    m_udpMediaWaitTimer.disconnect();
    connect(&m_udpMediaWaitTimer, &QTimer::timeout, this, [this] {
        if (m_udpMediaWait)
            std::exchange(m_udpMediaWait, std::nullopt)->resolve(UdpWaitOutcome::timedOut);
    });
    m_udpMediaWaitTimer.start(m_udpMediaTimeout);
    co_return co_await wait;
}

} // namespace orlentis
