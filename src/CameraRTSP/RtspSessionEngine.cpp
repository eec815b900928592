#include "CameraRTSP/RtspSessionEngine.h"

#include "CameraRTSP/RtspKeepAlivePolicy.h"
#include "CameraRTSP/RtspResource.h"
#include "CameraRTSP/RtspServerTrust.h"
#include "CameraRTSP/RtspSessionHeader.h"
#include "CameraRTSP/RtspTransportHeader.h"
#include "CameraSupport/AppLog.h"
#include "LiveStreaming/SdpControlURL.h"
#include "RTPDepacketizing/RtcpPacketParser.h"
#include "RTPDepacketizing/RtpPacket.h"
#include "SRTPDecryption/SrtpError.h"

#include <QCoro/QCoroTimer>
#include <QHostAddress>
#include <QSslConfiguration>

#include <sys/socket.h>

namespace orlentis {

namespace {

constexpr qsizetype kReadChunkBytes = 64 * 1024;
constexpr std::chrono::seconds kConnectTimeout{15};
constexpr std::chrono::milliseconds kTeardownHandOver{500};
constexpr std::chrono::seconds kPunchInterval{5};
constexpr int kReorderWindow = 512;
constexpr std::chrono::seconds kSummaryInterval{5};
constexpr std::chrono::milliseconds kRetryDescribeDelay{500};

// The frame's own buffer: the parser made it for this frame alone, so writing does not copy.
std::span<std::uint8_t> mutableBytes(QByteArray& bytes)
{
    return {reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}

QString word(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString trackName(RtpMediaTrack track)
{
    return track == RtpMediaTrack::video ? QStringLiteral("video") : QStringLiteral("audio");
}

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

QString ssrcText(std::uint32_t ssrc)
{
    return QStringLiteral("0x%1").arg(ssrc, 8, 16, QChar(u'0')).toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

std::uint64_t uptimeNanoseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Signed distance of two RTP sequence numbers modulo 2^16.
int sequenceDistance(std::uint16_t from, std::uint16_t to)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(to - from));
}

OrlentisError connectionFailed(const QString& message)
{
    return OrlentisError::streamingConnectionFailed(message);
}

// TLS errors that only say the pinned leaf is not vouched for by a system CA or was reached by
// address; tolerated once the leaf itself has been checked against the pin.
bool isToleratedWithPin(QSslError::SslError error)
{
    switch (error) {
    case QSslError::HostNameMismatch:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return true;
    default:
        return false;
    }
}

} // namespace

RtspSessionEngine::RtspSessionEngine(RtspSessionConfiguration configuration,
                                     std::shared_ptr<LivePayloadDelivery> delivery)
    : m_delivery(std::move(delivery))
    , m_streamURLText(configuration.streamURL)
    , m_streamURL(nimbra::UrlComponents::parse(configuration.streamURL).value_or(nimbra::UrlComponents()))
    , m_rtpBehavior(configuration.rtpBehavior)
    , m_hidesStreamPath(configuration.rtpBehavior == RtspRtpBehavior::uniFiProtect)
    , m_serverCertificate(configuration.serverCertificate)
    , m_transport(configuration.transport)
    , m_udpMediaTimeout(configuration.udpMediaTimeout)
    , m_requestTimeout(configuration.requestTimeout)
    , m_acceptsAudioOnly(configuration.acceptsAudioOnly)
    // Parented so that they move to the media thread with the engine.
    , m_keepAliveTimer(this)
    , m_udpPunchTimer(this)
    , m_udpMediaWaitTimer(this)
{
    m_keepAliveTimer.setSingleShot(true);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, [this] {
        if (m_keepAliveWake)
            std::exchange(m_keepAliveWake, std::nullopt)->resolve(true);
    });
    m_username = !configuration.username.isEmpty() ? configuration.username : m_streamURL.user().value_or(QString());
    m_password = !configuration.password.isEmpty() ? configuration.password
                                                   : m_streamURL.password().value_or(QString());
    m_requiresSRTP = configuration.requiresSRTP;
    if (!m_requiresSRTP) {
        for (const auto& item : m_streamURL.queryItems().value_or(QList<nimbra::UrlComponents::QueryItem>())) {
            if (item.name.compare(u"enableSrtp", Qt::CaseInsensitive) == 0)
                m_requiresSRTP = true;
        }
    }
    m_resource = resourceOfStream();
    m_udpPunchTimer.setInterval(kPunchInterval);
    m_udpMediaWaitTimer.setSingleShot(true);
    m_log.debug(QStringLiteral("Created RTSP session url=%1 usernamePresent=%2 passwordPresent=%3 rtpBehavior=%4 transport=%5")
                    .arg(redactedURL(), word(!m_username.isEmpty()), word(!m_password.isEmpty()),
                         description(m_rtpBehavior), rawValue(m_transport)));
}

RtspSessionEngine::~RtspSessionEngine()
{
    m_log.info(QStringLiteral("RTSP session deinit url=%1 snapshot=%2").arg(redactedURL(), cleanupSnapshot(m_keepAliveRunning)));
    release();
}

std::optional<CameraTransportMode> RtspSessionEngine::negotiatedTransport() const
{
    const int mode = m_negotiatedTransportMode.load();
    if (mode < 0)
        return std::nullopt;
    return static_cast<CameraTransportMode>(mode);
}

QString RtspSessionEngine::redactedURL() const
{
    return m_hidesStreamPath ? RtspResource::withoutPath(m_streamURLText) : AppLog::redactedURL(m_streamURLText);
}

QString RtspSessionEngine::loggedResource(const QString& resource) const
{
    return m_hidesStreamPath ? RtspResource::withoutPath(resource) : RtspResource::redacted(resource);
}

QString RtspSessionEngine::loggedText(QString text) const
{
    const QString& path = m_streamURL.percentEncodedPath;
    if (m_hidesStreamPath && path.size() > 1)
        text.replace(path, QStringLiteral("/[redacted]"));
    return text;
}

QString RtspSessionEngine::resourceOfStream() const
{
    return RtspResource::string(m_streamURL).value_or(m_streamURLText);
}

// ---- Connection ----

QCoro::Task<RtspSessionEngine::Result<void>> RtspSessionEngine::connectControl()
{
    QString host = m_streamURL.host().value_or(QString());
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.sliced(1, host.size() - 2);
    if (host.isEmpty()) {
        m_log.error(QStringLiteral("RTSP URL has no host url=") + redactedURL());
        co_return std::unexpected(OrlentisError::invalidConfiguration(QStringLiteral("RTSP URL has no host")));
    }
    const bool secure = m_streamURL.scheme && m_streamURL.scheme->toLower() == u"rtsps";
    int port = m_streamURL.port.value_or(secure ? 322 : 554);
    if (port <= 0 || port > 65535)
        port = 554;

    // A plain address gets a plain socket: making a TLS socket loads the TLS backend and
    // initializes OpenSSL, megabytes a plain session never needs.
    std::unique_ptr<QTcpSocket> socket = secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setReadBufferSize(0);
    QTcpSocket* raw = socket.get();
    QSslSocket* tls = secure ? static_cast<QSslSocket*>(raw) : nullptr;
    if (m_connection)
        dropConnection(std::move(m_connection));
    m_connection = std::move(socket);
    m_connectionIsReady = false;
    m_receiveBuffer.clear();
    m_mediaTimeline.reset();
    m_lastVideoSequence.reset();
    m_lastAudioSequence.reset();
    m_videoProbation.reset();
    m_audioProbation.reset();
    m_videoSsrc.reset();
    m_audioSsrc.reset();
    m_rtcpSenderReportCounts.clear();
    resetBinaryReceiveSummary();

    if (secure && m_serverCertificate) {
        const QSslCertificate pinned(*m_serverCertificate, QSsl::Der);
        QSslConfiguration configuration = tls->sslConfiguration();
        // The pinned leaf is the only anchor.
        configuration.setCaCertificates({pinned});
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls->setSslConfiguration(configuration);
        connect(tls, &QSslSocket::sslErrors, this, [this, tls](const QList<QSslError>& errors) {
            if (!RtspServerTrust::evaluateServerTrust(tls->peerCertificateChain(), *m_serverCertificate))
                return; // the handshake fails with these errors
            QList<QSslError> tolerated;
            for (const QSslError& error : errors) {
                if (!isToleratedWithPin(error.error()))
                    return;
                tolerated << error;
            }
            tls->ignoreSslErrors(tolerated);
        });
    }

    RtspOneShot<std::optional<OrlentisError>> ready;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, raw, [ready] { ready.resolve(OrlentisError::streamingTimeout()); });
    if (secure && m_serverCertificate)
        // A chain that verified without errors may still end in another leaf signed by a pinned
        // CA certificate; only the pinned leaf itself is the camera.
        connect(tls, &QSslSocket::encrypted, tls, [this, tls, ready] {
            if (RtspServerTrust::evaluateServerTrust(tls->peerCertificateChain(), *m_serverCertificate))
                ready.resolve(std::nullopt);
            else
                ready.resolve(connectionFailed(QStringLiteral("The camera's certificate is not the pinned certificate.")));
        });
    else if (secure)
        connect(tls, &QSslSocket::encrypted, tls, [ready] { ready.resolve(std::nullopt); });
    else
        connect(raw, &QAbstractSocket::connected, raw, [ready] { ready.resolve(std::nullopt); });
    connect(raw, &QAbstractSocket::errorOccurred, this, [this, raw, ready](QAbstractSocket::SocketError error) {
        if (raw != m_connection.get())
            return;
        if (!ready.resolve(connectionFailed(raw->errorString())) && m_connectionIsReady) {
            m_log.error(QStringLiteral("RTSP receive failed url=%1: %2").arg(redactedURL(), raw->errorString()));
            onConnectionLost(error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("Connection closed")
                                                                             : raw->errorString());
        }
    });
    connect(raw, &QAbstractSocket::disconnected, this, [this, raw, ready] {
        if (raw != m_connection.get())
            return;
        if (!ready.resolve(connectionFailed(QStringLiteral("Connection closed"))) && m_connectionIsReady)
            onConnectionLost(QStringLiteral("Connection closed"));
    });
    connect(raw, &QIODevice::readyRead, this, [this, raw] {
        if (raw == m_connection.get() && m_connectionIsReady)
            onReadyRead();
    });

