#pragma once

#include "CameraRTSP/RtspAuth.h"
#include "CameraRTSP/RtspDroppedEventSummary.h"
#include "CameraRTSP/RtspMessageParser.h"
#include "CameraRTSP/RtspMethod.h"
#include "CameraRTSP/RtspOneShot.h"
#include "CameraRTSP/RtspRequest.h"
#include "CameraRTSP/RtspRtpBehavior.h"
#include "CameraRTSP/RtspUdpAttemptFailure.h"
#include "CameraRTSP/RtspUdpMediaPorts.h"
#include "LiveStreaming/LivePayloadDelivery.h"
#include "LiveStreaming/LiveStreamReception.h"
#include "LiveStreaming/SdpDescription.h"
#include "Models/CameraTransportMode.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UrlComponents.h"
#include "RTPDepacketizing/AV1RtpAssembler.h"
#include "RTPDepacketizing/AudioRtpAssembler.h"
#include "RTPDepacketizing/H264RtpAssembler.h"
#include "RTPDepacketizing/H265RtpAssembler.h"
#include "RTPDepacketizing/RtpMediaTimeline.h"
#include "SRTPDecryption/SrtpError.h"
#include "SRTPDecryption/SrtpReceiver.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <variant>

namespace orlentis {

struct RtspSessionConfiguration {
    QString streamURL;
    QString username;
    QString password;
    RtspRtpBehavior rtpBehavior = RtspRtpBehavior::standard;
    std::optional<QByteArray> serverCertificate; // DER of the pinned RTSPS certificate
    bool requiresSRTP = false;
    CameraTransportMode transport = CameraTransportMode::tcp;
    std::chrono::milliseconds udpMediaTimeout{4000};
    std::chrono::milliseconds requestTimeout{30000};
    // A stream whose description has audio but no usable video plays its audio instead of failing
    // (the editor's stream preview reports the missing picture itself; playback keeps refusing it).
    bool acceptsAudioOnly = false;
};

// The state and protocol of one RTSP session. It lives on one media thread: its socket, UDP
// ports, timers and coroutines run there, and every public entry point must be called there
// (RtspVideoSession posts to it). Nothing here blocks. Its parts live in RtspSessionEngine*.cpp; each
// section below names its file.
class RtspSessionEngine : public QObject, public std::enable_shared_from_this<RtspSessionEngine> {
    Q_OBJECT

public:
    RtspSessionEngine(RtspSessionConfiguration configuration, std::shared_ptr<LivePayloadDelivery> delivery);
    ~RtspSessionEngine() override;

    QCoro::Task<> start();
    QCoro::Task<> stop();
    void cancelImmediately(const QString& reason);
    // Any thread: stops media handling at once, ahead of the posted clean-up.
    void requestCancel() { m_cancelRequested.store(true); }
    // Ends everything without a status, for a session released by its owner.
    void release();

    // Readable from any thread.
    std::optional<CameraTransportMode> negotiatedTransport() const;
    LiveStreamReception reception() const;

    const QString& username() const { return m_username; }
    const QString& password() const { return m_password; }
    bool requiresSRTP() const { return m_requiresSRTP; }

private:
    template <typename T>
    using Result = std::expected<T, OrlentisError>;

    struct PlayError {
        OrlentisError error = OrlentisError::failed({});
        std::optional<RtspUdpAttemptFailure> udp;
        // The camera refused media interleaved on the control connection: 461, or 400 to a SETUP
        // that differs from one over UDP only in its transport.
        bool interleavedRefused = false;
    };
    template <typename T>
    using PlayResult = std::expected<T, PlayError>;

    struct Pending {
        RtspRequest request;
        RtspOneShot<Result<RtspResponse>> done;
        std::unique_ptr<QTimer> timer;
    };

    struct MediaProtection {
        std::shared_ptr<SrtpReceiver> receiver;
        QString profile = QStringLiteral("RTP/AVP");
    };

    enum class UdpWaitOutcome { arrived, timedOut, ended };
    using VideoAssembler = std::variant<std::monostate, H264RtpAssembler, H265RtpAssembler, AV1RtpAssembler>;

    // Connection and request pipeline (RtspSessionEngineControl.cpp).
    QCoro::Task<Result<void>> connectControl();
    void onReadyRead();
    void onConnectionLost(const QString& message);
    void logReceivedData(const QByteArray& chunk);
    void flushBinaryReceiveSummary(const QString& reason);
    void resetBinaryReceiveSummary();
    void processReceiveBuffer();
    // False when the response fails the session (an answer without CSeq that cannot be placed).
    bool handleResponse(const RtspResponse& response);
    void answerCameraRequest(const RtspServerRequest& request);
    QCoro::Task<Result<RtspResponse>> sendRequest(const RtspRequest& request);
    QCoro::Task<Result<RtspResponse>> sendAuthenticatedRequest(const RtspRequest& request);
    Result<RtspResponse> validated(const RtspResponse& response, const RtspRequest& request) const;
    std::optional<QString> authorizationFor(const RtspRequest& request, int cSeq) const;
    void fail(const QString& message);
    void failNow(const QString& message);

