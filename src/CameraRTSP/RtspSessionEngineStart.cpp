// RtspSessionEngine: start, DESCRIBE and the choice of tracks, PLAY, and the retry over the other transport (TCP
// after a failed UDP attempt, UDP after refused interleaved media).
#include "CameraRTSP/RtspSessionEngine.h"

#include "CameraRTSP/RtspFailureWords.h"
#include "CameraRTSP/RtspSessionEngineInternal.h"
#include "CameraSupport/AppLog.h"
#include "LiveStreaming/SdpControlURL.h"

#include <QCoro/QCoroTimer>

namespace orlentis {

using rtspSession::connectionFailed;
using rtspSession::word;

namespace {

constexpr std::chrono::milliseconds kRetryDescribeDelay{500};

QString codecName(LiveVideoCodec codec)
{
    switch (codec) {
    case LiveVideoCodec::h264:
        return QStringLiteral("h264");
    case LiveVideoCodec::h265:
        return QStringLiteral("h265");
    case LiveVideoCodec::av1:
        break;
    }
    return QStringLiteral("av1");
}

} // namespace

QCoro::Task<> RtspSessionEngine::start()
{
    m_log.info(QStringLiteral("RTSP session start url=%1 transport=%2").arg(redactedURL(), rawValue(m_transport)));
    emitPayload(LiveStreamStatus::connecting());

    const auto failurePath = [this](const OrlentisError& error) -> QCoro::Task<> {
        m_log.error(QStringLiteral("RTSP session start failed url=%1: %2").arg(redactedURL(), AppLog::describe(error)));
        // Said in a person's words where the engine has them; the protocol text is then the detail.
        emitPayload(LiveStreamStatus::failed(error, m_failureWords));
        co_await stop();
    };

    if (m_requiresSRTP && (!m_streamURL.scheme || m_streamURL.scheme->toLower() != u"rtsps")) {
        co_await failurePath(OrlentisError::invalidConfiguration(QStringLiteral("SRTP requires an RTSPS connection.")));
        co_return;
    }
    auto result = co_await play(m_transport, false);
    if (result)
        co_return;
    // One retry over the other transport: UDP media that failed in a UDP way go over TCP, and a
    // camera that refuses interleaved media (servers that only send over UDP) gets UDP.
    const PlayError& error = result.error();
    const bool retriesOverTcp = m_transport == CameraTransportMode::udp && error.udp;
    const bool retriesOverUdp = m_transport == CameraTransportMode::tcp && error.interleavedRefused;
    if (!retriesOverTcp && !retriesOverUdp) {
        co_await failurePath(error.error);
        co_return;
    }
    if (m_stopped)
        co_return;
    if (retriesOverTcp)
        m_log.warning(QStringLiteral("RTSP UDP media attempt abandoned; retrying over TCP interleaved url=%1 reason=%2")
                          .arg(redactedURL(), error.udp->description()));
    else
        m_log.warning(QStringLiteral("RTSP TCP interleaved media refused; retrying over UDP url=%1 reason=SETUP refused "
                                     "status=%2 reason=%3")
                          .arg(redactedURL(), QString::number(error.error.statusCode()), error.error.message()));
    const bool firstRefusedTransport = refusesTransport(error); // `error` lives in `result`, replaced below
    co_await abandonAttempt(m_transport);
    if (m_stopped)
        co_return;
    result = co_await play(retriesOverTcp ? CameraTransportMode::tcp : CameraTransportMode::udp, true);
    if (!result) {
        // 461 to unicast over UDP and over TCP alike: the camera sends this stream by multicast only.
        if (firstRefusedTransport && refusesTransport(result.error())) {
            m_log.error(QStringLiteral("RTSP camera refused both unicast transports; it offers multicast only url=")
                        + redactedURL());
            m_failureWords = RtspFailureWords::multicastOnly(m_cameraAddress);
        }
        co_await failurePath(result.error().error);
    }
}

bool RtspSessionEngine::refusesTransport(const PlayError& error)
{
    const bool refusedSetup = error.interleavedRefused
                              || (error.udp && error.udp->failureCase == RtspUdpAttemptFailure::Case::setupRefused);
    return refusedSetup && error.error.statusCode() == 461;
}

QCoro::Task<> RtspSessionEngine::abandonAttempt(CameraTransportMode mode)
{
    cancelKeepAlive();
    co_await sendTeardownIfNeeded();
    dropConnection(releaseSessionResources(connectionFailed(QStringLiteral("RTSP %1 attempt abandoned").arg(title(mode)))));
}

std::expected<RtspSessionEngine::MediaProtection, OrlentisError>
RtspSessionEngine::mediaProtection(const SdpDescription::Media& media, bool secureConnection) const
{
    const bool asksForSRTP = media.transportProtocol.contains(u"SAVP");
    if (media.cryptoAttributes.isEmpty()) {
        if (m_requiresSRTP || asksForSRTP)
            return std::unexpected(
                connectionFailed(QStringLiteral("SRTP is enabled, but the stream did not supply an SRTP key.")));
        return MediaProtection{};
    }
    if (!secureConnection)
        return std::unexpected(connectionFailed(QStringLiteral("SRTP key exchange requires an RTSPS connection.")));
    const auto unsupported = [] {
        return OrlentisError::streamingConnectionFailed(SrtpError{SrtpError::Code::unsupportedParameters}.localizedDescription());
    };
    if (media.cryptoAttributes.size() != 1
        || (media.transportProtocol != u"RTP/AVP" && media.transportProtocol != u"RTP/SAVP"))
        return std::unexpected(unsupported());
    auto receiver = SrtpReceiver::make(media.cryptoAttributes.first());
    if (!receiver)
        return std::unexpected(OrlentisError::streamingConnectionFailed(receiver.error().localizedDescription()));
    return MediaProtection{std::shared_ptr<SrtpReceiver>(std::move(*receiver)), media.transportProtocol};
}

RtspSessionEngine::VideoAssembler RtspSessionEngine::makeVideoAssembler(LiveVideoCodec codec,
                                                                        const std::vector<QByteArray>& parameterSets) const
{
    switch (codec) {
    case LiveVideoCodec::h264:
        return H264RtpAssembler(parameterSets);
    case LiveVideoCodec::h265:
        return H265RtpAssembler(parameterSets, m_rtpBehavior == RtspRtpBehavior::uniFiProtect
                                                   ? H265RtpFrameBoundaryMode::timestampChange
                                                   : H265RtpFrameBoundaryMode::markerBit);
    case LiveVideoCodec::av1:
        break;
    }
    return AV1RtpAssembler(parameterSets);
}

QCoro::Task<RtspSessionEngine::PlayResult<void>> RtspSessionEngine::play(CameraTransportMode mode, bool isRetry)
{
    const auto failed = [](OrlentisError error) { return std::unexpected(PlayError{std::move(error), std::nullopt}); };

    if (auto connected = co_await connectControl(); !connected)
        co_return failed(connected.error());

    auto describe = RtspRequest::make(RtspMethod::describe, m_streamURL, m_resource,
                                      {{QStringLiteral("Accept"), QStringLiteral("application/sdp")}});
    if (!describe)
        co_return failed(describe.error());
    auto describeAnswer = co_await sendAuthenticatedRequest(*describe);
    // A camera still releasing the media of an abandoned attempt may refuse the retry's DESCRIBE
    // for a moment (GStreamer-based servers answer 503 while unpreparing); ask once more.
    if (isRetry && describeAnswer && describeAnswer->statusCode == 503 && !m_stopped) {
        m_log.info(QStringLiteral("RTSP DESCRIBE answered 503 after the abandoned attempt; asking again url=") + redactedURL());
        co_await QCoro::sleepFor(kRetryDescribeDelay);
        if (m_stopped)
            co_return failed(connectionFailed(QStringLiteral("RTSP session stopped")));
        describeAnswer = co_await sendAuthenticatedRequest(*describe);
    }
    if (describeAnswer)
        describeAnswer = validated(*describeAnswer, *describe);
    if (!describeAnswer)
        co_return failed(describeAnswer.error());
    m_log.debug(QStringLiteral("RTSP DESCRIBE body bytes=%1 body=%2")
                    .arg(describeAnswer->body.size())
                    .arg(loggedText(AppLog::previewRTSP(describeAnswer->body, 2048))));

    const auto sdp = SdpDescription::parse(describeAnswer->body);
    if (!sdp)
        co_return failed(sdp.error());
    if (!sdp->sessionCryptoAttributes.isEmpty())
        co_return failed(connectionFailed(QStringLiteral("SRTP keys must be specified separately for each media track.")));
    const SdpDescription::Media* video = sdp->firstVideo();
    const auto videoCodec = video ? video->videoCodec() : std::nullopt;
    if (!videoCodec) {
        if (!m_acceptsAudioOnly || !sdp->firstAudio()) {
            m_log.error(QStringLiteral("RTSP SDP did not include a supported video track url=") + redactedURL());
            co_return failed(OrlentisError::streamingUnsupportedCodec(QStringLiteral("No supported video track in SDP")));
        }
        m_log.info(QStringLiteral("RTSP SDP did not include a supported video track; playing its audio only url=")
                   + redactedURL());
        video = nullptr;
    }
    const bool secure = m_streamURL.scheme && m_streamURL.scheme->toLower() == u"rtsps";
    std::optional<MediaProtection> videoProtection;
    if (video) {
        auto protection = mediaProtection(*video, secure);
        if (!protection)
            co_return failed(protection.error());
        videoProtection = std::move(*protection);
    }

    std::optional<QString> contentBase = describeAnswer->header(u"Content-Base");
    if (!contentBase)
        contentBase = describeAnswer->header(u"Content-Location");
    if (contentBase) {
        m_resource = *contentBase;
        m_digestURIOverride = *contentBase;
        m_log.debug(QStringLiteral("RTSP digest URI override set from content base uri=") + loggedResource(*contentBase));
    }

    if (video) {
        m_videoPayloadType = static_cast<int>(video->payloadType);
        m_videoClockRate = video->clockRate;
        const auto parameterSets = video->parameterSets(*videoCodec);
        m_videoAssembler = makeVideoAssembler(*videoCodec, parameterSets);
        m_log.info(QStringLiteral("RTSP video track selected codec=%1 payloadType=%2 clockRate=%3 parameterSets=%4 rtpBehavior=%5")
                       .arg(codecName(*videoCodec), QString::number(video->payloadType), QString::number(video->clockRate),
                            QString::number(parameterSets.size()), description(m_rtpBehavior)));
        const std::optional<LiveVideoFormat> initialFormat = std::visit(
            [](const auto& assembler) -> std::optional<LiveVideoFormat> {
                if constexpr (std::is_same_v<std::decay_t<decltype(assembler)>, std::monostate>)
                    return std::nullopt;
                else
                    return assembler.currentFormat();
            },
            m_videoAssembler);
        if (initialFormat) {
            m_lastFormat = initialFormat;
            emitPayload(*initialFormat);
        }
    }

    const SdpDescription::Media* audio = sdp->firstAudio();
    std::optional<MediaProtection> audioProtection;
    if (audio) {
        const auto protection = mediaProtection(*audio, secure);
        if (!protection)
            co_return failed(protection.error());
        audioProtection = *protection;
        auto setup = AudioRtpAssembler::make(*audio);
        if (!setup) {
            m_log.error(QStringLiteral("RTSP audio accumulator setup failed; using raw passthrough codec=%1 payloadType=%2 error=%3")
                            .arg(audio->codecName.value_or(QStringLiteral("unknown")), QString::number(audio->payloadType),
                                 AppLog::describe(setup.error())));
            setup = AudioRtpAssembler::rawFallback(*audio);
        }
        m_audioPayloadType = static_cast<int>(audio->payloadType);
        m_audioClockRate = audio->clockRate;
        m_audioAssembler.emplace(setup->assembler);
        m_lastAudioFormat = setup->format;
        m_log.info(QStringLiteral("RTSP audio track selected codec=%1 payloadType=%2 clockRate=%3 sampleRate=%4 channels=%5 renderable=%6")
                       .arg(setup->format.codec.description(), QString::number(audio->payloadType),
                            QString::number(audio->clockRate), QString::number(setup->format.sampleRate),
                            QString::number(setup->format.channels), word(setup->format.isRenderable())));
        emitPayload(setup->format);
    } else {
        m_log.info(QStringLiteral("RTSP SDP did not include an audio track url=") + redactedURL());
    }

    if (m_stopped)
        co_return failed(connectionFailed(QStringLiteral("RTSP session stopped")));
    m_videoSrtpReceiver = videoProtection ? videoProtection->receiver : nullptr;
    m_audioSrtpReceiver = audioProtection ? audioProtection->receiver : nullptr;

    if (video) {
        if (auto done = co_await setUp(RtpMediaTrack::video, *video, videoProtection->profile, contentBase, mode); !done)
            co_return std::unexpected(done.error());
    }
    if (audio) {
        if (auto done = co_await setUp(RtpMediaTrack::audio, *audio, audioProtection->profile, contentBase, mode); !done)
            co_return std::unexpected(done.error());
    }

    QString playResource = m_resource;
    if (sdp->sessionControl) {
        const auto resolved = SdpControlURL::resolveResource(sdp->sessionControl, contentBase, m_resource);
        if (!resolved)
            co_return failed(resolved.error());
        playResource = *resolved;
    }
    const auto playURL = nimbra::UrlComponents::parse(playResource);
    QList<RtspHeader> playHeaders{{QStringLiteral("Range"), QStringLiteral("npt=0.000-")}};
    if (m_rtspSession)
        playHeaders.append({QStringLiteral("Session"), *m_rtspSession});
    const RtspRequest playRequest{RtspMethod::play, playURL && playURL->scheme ? *playURL : m_streamURL, playResource,
                                  playHeaders};
    auto playAnswer = co_await sendAuthenticatedRequest(playRequest);
    if (playAnswer)
        playAnswer = validated(*playAnswer, playRequest);
    if (!playAnswer)
        co_return failed(playAnswer.error());

    startKeepAlive();
    const bool udpInUse = m_udpTracks.contains(video ? RtpMediaTrack::video : RtpMediaTrack::audio);
    m_log.info(QStringLiteral("RTSP playback started url=%1 transport=%2 videoChannel=%3 videoRtcpChannel=%4 "
                              "audioTrackPresent=%5 audioChannel=%6 audioRtcpChannel=%7")
                   .arg(redactedURL(), udpInUse ? QStringLiteral("udp") : QStringLiteral("tcp"),
                        QString::number(m_videoChannel), QString::number(m_videoRtcpChannel), word(audio != nullptr),
                        QString::number(m_audioChannel), QString::number(m_audioRtcpChannel)));
    if (!udpInUse) {
        emitStreaming();
        co_await discoverSupportedMethods();
        co_return {};
    }
    switch (co_await waitForFirstUdpMedia()) {
    case UdpWaitOutcome::arrived:
        co_await discoverSupportedMethods();
        co_return {};
    case UdpWaitOutcome::timedOut: {
        RtspUdpAttemptFailure failure{RtspUdpAttemptFailure::Case::noMedia, {}, 0, m_udpMediaTimeout};
        co_return std::unexpected(PlayError{connectionFailed(failure.description()), failure});
    }
    case UdpWaitOutcome::ended:
        break;
    }
    co_return {};
}

} // namespace orlentis