    m_log.info(QStringLiteral("RTSP TCP connect start host=%1 port=%2 scheme=%3")
                   .arg(host, QString::number(port), m_streamURL.scheme.value_or(QStringLiteral("rtsp"))));
    timeout.start(kConnectTimeout);
    if (tls)
        tls->connectToHostEncrypted(host, static_cast<quint16>(port));
    else
        raw->connectToHost(host, static_cast<quint16>(port));

    m_connectWait = ready;
    const std::optional<OrlentisError> failure = co_await ready;
    m_connectWait.reset();
    timeout.stop();
    if (raw != m_connection.get())
        co_return std::unexpected(connectionFailed(QStringLiteral("Connection cancelled")));
    if (failure) {
        m_log.error(QStringLiteral("RTSP TCP connection failed host=%1 port=%2: %3")
                        .arg(host, QString::number(port), AppLog::describe(*failure)));
        dropConnection(std::move(m_connection));
        co_return std::unexpected(*failure);
    }
    m_connectionIsReady = true;
    m_log.info(QStringLiteral("RTSP TCP connection ready host=%1 port=%2").arg(host, QString::number(port)));
    // Bytes that arrived with the handshake are waiting already.
    if (raw->bytesAvailable() > 0)
        onReadyRead();
    co_return {};
}

void RtspSessionEngine::onConnectionLost(const QString& message)
{
    if (message == u"Connection closed")
        m_log.warning(QStringLiteral("RTSP receive completed by peer url=") + redactedURL());
    fail(message);
}

void RtspSessionEngine::onReadyRead()
{
    while (m_connection && m_connection->bytesAvailable() > 0) {
        const QByteArray chunk = m_connection->read(kReadChunkBytes);
        if (chunk.isEmpty())
            break;
        logReceivedData(chunk);
        m_receiveBuffer += chunk;
        processReceiveBuffer();
    }
}

// Interleaved media is most of what arrives: the first three binary chunks of a connection are
// logged, the rest summarized at most every 5 seconds.
void RtspSessionEngine::logReceivedData(const QByteArray& chunk)
{
    if (chunk.startsWith("RTSP/")) {
        m_log.debug(QStringLiteral("RTSP receive bytes=%1").arg(chunk.size()));
        return;
    }
    ++m_binaryReceiveChunks;
    m_binaryReceiveBytes += chunk.size();
    if (m_binaryReceiveChunks <= 3) {
        m_log.debug(QStringLiteral("RTSP interleaved receive sample chunk=%1 bytes=%2")
                        .arg(QString::number(m_binaryReceiveChunks), QString::number(chunk.size())));
        return;
    }
    ++m_suppressedBinaryReceiveChunks;
    m_suppressedBinaryReceiveBytes += chunk.size();
    if (std::chrono::steady_clock::now() - m_lastBinaryReceiveSummary >= kSummaryInterval)
        flushBinaryReceiveSummary(QStringLiteral("interval"));
}

void RtspSessionEngine::flushBinaryReceiveSummary(const QString& reason)
{
    if (m_suppressedBinaryReceiveChunks < 1)
        return;
    m_log.debug(QStringLiteral("RTSP interleaved receive summary reason=%1 totalChunks=%2 totalBytes=%3 suppressedChunks=%4 suppressedBytes=%5")
                    .arg(reason, QString::number(m_binaryReceiveChunks), QString::number(m_binaryReceiveBytes),
                         QString::number(m_suppressedBinaryReceiveChunks), QString::number(m_suppressedBinaryReceiveBytes)));
    m_suppressedBinaryReceiveChunks = 0;
    m_suppressedBinaryReceiveBytes = 0;
    m_lastBinaryReceiveSummary = std::chrono::steady_clock::now();
}