    // Start and play (RtspSessionEngineStart.cpp).
    QCoro::Task<PlayResult<void>> play(CameraTransportMode mode, bool isRetry);
    QCoro::Task<> abandonAttempt(CameraTransportMode mode);
    // A SETUP of either transport answered 461.
    static bool refusesTransport(const PlayError& error);
    std::expected<MediaProtection, OrlentisError> mediaProtection(const SdpDescription::Media& media,
                                                                  bool secureConnection) const;
    VideoAssembler makeVideoAssembler(LiveVideoCodec codec, const std::vector<QByteArray>& parameterSets) const;

    // Track setup over UDP or interleaved TCP (RtspSessionEngineTransportSetup.cpp).
    QCoro::Task<PlayResult<void>> setUp(RtpMediaTrack track, const SdpDescription::Media& media,
                                        const QString& profile, const std::optional<QString>& contentBase,
                                        CameraTransportMode mode);
    void readSession(const std::optional<QString>& value);
    void applyInterleavedChannels(RtpMediaTrack track, int rtpChannel, int rtcpChannel);
    QCoro::Task<UdpWaitOutcome> waitForFirstUdpMedia();
    void noteUdpMediaArrived(RtpMediaTrack track);
    void startPunchTimer();

    // Keep-alive and method discovery (RtspSessionEngineControl.cpp).
    void startKeepAlive();
    static QCoro::Task<> keepAliveLoop(std::weak_ptr<RtspSessionEngine> weak, int generation,
                                       std::chrono::milliseconds interval);
    void cancelKeepAlive();
    QCoro::Task<> sendKeepAlive(int generation);
    QCoro::Task<> discoverSupportedMethods();
    void readSupportedMethods(const std::optional<QString>& value);

    // Media path (RtspSessionEngineMedia.cpp).
    // `data` is decrypted in place when the track is SRTP-protected.
    void handleMedia(RtpMediaTrack track, bool isRTCP, std::span<std::uint8_t> data);
    void noteSrtpDrop(SrtpError::Code code);
    void logSrtpDrops();
    // Counts a video packet and what a gap's wait for the next key frame has cost so far.
    void noteVideoReception(const RtpPacket& packet, int missing);
    void noteWholePicture(std::uint32_t timestamp);
    void publishReception(double ongoingLossSeconds);
    void handleVideoPacket(const RtpPacket& packet, nimbra::MonotonicClock::TimePoint receivedAt,
                           std::uint64_t uptimeNanoseconds);
    void handleAudioPacket(const RtpPacket& packet, nimbra::MonotonicClock::TimePoint receivedAt,
                           std::uint64_t uptimeNanoseconds);
    void handleRtcp(QByteArrayView data, RtpMediaTrack track, std::int64_t clockRate);
    bool isNewSource(RtpMediaTrack track, const RtpPacket& packet, std::uint16_t lastSequence) const;
    // A source that is not the tracked one, held on probation until a second packet follows in
    // sequence; its first packet is kept (with its own copy of the payload) to be handled then.
    struct SourceProbation {
        RtpPacket first;
        QByteArray firstPayload;
        nimbra::MonotonicClock::TimePoint receivedAt;
        std::uint64_t uptimeNanoseconds = 0;
    };
    // The held first packet once `packet` follows it in sequence from the same source; else nothing,
    // and `packet` is held instead.
    static std::optional<SourceProbation> admitNewSource(std::optional<SourceProbation>& probation,
                                                         const RtpPacket& packet,
                                                         nimbra::MonotonicClock::TimePoint receivedAt,
                                                         std::uint64_t uptimeNanoseconds);
    void updateSsrc(std::uint32_t ssrc, RtpMediaTrack track, const QString& source);
    void emitPayload(LiveStreamEvent::Payload payload);
    // The streaming status, and the stream remembered as one that played in this run.
    void emitStreaming();
    void flushDroppedEventSummary(const QString& reason, bool force);

    // Ending (RtspSessionEngineTeardown.cpp).
    QCoro::Task<> sendTeardownIfNeeded();
    // Calls `flushed` once, when every byte written to the connection so far has gone to the network.
    QMetaObject::Connection whenFlushed(std::function<void()> flushed);
    std::unique_ptr<QTcpSocket> releaseSessionResources(const OrlentisError& error);
    static void dropConnection(std::unique_ptr<QTcpSocket> socket);
    QString cleanupSnapshot(bool keepAliveTaskPresent) const;

    // Logging of the stream address (RtspSessionEngine.cpp).
    // The stream address as logged: scheme://host:port only, as any path may be a bearer token.
    QString redactedURL() const;
    QString loggedResource(const QString& resource) const;
    // `text` with the stream path hidden.
    QString loggedText(QString text) const;
    QString resourceOfStream() const;

