// RtspSessionEngine: stopping, TEARDOWN, and the release of the connection and every per-session resource.
#include "CameraRTSP/RtspSessionEngine.h"

#include "CameraRTSP/RtspSessionEngineInternal.h"
#include "CameraSupport/AppLog.h"

namespace orlentis {

using rtspSession::connectionFailed;
using rtspSession::word;

namespace {

constexpr std::chrono::milliseconds kTeardownHandOver{500};

} // namespace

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
    m_lastWholePictureTimestamp.reset();
    m_lossWaitFrom.reset();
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