void RtspSessionEngine::resetBinaryReceiveSummary()
{
    m_binaryReceiveChunks = 0;
    m_binaryReceiveBytes = 0;
    m_suppressedBinaryReceiveChunks = 0;
    m_suppressedBinaryReceiveBytes = 0;
    m_lastBinaryReceiveSummary = std::chrono::steady_clock::now();
}

void RtspSessionEngine::processReceiveBuffer()
{
    qsizetype index = 0;
    while (index < m_receiveBuffer.size()) {
        auto frame = RtspMessageParser::nextFrame(QByteArrayView(m_receiveBuffer), index);
        if (!frame) {
            m_log.error(QStringLiteral("RTSP receive parse failed bufferBytes=%1 error=%2")
                            .arg(m_receiveBuffer.size())
                            .arg(AppLog::describe(frame.error())));
            fail(frame.error().errorDescription());
            m_receiveBuffer.clear();
            return;
        }
        if (!*frame)
            break;
        if (auto* interleaved = std::get_if<RtspInterleavedFrame>(&**frame)) {
            const int channel = interleaved->channel;
            if (channel == m_videoChannel || channel == m_videoRtcpChannel)
                handleMedia(RtpMediaTrack::video, channel == m_videoRtcpChannel, mutableBytes(interleaved->payload));
            else if (channel == m_audioChannel || channel == m_audioRtcpChannel)
                handleMedia(RtpMediaTrack::audio, channel == m_audioRtcpChannel, mutableBytes(interleaved->payload));
        } else if (auto* response = std::get_if<RtspResponse>(&**frame)) {
            handleResponse(*response);
        } else if (auto* request = std::get_if<RtspServerRequest>(&**frame)) {
            answerCameraRequest(*request);
        }
    }
    m_receiveBuffer.remove(0, index);
}

void RtspSessionEngine::handleResponse(const RtspResponse& response)
{
    const auto cSeq = response.cSeq();
    if (!cSeq)
        return;
    const auto it = m_pendingResponses.find(*cSeq);
    if (it == m_pendingResponses.end())
        return;
    Pending pending = std::move(it->second);
    m_pendingResponses.erase(it);
    pending.timer->stop();
    m_log.debug(QStringLiteral("RTSP response method=%1 cseq=%2 status=%3 reason=%4 bodyBytes=%5")
                    .arg(rawValue(pending.request.method), QString::number(*cSeq), QString::number(response.statusCode),
                         response.reason, QString::number(response.body.size())));
    pending.done.resolve(response);
}

// Cameras send OPTIONS or GET_PARAMETER to check that the client is alive, and some announce
// changes. Liveness checks are answered 200; anything else 501, which keeps the session going.
void RtspSessionEngine::answerCameraRequest(const RtspServerRequest& request)
{
    if (!m_connection)
        return;
    const bool supported = request.method == u"OPTIONS" || request.method == u"GET_PARAMETER";
    QByteArray answer = supported ? QByteArray("RTSP/1.0 200 OK\r\n") : QByteArray("RTSP/1.0 501 Not Implemented\r\n");
    // Only a well-formed CSeq is echoed, so nothing of the camera's text reaches our bytes.
    if (const auto cSeq = request.cSeq())
        answer += "CSeq: " + QByteArray::number(*cSeq) + "\r\n";
    if (request.method == u"OPTIONS")
        answer += "Public: OPTIONS, GET_PARAMETER\r\n";
    answer += "User-Agent: Tovalin\r\n\r\n";
    m_log.info(QStringLiteral("RTSP camera request answered method=%1 status=%2")
                   .arg(request.method.left(32), supported ? QStringLiteral("200") : QStringLiteral("501")));
    m_connection->write(answer);
}

std::optional<QString> RtspSessionEngine::authorizationFor(const RtspRequest& request, int cSeq) const
{
    const QString uri = m_digestURIOverride.value_or(request.resource);
    return m_authentication.authorization(m_username, m_password, request.method, uri, cSeq);
}

QCoro::Task<RtspSessionEngine::Result<RtspResponse>> RtspSessionEngine::sendRequest(const RtspRequest& request)
{
    if (!m_connection)
        co_return std::unexpected(connectionFailed(QStringLiteral("No RTSP connection")));
    const std::int64_t cSeq = ++m_cSeq;
    const auto authorization = authorizationFor(request, static_cast<int>(cSeq));
    const auto bytes = request.serialized(static_cast<int>(cSeq), authorization);
    if (!bytes)
        co_return std::unexpected(bytes.error());

    Pending pending{request, {}, std::make_unique<QTimer>()};
    RtspOneShot<Result<RtspResponse>> done = pending.done;
    pending.timer->setSingleShot(true);
    connect(pending.timer.get(), &QTimer::timeout, this, [this, cSeq] {
        const auto it = m_pendingResponses.find(cSeq);
        if (it == m_pendingResponses.end())
            return;
        Pending expired = std::move(it->second);
        m_pendingResponses.erase(it);
        m_log.error(QStringLiteral("RTSP request timed out method=%1 cseq=%2 resource=%3")
                        .arg(rawValue(expired.request.method), QString::number(cSeq),
                             loggedResource(expired.request.resource)));
        expired.done.resolve(std::unexpected(OrlentisError::streamingTimeout()));
        expired.timer.release()->deleteLater(); // this lambda runs inside that timer's signal
    });
    pending.timer->start(m_requestTimeout);
    m_pendingResponses.emplace(cSeq, std::move(pending));

    m_log.debug(QStringLiteral("RTSP request method=%1 cseq=%2 resource=%3 bytes=%4 auth=%5")
                    .arg(rawValue(request.method), QString::number(cSeq), loggedResource(request.resource),
                         QString::number(bytes->size()), word(authorization.has_value())));
    m_log.debug(QStringLiteral("RTSP request preview cseq=%1 data=%2")
                    .arg(QString::number(cSeq), request.redactedPreview(static_cast<int>(cSeq), authorization, loggedResource(request.resource))));
    if (m_connection->write(*bytes) == bytes->size()) {
        whenFlushed([this, method = rawValue(request.method), cSeq, size = bytes->size()] {
            m_log.debug(QStringLiteral("RTSP send completed method=%1 cseq=%2 bytes=%3")
                            .arg(method, QString::number(cSeq), QString::number(size)));
        });
    } else {
        m_log.error(QStringLiteral("RTSP send failed method=%1 cseq=%2: %3")
                        .arg(rawValue(request.method), QString::number(cSeq), m_connection->errorString()));
        const auto it = m_pendingResponses.find(cSeq);
        if (it != m_pendingResponses.end()) {
            it->second.timer->stop();
            it->second.done.resolve(std::unexpected(connectionFailed(m_connection->errorString())));
            m_pendingResponses.erase(it);
        }
    }
    co_return co_await done;
}