    // Configuration.
    const std::shared_ptr<LivePayloadDelivery> m_delivery;
    const nimbra::NimbraLogger m_log{QStringLiteral("RTSP")};
    const QString m_streamURLText;
    const nimbra::UrlComponents m_streamURL;
    QString m_username;
    QString m_password;
    const RtspRtpBehavior m_rtpBehavior;
    const std::optional<QByteArray> m_serverCertificate;
    bool m_requiresSRTP = false;
    const CameraTransportMode m_transport;
    const std::chrono::milliseconds m_udpMediaTimeout;
    const std::chrono::milliseconds m_requestTimeout;
    const bool m_acceptsAudioOnly;

    // Control connection and requests.
    std::unique_ptr<QTcpSocket> m_connection; // a QSslSocket for rtsps
    bool m_connectionIsReady = false;
    // The last failure in a person's words (a refused login, a camera that does not answer); the
    // protocol text becomes its detail. Noted by the const check of a response too.
    mutable std::optional<QString> m_failureWords;
    // The camera as those words name it: "host:port".
    QString m_cameraAddress;
    std::int64_t m_cSeq = 0;
    RtspAuth m_authentication;
    std::optional<QString> m_digestURIOverride;
    QString m_resource;
    std::set<RtspMethod> m_supportedMethods;
    std::map<std::int64_t, Pending> m_pendingResponses;
    QByteArray m_receiveBuffer;
    std::int64_t m_binaryReceiveChunks = 0;
    std::int64_t m_binaryReceiveBytes = 0;
    std::int64_t m_suppressedBinaryReceiveChunks = 0;
    std::int64_t m_suppressedBinaryReceiveBytes = 0;
    std::chrono::steady_clock::time_point m_lastBinaryReceiveSummary = std::chrono::steady_clock::now();

    // Tracks.
    int m_videoChannel = 0;
    int m_videoRtcpChannel = 1;
    std::optional<int> m_videoPayloadType;
    std::int64_t m_videoClockRate = 90000;
    std::optional<std::uint32_t> m_videoSsrc;
    VideoAssembler m_videoAssembler;
    std::optional<LiveVideoFormat> m_lastFormat;
    int m_audioChannel = 2;
    int m_audioRtcpChannel = 3;
    std::optional<int> m_audioPayloadType;
    std::int64_t m_audioClockRate = 8000;
    std::optional<std::uint32_t> m_audioSsrc;
    std::optional<AudioRtpAssembler> m_audioAssembler;
    std::optional<LiveAudioFormat> m_lastAudioFormat;
    std::shared_ptr<SrtpReceiver> m_videoSrtpReceiver;
    std::shared_ptr<SrtpReceiver> m_audioSrtpReceiver;
    // SRTP packets dropped since the last summary line, and when that line was written.
    std::uint64_t m_srtpForgedDrops = 0;
    std::uint64_t m_srtpReplayedDrops = 0;
    std::optional<nimbra::MonotonicClock::TimePoint> m_lastSrtpDropSummary;
    RtpMediaTimeline m_mediaTimeline;
    std::map<RtpMediaTrack, int> m_rtcpSenderReportCounts;
    std::optional<std::uint16_t> m_lastVideoSequence;
    std::optional<std::uint16_t> m_lastAudioSequence;
    std::optional<SourceProbation> m_videoProbation;
    std::optional<SourceProbation> m_audioProbation;
    std::optional<std::uint32_t> m_lastVideoTimestamp;
    bool m_awaitingVideoKeyFrame = false;
    std::optional<std::uint32_t> m_brokenVideoFrameTimestamp;
    int m_videoGapCount = 0;
    int m_videoFramesDroppedAfterGap = 0;
    // What the video's gaps cost (reception()): the last whole picture, the one a gap's wait began
    // after, and the RTP ticks between the last two whole pictures (the camera's own pace).
    std::optional<std::uint32_t> m_lastWholePictureTimestamp;
    std::optional<std::uint32_t> m_lossWaitFrom;
    std::uint32_t m_pictureTicks = 0;
    double m_completedLossSeconds = 0;
    mutable std::mutex m_receptionMutex;
    LiveStreamReception m_reception;
    // Every emit runs on this engine's thread, which serializes the counts.
    RtspDroppedEventSummary m_droppedEvents{nimbra::MonotonicClock::system()->now()};

    // Session.
    std::optional<QString> m_rtspSession;
    std::optional<int> m_sessionTimeoutSeconds;
    bool m_stopped = false;
    int m_keepAliveGeneration = 0;
    bool m_keepAliveRunning = false;
    QTimer m_keepAliveTimer;
    std::optional<RtspOneShot<bool>> m_keepAliveWake;

    // UDP media.
    std::map<RtpMediaTrack, std::unique_ptr<RtspUdpMediaPorts>> m_udpTracks;
    QTimer m_udpPunchTimer;
    bool m_udpMediaArrived = false;
    std::optional<RtspOneShot<UdpWaitOutcome>> m_udpMediaWait;
    // The pending connect; the clean-up ends it, since the dropped socket no longer reports.
    std::optional<RtspOneShot<std::optional<OrlentisError>>> m_connectWait;
    QTimer m_udpMediaWaitTimer;
    std::atomic<int> m_negotiatedTransportMode{-1};
    std::atomic<bool> m_cancelRequested{false};
};

} // namespace orlentis
