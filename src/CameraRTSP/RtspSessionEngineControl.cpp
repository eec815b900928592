// RtspSessionEngine: the control connection, its receive loop, the request/response cycle and keep-alive.
#include "CameraRTSP/RtspSessionEngine.h"

#include "CameraRTSP/RtspFailureWords.h"
#include "CameraRTSP/RtspKeepAlivePolicy.h"
#include "CameraRTSP/RtspPlayedStreams.h"
#include "CameraRTSP/RtspServerTrust.h"
#include "CameraRTSP/RtspSessionEngineInternal.h"
#include "CameraSupport/AppLog.h"

#include <QSslConfiguration>

namespace orlentis {

using rtspSession::connectionFailed;
using rtspSession::kSummaryInterval;
using rtspSession::word;

namespace {

// The camera's 401 to credentials it was sent, said in the words the ONVIF editor uses.
const QString kRefusedLogin =
    QStringLiteral("The camera refused this user name or password. Correct them in the camera's settings, then try again.");

constexpr qsizetype kReadChunkBytes = 64 * 1024;
constexpr std::chrono::seconds kConnectTimeout{15};

// The frame's own buffer: the parser made it for this frame alone, so writing does not copy.
std::span<std::uint8_t> mutableBytes(QByteArray& bytes)
{
    return {reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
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
    m_failureWords.reset();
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

    RtspOneShot<std::optional<OrlentisError>> ready;
    const QString changed = QStringLiteral("The certificate of %1 has changed.").arg(host);
    if (secure && m_serverCertificate) {
        const QSslCertificate pinned(*m_serverCertificate, QSsl::Der);
        QSslConfiguration configuration = tls->sslConfiguration();
        // The pinned leaf is the only anchor.
        configuration.setCaCertificates({pinned});
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls->setSslConfiguration(configuration);
        connect(tls, &QSslSocket::sslErrors, this, [this, tls, ready, changed](const QList<QSslError>& errors) {
            // Another leaf is a changed certificate, whatever Qt says of its name or issuer.
            if (!RtspServerTrust::evaluateServerTrust(tls->peerCertificateChain(), *m_serverCertificate)) {
                ready.resolve(OrlentisError::failed(changed));
                return; // the handshake fails with these errors
            }
            QList<QSslError> tolerated;
            for (const QSslError& error : errors) {
                if (!isToleratedWithPin(error.error()))
                    return;
                tolerated << error;
            }
            tls->ignoreSslErrors(tolerated);
        });
    }

    QTimer timeout;
    timeout.setSingleShot(true);
    // A camera switched off or unplugged refuses or never answers the connection: said in words,
    // with Qt's text as the details.
    m_cameraAddress = RtspFailureWords::address(host, port);
    const QString notAnswering = RtspFailureWords::notAnswering(m_cameraAddress);
    connect(&timeout, &QTimer::timeout, raw, [this, ready, notAnswering] {
        if (ready.resolve(OrlentisError::streamingTimeout()))
            m_failureWords = notAnswering;
    });
    if (secure && m_serverCertificate)
        // A chain that verified without errors may still end in another leaf signed by a pinned
        // CA certificate; only the pinned leaf itself is the camera.
        connect(tls, &QSslSocket::encrypted, tls, [this, tls, ready, changed] {
            if (RtspServerTrust::evaluateServerTrust(tls->peerCertificateChain(), *m_serverCertificate))
                ready.resolve(std::nullopt);
            else
                ready.resolve(OrlentisError::failed(changed));
        });
    else if (secure) {
        // Without a pin the system's CAs decide; a certificate they refuse ends the session with
        // a final sentence instead of Qt's handshake error, which playback would retry for ever.
        connect(tls, &QSslSocket::sslErrors, this, [this, ready, host](const QList<QSslError>& errors) {
            QStringList reasons;
            for (const QSslError& error : errors)
                reasons << error.errorString();
            m_log.error(QStringLiteral("RTSPS certificate refused by the system's trust host=%1: %2")
                            .arg(host, reasons.join(QStringLiteral("; "))));
            ready.resolve(OrlentisError::failed(RtspServerTrust::refusedSentence(host)));
        });
        connect(tls, &QSslSocket::encrypted, tls, [ready] { ready.resolve(std::nullopt); });
    }
    else
        connect(raw, &QAbstractSocket::connected, raw, [ready] { ready.resolve(std::nullopt); });
    connect(raw, &QAbstractSocket::errorOccurred, this,
            [this, raw, ready, notAnswering, host](QAbstractSocket::SocketError error) {
        if (raw != m_connection.get())
            return;
        const bool silent = error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::NetworkError
                            || error == QAbstractSocket::SocketTimeoutError;
        const bool first = ready.resolve(connectionFailed(raw->errorString()));
        if (first && silent)
            m_failureWords = notAnswering;
        else if (first && error == QAbstractSocket::HostNotFoundError)
            m_failureWords = RtspFailureWords::nameNotFound(host);
        if (!first && m_connectionIsReady) {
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
            if (!handleResponse(*response)) {
                m_receiveBuffer.clear();
                return;
            }
        } else if (auto* request = std::get_if<RtspServerRequest>(&**frame)) {
            answerCameraRequest(*request);
        }
    }
    m_receiveBuffer.remove(0, index);
}

bool RtspSessionEngine::handleResponse(const RtspResponse& response)
{
    auto cSeq = response.cSeq();
    if (!cSeq) {
        // Some servers leave CSeq out of an answer (VLC's 401 to a request without credentials).
        // With one request waiting it can only be that request's answer; with several, guessing
        // could hand one request another's answer. With none it answers nothing that waits (the
        // TEARDOWN, which is never awaited) and is dropped like any unmatched answer.
        if (m_pendingResponses.empty())
            return true;
        if (m_pendingResponses.size() > 1) {
            m_log.error(QStringLiteral("RTSP response without CSeq cannot be matched pendingRequests=%1 status=%2 reason=%3")
                            .arg(QString::number(m_pendingResponses.size()), QString::number(response.statusCode),
                                 response.reason));
            fail(QStringLiteral("The camera sent an RTSP response without a CSeq header while several requests were "
                                "waiting, so it cannot be matched to one."));
            return false;
        }
        cSeq = m_pendingResponses.begin()->first;
        m_log.info(QStringLiteral("RTSP response without CSeq taken as the answer to the only pending request method=%1 "
                                  "cseq=%2 status=%3")
                       .arg(rawValue(m_pendingResponses.begin()->second.request.method), QString::number(*cSeq),
                            QString::number(response.statusCode)));
    }
    const auto it = m_pendingResponses.find(*cSeq);
    if (it == m_pendingResponses.end())
        return true;
    Pending pending = std::move(it->second);
    m_pendingResponses.erase(it);
    pending.timer->stop();
    m_log.debug(QStringLiteral("RTSP response method=%1 cseq=%2 status=%3 reason=%4 bodyBytes=%5")
                    .arg(rawValue(pending.request.method), QString::number(*cSeq), QString::number(response.statusCode),
                         response.reason, QString::number(response.body.size())));
    pending.done.resolve(response);
    return true;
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
        m_failureWords = kRefusedLogin;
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
        m_failureWords = kRefusedLogin;
        return std::unexpected(OrlentisError::authenticationFailed(QStringLiteral("RTSP %1 failed with 401").arg(method)));
    }
    m_log.error(QStringLiteral("RTSP %1 failed status=%2 reason=%3 resource=%4")
                    .arg(method, QString::number(response.statusCode), response.reason, resource));
    // A path that played earlier in this run is right: its source is away for now. A Protect
    // console's 404 is an alias it renamed, which its client reads anew.
    if (response.statusCode == 404 && request.method == RtspMethod::describe) {
        const bool away = m_rtpBehavior != RtspRtpBehavior::uniFiProtect && RtspPlayedStreams::hasPlayed(resourceOfStream());
        m_failureWords = away ? RtspFailureWords::streamAway(m_cameraAddress) : RtspFailureWords::missingStream(m_cameraAddress);
    }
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

} // namespace orlentis