QCoro::Task<RtspSessionEngine::Result<RtspResponse>> RtspSessionEngine::sendAuthenticatedRequest(const RtspRequest& request)
{
    const auto response = co_await sendRequest(request);
    if (!response || response->statusCode != 401)
        co_return response;
    const QString method = rawValue(request.method);
    const QString resource = loggedResource(request.resource);
    // Every WWW-Authenticate line counts: with Basic and Digest offered, Digest is answered.
    const RtspAuth challenge = RtspAuth::parse(response->headerValues(u"WWW-Authenticate"));
    if (challenge.kind == RtspAuth::Kind::none)
        co_return std::unexpected(OrlentisError::authenticationFailed(
            QStringLiteral("RTSP %1 returned no supported authentication challenge").arg(method)));
    if (challenge == m_authentication) {
        m_log.error(QStringLiteral("RTSP %1 authentication failed status=401 reason=%2 resource=%3")
                        .arg(method, response->reason, resource));
        co_return std::unexpected(OrlentisError::authenticationFailed(QStringLiteral("RTSP %1 failed with 401").arg(method)));
    }
    m_log.info(QStringLiteral("RTSP %1 requested authentication resource=%2").arg(method, resource));
    m_authentication = challenge;
    m_log.info(QStringLiteral("RTSP %1 authentication challenge %2").arg(method, challenge.logDescription()));
    co_return co_await sendRequest(request);
}

RtspSessionEngine::Result<RtspResponse> RtspSessionEngine::validated(const RtspResponse& response,
                                                                   const RtspRequest& request) const
{
    if (response.statusCode == 200)
        return response;
    const QString method = rawValue(request.method);
    const QString resource = loggedResource(request.resource);
    if (response.statusCode == 401) {
        m_log.error(QStringLiteral("RTSP %1 authentication failed status=401 reason=%2 resource=%3")
                        .arg(method, response.reason, resource));
        return std::unexpected(OrlentisError::authenticationFailed(QStringLiteral("RTSP %1 failed with 401").arg(method)));
    }
    m_log.error(QStringLiteral("RTSP %1 failed status=%2 reason=%3 resource=%4")
                    .arg(method, QString::number(response.statusCode), response.reason, resource));
    return std::unexpected(OrlentisError::networkRequestFailed(response.statusCode, response.reason));
}

void RtspSessionEngine::fail(const QString& message)
{
    QMetaObject::invokeMethod(this, [this, message] { failNow(message); }, Qt::QueuedConnection);
}

void RtspSessionEngine::failNow(const QString& message)
{
    if (m_stopped)
        return;
    m_stopped = true;
    flushBinaryReceiveSummary(QStringLiteral("failure"));
    flushDroppedEventSummary(QStringLiteral("failure"), true);
    m_log.error(QStringLiteral("RTSP session failed url=%1: %2").arg(redactedURL(), message));
    emitPayload(LiveStreamStatus::failed(message));
    dropConnection(releaseSessionResources(connectionFailed(message)));
    m_delivery->cancel();
}

// ---- Start and play ----

QCoro::Task<> RtspSessionEngine::start()
{
    m_log.info(QStringLiteral("RTSP session start url=%1 transport=%2").arg(redactedURL(), rawValue(m_transport)));
    emitPayload(LiveStreamStatus::connecting());

    const auto failurePath = [this](const OrlentisError& error) -> QCoro::Task<> {
        m_log.error(QStringLiteral("RTSP session start failed url=%1: %2").arg(redactedURL(), AppLog::describe(error)));
        emitPayload(LiveStreamStatus::failed(error.errorDescription()));
        co_await stop();
    };

    if (m_requiresSRTP && (!m_streamURL.scheme || m_streamURL.scheme->toLower() != u"rtsps")) {
        co_await failurePath(OrlentisError::invalidConfiguration(QStringLiteral("SRTP requires an RTSPS connection.")));
        co_return;
    }
    auto result = co_await play(m_transport, false);
    if (result)
        co_return;
    if (m_transport == CameraTransportMode::tcp || !result.error().udp) {
        co_await failurePath(result.error().error);
        co_return;
    }
    if (m_stopped)
        co_return;
    m_log.warning(QStringLiteral("RTSP UDP media attempt abandoned; retrying over TCP interleaved url=%1 reason=%2")
                      .arg(redactedURL(), result.error().udp->description()));
    co_await abandonUdpAttempt();
    if (m_stopped)
        co_return;
    result = co_await play(CameraTransportMode::tcp, true);
    if (!result)
        co_await failurePath(result.error().error);
}

QCoro::Task<> RtspSessionEngine::abandonUdpAttempt()
{
    cancelKeepAlive();
    co_await sendTeardownIfNeeded();
    dropConnection(releaseSessionResources(connectionFailed(QStringLiteral("RTSP UDP attempt abandoned"))));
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
    // A camera still releasing the media of an abandoned UDP attempt may refuse the retry's
    // DESCRIBE for a moment (GStreamer-based servers answer 503 while unpreparing); ask once more.
    if (isRetry && describeAnswer && describeAnswer->statusCode == 503 && !m_stopped) {
        m_log.info(QStringLiteral("RTSP DESCRIBE answered 503 after the UDP attempt; asking again url=") + redactedURL());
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
        emitPayload(LiveStreamStatus::streaming());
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
        if (ports && answer.error().errorCase() == OrlentisError::Case::networkRequestFailed) {
            RtspUdpAttemptFailure failure{RtspUdpAttemptFailure::Case::setupRefused, answer.error().message(),
                                          answer.error().statusCode()};
            co_return std::unexpected(PlayError{answer.error(), failure});
        }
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
        emitPayload(LiveStreamStatus::streaming());
        wait.resolve(UdpWaitOutcome::arrived);
    }
}

QCoro::Task<RtspSessionEngine::UdpWaitOutcome> RtspSessionEngine::waitForFirstUdpMedia()
{
    if (m_stopped)
        co_return UdpWaitOutcome::ended;
    if (m_udpMediaArrived) {
        emitPayload(LiveStreamStatus::streaming());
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

// ---- Keep-alive ----

void RtspSessionEngine::startKeepAlive()
{
    const auto interval = RtspKeepAlivePolicy::interval(m_sessionTimeoutSeconds);
    m_log.info(QStringLiteral("RTSP keep-alive scheduled url=%1 intervalSeconds=%2 sessionTimeoutSeconds=%3")
                   .arg(redactedURL(), QString::number(double(interval.count()) / 1000.0, 'f', 1),
                        m_sessionTimeoutSeconds ? QString::number(*m_sessionTimeoutSeconds) : QStringLiteral("default")));
    m_keepAliveRunning = true;
    keepAliveLoop(weak_from_this(), ++m_keepAliveGeneration, interval);
}

QCoro::Task<> RtspSessionEngine::keepAliveLoop(std::weak_ptr<RtspSessionEngine> weak, int generation,
                                               std::chrono::milliseconds interval)
{
    // Holds the session weakly: a running keep-alive never keeps a released session alive. The
    // clean-up bumps the generation and wakes the wait, which ends the loop at once.
    while (true) {
        RtspOneShot<bool> wake;
        {
            const auto session = weak.lock();
            if (!session || session->m_keepAliveGeneration != generation)
                co_return;
            session->m_keepAliveWake = wake;
            session->m_keepAliveTimer.start(interval);
        }
        co_await wake;
        const auto session = weak.lock();
        if (!session || session->m_keepAliveGeneration != generation)
            co_return;
        co_await session->sendKeepAlive(generation);
    }
}

void RtspSessionEngine::cancelKeepAlive()
{
    ++m_keepAliveGeneration;
    m_keepAliveRunning = false;
    m_keepAliveTimer.stop();
    if (m_keepAliveWake)
        std::exchange(m_keepAliveWake, std::nullopt)->resolve(false);
}

QCoro::Task<> RtspSessionEngine::sendKeepAlive(int generation)
{
    const RtspMethod method =
        m_supportedMethods.contains(RtspMethod::getParameter) ? RtspMethod::getParameter : RtspMethod::options;
    QList<RtspHeader> headers;
    if (m_rtspSession)
        headers.append({QStringLiteral("Session"), *m_rtspSession});
    const RtspRequest request{method, m_streamURL, m_resource, headers};
    const auto response = co_await sendAuthenticatedRequest(request);
    const QString methodName = rawValue(method);
    if (!response) {
        if (m_keepAliveGeneration != generation)
            co_return;
        m_log.warning(QStringLiteral("RTSP keep-alive failed url=%1 method=%2: %3")
                          .arg(redactedURL(), methodName, AppLog::describe(response.error())));
        fail(QStringLiteral("RTSP keep-alive failed: ") + response.error().errorDescription());
        co_return;
    }
    if (response->statusCode >= 200 && response->statusCode <= 299) {
        m_log.debug(QStringLiteral("RTSP keep-alive succeeded url=%1 method=%2").arg(redactedURL(), methodName));
    } else if (response->statusCode == 454) {
        m_log.warning(QStringLiteral("RTSP keep-alive found the session gone url=%1 method=%2 status=454 reason=%3")
                          .arg(redactedURL(), methodName, response->reason));
        fail(QStringLiteral("The camera ended the RTSP session."));
    } else {
        m_log.debug(QStringLiteral("RTSP keep-alive answered url=%1 method=%2 status=%3 reason=%4")
                        .arg(redactedURL(), methodName, QString::number(response->statusCode), response->reason));
    }
}

QCoro::Task<> RtspSessionEngine::discoverSupportedMethods()
{
    QList<RtspHeader> headers;
    if (m_rtspSession)
        headers.append({QStringLiteral("Session"), *m_rtspSession});
    const RtspRequest request{RtspMethod::options, m_streamURL, m_resource, headers};
    const auto response = co_await sendAuthenticatedRequest(request);
    if (!response) {
        if (!m_stopped)
            m_log.debug(QStringLiteral("RTSP OPTIONS after PLAY failed; keep-alive will use OPTIONS url=%1: %2")
                            .arg(redactedURL(), AppLog::describe(response.error())));
        co_return;
    }
    readSupportedMethods(response->header(u"Public"));
}

void RtspSessionEngine::readSupportedMethods(const std::optional<QString>& value)
{
    if (!value) {
        m_log.debug(QStringLiteral("RTSP OPTIONS response did not include Public header"));
        return;
    }
    std::set<RtspMethod> methods;
    for (const QStringView piece : QStringView(*value).split(u',', Qt::SkipEmptyParts)) {
        if (const auto method = rtspMethodFromRawValue(piece.trimmed()))
            methods.insert(*method);
    }
    m_supportedMethods = std::move(methods);
    m_log.debug(QStringLiteral("RTSP OPTIONS public=") + *value);
}

// ---- Media path ----

void RtspSessionEngine::handleMedia(RtpMediaTrack track, bool isRTCP, std::span<std::uint8_t> data)
{
    if (m_cancelRequested.load(std::memory_order_relaxed))
        return;
    std::size_t length = data.size();
    if (const auto& receiver = track == RtpMediaTrack::video ? m_videoSrtpReceiver : m_audioSrtpReceiver) {
        const auto clear = isRTCP ? receiver->unprotectRTCPInPlace(data) : receiver->unprotectRTPInPlace(data);
        if (!clear) {
            noteSrtpDrop(clear.error().code);
            return;
        }
        length = *clear;
    }
    const QByteArrayView bytes(data.data(), static_cast<qsizetype>(length));
    if (isRTCP) {
        handleRtcp(bytes, track, track == RtpMediaTrack::video ? m_videoClockRate : m_audioClockRate);
        return;
    }
    const auto receivedAt = nimbra::MonotonicClock::system()->now();
    const std::uint64_t uptime = uptimeNanoseconds();
    const auto packet = RtpPacket::parse(bytes);
    if (!packet)
        return;
    if (track == RtpMediaTrack::video)
        handleVideoPacket(*packet, receivedAt, uptime);
    else
        handleAudioPacket(*packet, receivedAt, uptime);
}

// Anyone on the path can send a datagram that fails authentication or repeats an old one; ending
// the stream for it would hand them a kill switch, so such packets are dropped and counted. The
// count goes to the log at most once per interval, never per packet.
void RtspSessionEngine::noteSrtpDrop(SrtpError::Code code)
{
    switch (code) {
    case SrtpError::Code::authenticationFailed:
    case SrtpError::Code::invalidPacket:
        ++m_srtpForgedDrops;
        break;
    case SrtpError::Code::replayedPacket:
        ++m_srtpReplayedDrops;
        break;
    default:
        fail(SrtpError{code}.localizedDescription());
        return;
    }
    const auto now = nimbra::MonotonicClock::system()->now();
    if (!m_lastSrtpDropSummary || now - *m_lastSrtpDropSummary >= kSummaryInterval) {
        logSrtpDrops();
        m_lastSrtpDropSummary = now;
    }
}

void RtspSessionEngine::logSrtpDrops()
{
    if (m_srtpForgedDrops == 0 && m_srtpReplayedDrops == 0)
        return;
    m_log.warning(QStringLiteral("SRTP packets dropped url=%1 unauthenticated=%2 replayed=%3")
                      .arg(redactedURL(), QString::number(m_srtpForgedDrops), QString::number(m_srtpReplayedDrops)));
    m_srtpForgedDrops = 0;
    m_srtpReplayedDrops = 0;
}

void RtspSessionEngine::handleVideoPacket(const RtpPacket& packet, nimbra::MonotonicClock::TimePoint receivedAt,
                                          std::uint64_t uptime)
{
    if (!m_videoPayloadType || *m_videoPayloadType != packet.payloadType)
        return;
    std::optional<SourceProbation> admitted;
    if (m_lastVideoSequence && isNewSource(RtpMediaTrack::video, packet, *m_lastVideoSequence)) {
        admitted = admitNewSource(m_videoProbation, packet, receivedAt, uptime);
        if (!admitted)
            return;
        // The old sequence numbers say nothing about the new ones: start over at the next key
        // frame instead of dropping every packet as a duplicate.
        m_lastVideoSequence.reset();
        m_lastVideoTimestamp.reset();
        m_brokenVideoFrameTimestamp.reset();
        if (m_lastFormat)
            m_videoAssembler = makeVideoAssembler(m_lastFormat->codec, m_lastFormat->parameterSets);
        m_awaitingVideoKeyFrame = true;
        m_delivery->interruptCapture(
            QStringLiteral("The camera lost video packets. Recording stopped to preserve the completed part."));
        // The new source starts with the packet that opened its probation.
        handleVideoPacket(admitted->first, admitted->receivedAt, admitted->uptimeNanoseconds);
    }
    if (m_lastVideoSequence) {
        const int distance = sequenceDistance(*m_lastVideoSequence, packet.sequenceNumber);
        if (distance <= 0)
            return;
        m_videoProbation.reset();
        if (distance >= 2) {
            ++m_videoGapCount;
            m_delivery->interruptCapture(
                QStringLiteral("The camera lost video packets. Recording stopped to preserve the completed part."));
            if (m_lastFormat)
                m_videoAssembler = makeVideoAssembler(m_lastFormat->codec, m_lastFormat->parameterSets);
            m_awaitingVideoKeyFrame = true;
            m_brokenVideoFrameTimestamp = m_lastVideoTimestamp;
            m_log.debug(QStringLiteral("RTSP video sequence gap url=%1 expected=%2 received=%3 missing=%4 gaps=%5")
                            .arg(redactedURL(), QString::number(std::uint16_t(*m_lastVideoSequence + 1)),
                                 QString::number(packet.sequenceNumber), QString::number(distance - 1),
                                 QString::number(m_videoGapCount)));
        }
    }
    m_lastVideoSequence = packet.sequenceNumber;
    m_lastVideoTimestamp = packet.timestamp;
    if (m_brokenVideoFrameTimestamp) {
        if (*m_brokenVideoFrameTimestamp == packet.timestamp)
            return;
        m_brokenVideoFrameTimestamp.reset();
    }
    updateSsrc(packet.ssrc, RtpMediaTrack::video, QStringLiteral("RTP"));

    const std::int64_t clockRate = m_videoClockRate;
    std::optional<RtpVideoIngestResult> result = std::visit(
        [&](auto& assembler) -> std::optional<RtpVideoIngestResult> {
            if constexpr (std::is_same_v<std::decay_t<decltype(assembler)>, std::monostate>)
                return std::nullopt;
            else
                return assembler.ingest(packet, clockRate);
        },
        m_videoAssembler);
    if (!result)
        return;
    if (result->format && (!m_lastFormat || *m_lastFormat != *result->format)) {
        m_lastFormat = *result->format;
        emitPayload(*m_lastFormat);
    }
    if (!result->frame)
        return;
    LiveVideoFrame frame = std::move(*result->frame);
    if (m_awaitingVideoKeyFrame) {
        if (!frame.isKeyFrame) {
            ++m_videoFramesDroppedAfterGap;
            return;
        }
        m_awaitingVideoKeyFrame = false;
        m_log.info(QStringLiteral("RTSP video resumed at a key frame after packet loss url=%1 framesDropped=%2 gaps=%3")
                       .arg(redactedURL(), QString::number(m_videoFramesDroppedAfterGap), QString::number(m_videoGapCount)));
        m_videoFramesDroppedAfterGap = 0;
    }
    const std::uint32_t timestamp = frame.rtpTimestamp.value_or(packet.timestamp);
    frame.presentationTime = m_mediaTimeline.presentationTime(RtpMediaTrack::video, timestamp, clockRate, uptime);
    frame.receivedAt = receivedAt;
    emitPayload(std::move(frame));
}

void RtspSessionEngine::handleAudioPacket(const RtpPacket& packet, nimbra::MonotonicClock::TimePoint receivedAt,
                                          std::uint64_t uptime)
{
    if (!m_audioPayloadType || *m_audioPayloadType != packet.payloadType)
        return;
    if (m_lastAudioSequence && isNewSource(RtpMediaTrack::audio, packet, *m_lastAudioSequence)) {
        const auto admitted = admitNewSource(m_audioProbation, packet, receivedAt, uptime);
        if (!admitted)
            return;
        m_lastAudioSequence.reset();
        handleAudioPacket(admitted->first, admitted->receivedAt, admitted->uptimeNanoseconds);
    }
    if (m_lastAudioSequence) {
        const int distance = sequenceDistance(*m_lastAudioSequence, packet.sequenceNumber);
        if (distance <= 0)
            return;
        m_audioProbation.reset();
        if (distance >= 2)
            m_delivery->interruptCapture(
                QStringLiteral("The camera lost audio packets. Recording stopped to preserve the completed part."));
    }
    m_lastAudioSequence = packet.sequenceNumber;
    updateSsrc(packet.ssrc, RtpMediaTrack::audio, QStringLiteral("RTP"));
    if (!m_audioAssembler)
        return;
    const MediaTime time = m_mediaTimeline.presentationTime(RtpMediaTrack::audio, packet.timestamp, m_audioClockRate, uptime);
    if (auto frame = m_audioAssembler->ingest(packet, time, receivedAt))
        emitPayload(std::move(*frame));
}

void RtspSessionEngine::handleRtcp(QByteArrayView data, RtpMediaTrack track, std::int64_t clockRate)
{
    const auto reports = RtcpPacketParser::senderReports(data);
    if (reports.empty())
        return;
    const std::uint64_t uptime = uptimeNanoseconds();
    auto& ssrc = track == RtpMediaTrack::video ? m_videoSsrc : m_audioSsrc;
    int counted = 0;
    for (const RtcpSenderReport& report : reports) {
        if (!ssrc) {
            updateSsrc(report.ssrc, track, QStringLiteral("RTCP"));
        } else if (*ssrc != report.ssrc) {
            m_log.debug(QStringLiteral("Ignoring RTCP sender report with unexpected SSRC track=%1 ssrc=%2 expected=%3")
                            .arg(trackName(track), ssrcText(report.ssrc), ssrcText(*ssrc)));
            continue;
        }
        if (m_mediaTimeline.recordSenderReport(report, track, clockRate, uptime))
            ++counted;
    }
    if (counted == 0)
        return;
    const int previous = m_rtcpSenderReportCounts[track];
    m_rtcpSenderReportCounts[track] = previous + counted;
    if (previous == 0)
        m_log.info(QStringLiteral("RTCP sender report timing established track=%1 ssrc=%2 clockRate=%3")
                       .arg(trackName(track), ssrcText(ssrc.value_or(0)), QString::number(clockRate)));
    else if ((previous + counted) % 30 == 0)
        m_log.debug(QStringLiteral("RTCP sender report timing refreshed track=%1 reports=%2 clockRate=%3")
                        .arg(trackName(track), QString::number(previous + counted), QString::number(clockRate)));
}

// A camera that restarts its encoder (a new SSRC), or a stream back after an outage long enough
// for the sequence numbers to have moved far behind the last one seen, would otherwise have every
// packet dropped as old. Reordering stays within a few hundred packets.
bool RtspSessionEngine::isNewSource(RtpMediaTrack track, const RtpPacket& packet, std::uint16_t lastSequence) const
{
    const auto& ssrc = track == RtpMediaTrack::video ? m_videoSsrc : m_audioSsrc;
    if (ssrc && *ssrc != packet.ssrc)
        return true;
    return sequenceDistance(lastSequence, packet.sequenceNumber) < -kReorderWindow;
}

// One stray packet (anyone who can fake the camera's address over UDP can send one) must not restart
// the track: a new source is followed only once two of its packets arrive in sequence, and a packet
// of the tracked source in between ends the probation.
std::optional<RtspSessionEngine::SourceProbation>
RtspSessionEngine::admitNewSource(std::optional<SourceProbation>& probation, const RtpPacket& packet,
                                  nimbra::MonotonicClock::TimePoint receivedAt, std::uint64_t uptimeNanoseconds)
{
    if (probation && probation->first.ssrc == packet.ssrc
        && std::uint16_t(probation->first.sequenceNumber + 1) == packet.sequenceNumber) {
        std::optional<SourceProbation> admitted = std::move(probation);
        probation.reset();
        admitted->first.payload = admitted->firstPayload;
        return admitted;
    }
    probation.emplace(SourceProbation{packet, packet.payload.toByteArray(), receivedAt, uptimeNanoseconds});
    probation->first.payload = probation->firstPayload;
    return std::nullopt;
}

// The first SSRC seen locks the track; a new one (see isNewSource) restarts its timing.
void RtspSessionEngine::updateSsrc(std::uint32_t ssrc, RtpMediaTrack track, const QString& source)
{
    auto& current = track == RtpMediaTrack::video ? m_videoSsrc : m_audioSsrc;
    if (!current || *current == ssrc) {
        current = ssrc;
        return;
    }
    const bool video = track == RtpMediaTrack::video;
    m_log.warning(QStringLiteral("%1 RTP SSRC changed source=%2 old=%3 new=%4; resetting %5 timing")
                      .arg(video ? QStringLiteral("Video") : QStringLiteral("Audio"), source, ssrcText(*current),
                           ssrcText(ssrc), trackName(track)));
    m_mediaTimeline.reset(track);
    m_rtcpSenderReportCounts.erase(track);
    current = ssrc;
}

// Delivers a payload and accounts for what the event stream's bound dropped to make room for it.
void RtspSessionEngine::emitPayload(LiveStreamEvent::Payload payload)
{
    const auto outcome = m_delivery->deliver(std::move(payload));
    if (!outcome)
        return; // the video sink took the frame
    switch (outcome->kind) {
    case LiveEventStream::YieldOutcome::Kind::enqueued:
        flushDroppedEventSummary(QStringLiteral("interval"), false);
        break;
    case LiveEventStream::YieldOutcome::Kind::dropped:
        m_droppedEvents.note(outcome->droppedEvent->payload);
        flushDroppedEventSummary(QStringLiteral("event buffer full"), false);
        break;
    case LiveEventStream::YieldOutcome::Kind::terminated:
        break;
    }
}

void RtspSessionEngine::flushDroppedEventSummary(const QString& reason, bool force)
{
    if (!m_droppedEvents.hasPending())
        return;
    if (const auto line = m_droppedEvents.flush(reason, force, nimbra::MonotonicClock::system()->now()))
        m_log.warning(*line);
}

// ---- Ending ----

QCoro::Task<> RtspSessionEngine::stop()
{
    m_log.info(QStringLiteral("RTSP session stop url=") + redactedURL());
    const bool keepAlivePresent = m_keepAliveRunning;
    cancelKeepAlive();
    co_await sendTeardownIfNeeded();
    const bool alreadyStopped = m_stopped;
    const QString before = cleanupSnapshot(keepAlivePresent);
    m_stopped = true;
    flushBinaryReceiveSummary(QStringLiteral("stop"));
    flushDroppedEventSummary(QStringLiteral("stop"), true);
    auto connection = releaseSessionResources(connectionFailed(QStringLiteral("RTSP session stopped")));
    const QString after = cleanupSnapshot(false);
    m_log.info(QStringLiteral("RTSP session cleanup begin url=%1 alreadyStopped=%2 snapshot=%3")
                   .arg(redactedURL(), word(alreadyStopped), before));
    const bool cancelled = connection != nullptr;
    dropConnection(std::move(connection));
    m_log.info(QStringLiteral("RTSP session cleanup completed url=%1 connectionCancelRequested=%2 snapshot=%3")
                   .arg(redactedURL(), word(cancelled), after));
    emitPayload(LiveStreamStatus::stopped());
    m_delivery->cancel();
}

void RtspSessionEngine::cancelImmediately(const QString& reason)
{
    const bool alreadyStopped = m_stopped;
    const QString before = cleanupSnapshot(m_keepAliveRunning);
    m_stopped = true;
    flushBinaryReceiveSummary(QStringLiteral("immediate cancel"));
    flushDroppedEventSummary(QStringLiteral("immediate cancel"), true);
    auto connection = releaseSessionResources(connectionFailed(QStringLiteral("RTSP session cancelled: ") + reason));
    const QString after = cleanupSnapshot(false);
    m_log.warning(QStringLiteral("RTSP session immediate cleanup begin url=%1 reason=%2 alreadyStopped=%3 snapshot=%4")
                      .arg(redactedURL(), reason, word(alreadyStopped), before));
    const bool cancelled = connection != nullptr;
    dropConnection(std::move(connection));
    m_log.info(QStringLiteral("RTSP session immediate cleanup completed url=%1 connectionCancelRequested=%2 snapshot=%3")
                   .arg(redactedURL(), word(cancelled), after));
    emitPayload(LiveStreamStatus::stopped());
    m_delivery->cancel();
}

void RtspSessionEngine::release()
{
    m_stopped = true;
    dropConnection(releaseSessionResources(connectionFailed(QStringLiteral("RTSP session released"))));
    m_delivery->cancel();
}

QCoro::Task<> RtspSessionEngine::sendTeardownIfNeeded()
{
    if (!m_connection) {
        m_log.debug(QStringLiteral("RTSP TEARDOWN skipped; no active connection url=") + redactedURL());
        co_return;
    }
    if (m_stopped) {
        m_log.debug(QStringLiteral("RTSP TEARDOWN skipped; session already stopped url=") + redactedURL());
        co_return;
    }
    if (!m_rtspSession) {
        m_log.debug(QStringLiteral("RTSP TEARDOWN skipped; no RTSP session id url=") + redactedURL());
        co_return;
    }
    const RtspRequest request{RtspMethod::teardown, m_streamURL, m_resource, {{QStringLiteral("Session"), *m_rtspSession}}};
    const std::int64_t cSeq = ++m_cSeq;
    const auto authorization = authorizationFor(request, static_cast<int>(cSeq));
    const auto bytes = request.serialized(static_cast<int>(cSeq), authorization);
    if (!bytes) {
        m_log.warning(QStringLiteral("RTSP TEARDOWN send failed cseq=%1: %2").arg(QString::number(cSeq), AppLog::describe(bytes.error())));
        co_return;
    }
    m_log.info(QStringLiteral("RTSP TEARDOWN send cseq=%1 resource=%2 bytes=%3 auth=%4")
                   .arg(QString::number(cSeq), loggedResource(m_resource), QString::number(bytes->size()),
                        word(authorization.has_value())));
    m_log.debug(QStringLiteral("RTSP TEARDOWN preview cseq=%1 data=%2")
                    .arg(QString::number(cSeq), request.redactedPreview(static_cast<int>(cSeq), authorization, loggedResource(request.resource))));

    // The answer is not awaited; only the hand-over to the network, for at most half a second.
    enum class HandOver { completed, failed, timedOut };
    RtspOneShot<HandOver> handedOver;
    QTcpSocket* socket = m_connection.get();
    const auto written = whenFlushed([handedOver] { handedOver.resolve(HandOver::completed); });
    const auto socketFailed = connect(socket, &QAbstractSocket::errorOccurred, this,
                                      [handedOver] { handedOver.resolve(HandOver::failed); });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [handedOver] { handedOver.resolve(HandOver::timedOut); });
    timeout.start(kTeardownHandOver);
    if (socket->write(*bytes) != bytes->size())
        handedOver.resolve(HandOver::failed);
    const HandOver outcome = co_await handedOver;
    disconnect(written);
    disconnect(socketFailed);
    switch (outcome) {
    case HandOver::completed:
        m_log.info(QStringLiteral("RTSP TEARDOWN send completed cseq=%1 bytes=%2").arg(QString::number(cSeq), QString::number(bytes->size())));
        break;
    case HandOver::failed:
        m_log.warning(QStringLiteral("RTSP TEARDOWN send failed cseq=%1: %2")
                          .arg(QString::number(cSeq), AppLog::describe(connectionFailed(m_connection && m_connection.get() == socket
                                                                                               ? socket->errorString()
                                                                                               : QStringLiteral("Connection closed")))));
        break;
    case HandOver::timedOut:
        m_log.warning(QStringLiteral("RTSP TEARDOWN send completion timed out cseq=%1 resource=%2")
                          .arg(QString::number(cSeq), loggedResource(m_resource)));
        break;
    }
}

QMetaObject::Connection RtspSessionEngine::whenFlushed(std::function<void()> flushed)
{
    QTcpSocket* socket = m_connection.get();
    auto* tls = qobject_cast<QSslSocket*>(socket);
    auto connection = std::make_shared<QMetaObject::Connection>();
    const auto check = [socket, tls, connection, flushed = std::move(flushed)] {
        if (socket->bytesToWrite() > 0 || (tls && tls->encryptedBytesToWrite() > 0))
            return;
        QObject::disconnect(*connection);
        flushed();
    };
    *connection = tls && tls->isEncrypted() ? connect(tls, &QSslSocket::encryptedBytesWritten, this, check)
                                            : connect(socket, &QIODevice::bytesWritten, this, check);
    return *connection;
}

std::unique_ptr<QTcpSocket> RtspSessionEngine::releaseSessionResources(const OrlentisError& error)
{
    cancelKeepAlive();
    if (m_udpMediaWait) {
        m_udpMediaWaitTimer.stop();
        std::exchange(m_udpMediaWait, std::nullopt)->resolve(UdpWaitOutcome::ended);
    }
    m_udpPunchTimer.stop();
    for (auto& [track, ports] : m_udpTracks)
        ports->close();
    m_udpTracks.clear();
    m_udpMediaArrived = false;
    auto connection = std::move(m_connection);
    m_connectionIsReady = false;
    if (m_connectWait)
        std::exchange(m_connectWait, std::nullopt)->resolve(connectionFailed(QStringLiteral("Connection cancelled")));
    auto pending = std::move(m_pendingResponses);
    m_pendingResponses.clear();
    for (auto& [cSeq, entry] : pending) {
        entry.timer->stop();
        entry.done.resolve(std::unexpected(error));
    }
    m_receiveBuffer.clear();
    m_videoAssembler = std::monostate{};
    m_lastFormat.reset();
    m_videoPayloadType.reset();
    m_videoSsrc.reset();
    m_audioAssembler.reset();
    logSrtpDrops();
    m_lastSrtpDropSummary.reset();
    m_videoSrtpReceiver.reset();
    m_audioSrtpReceiver.reset();
    m_lastAudioFormat.reset();
    m_audioPayloadType.reset();
    m_audioSsrc.reset();
    m_mediaTimeline.reset();
    m_lastVideoSequence.reset();
    m_lastVideoTimestamp.reset();
    m_brokenVideoFrameTimestamp.reset();
    m_lastAudioSequence.reset();
    m_videoProbation.reset();
    m_audioProbation.reset();
    m_awaitingVideoKeyFrame = false;
    m_rtcpSenderReportCounts.clear();
    m_videoChannel = 0;
    m_videoRtcpChannel = 1;
    m_audioChannel = 2;
    m_audioRtcpChannel = 3;
    m_rtspSession.reset();
    m_sessionTimeoutSeconds.reset();
    m_supportedMethods.clear();
    m_digestURIOverride.reset();
    m_authentication = RtspAuth::none();
    m_resource = resourceOfStream();
    resetBinaryReceiveSummary();
    return connection;
}

// Aborts and deletes later: the socket may be the sender of the signal being handled.
void RtspSessionEngine::dropConnection(std::unique_ptr<QTcpSocket> socket)
{
    if (!socket)
        return;
    socket->disconnect();
    socket->abort();
    socket.release()->deleteLater();
}

QString RtspSessionEngine::cleanupSnapshot(bool keepAliveTaskPresent) const
{
    return QStringLiteral("connectionPresent=%1 pendingResponses=%2 receiveBufferBytes=%3 videoAssemblerPresent=%4 "
                          "audioAssemblerPresent=%5 lastFormatPresent=%6 lastAudioFormatPresent=%7 rtspSessionPresent=%8 "
                          "keepAliveTaskPresent=%9")
        .arg(word(m_connection != nullptr), QString::number(m_pendingResponses.size()),
             QString::number(m_receiveBuffer.size()),
             word(!std::holds_alternative<std::monostate>(m_videoAssembler)), word(m_audioAssembler.has_value()),
             word(m_lastFormat.has_value()), word(m_lastAudioFormat.has_value()), word(m_rtspSession.has_value()),
             word(keepAliveTaskPresent))
        + QStringLiteral(" binaryReceiveChunks=%1 binaryReceiveBytes=%2")
              .arg(QString::number(m_binaryReceiveChunks), QString::number(m_binaryReceiveBytes));
}

} // namespace orlentis
