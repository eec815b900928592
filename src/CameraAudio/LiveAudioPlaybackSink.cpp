#include "CameraAudio/LiveAudioPlaybackSink.h"

namespace orlentis {

namespace {
constexpr auto kMaximumFrameAge = std::chrono::seconds(1);
constexpr auto kRelaxAfter = std::chrono::seconds(30);
constexpr auto kDiagnosticsInterval = std::chrono::seconds(5);
} // namespace

LiveAudioPlaybackSink::LiveAudioPlaybackSink(const LiveAudioJitterBufferConfiguration& configuration,
                                             const QString& labelSuffix, std::shared_ptr<AudioOutputBackend> backend,
                                             std::shared_ptr<nimbra::MonotonicClock> clock)
    : m_clock(std::move(clock))
    , m_jitterBuffer(configuration)
    , m_player(std::make_unique<LiveAudioQueuePlayer>(labelSuffix, std::move(backend), m_clock))
    , m_lastDiagnosticTime(m_clock->now())
    , m_queue(std::make_unique<nimbra::SerialQueue>(QStringLiteral("Orlentis.LiveAudioPlaybackSink.") + labelSuffix))
{
    // Player events come from the player's queue: post them, never wait on the sink's queue there.
    m_player->setEventHandler([this](const LiveAudioQueuePlayerEvent& event) {
        m_queue->async([this, event] { handlePlayerEvent(event); });
    });
}

LiveAudioPlaybackSink::~LiveAudioPlaybackSink()
{
    stop(QStringLiteral("audio playback sink deinit"));
    m_queue->sync([this] { m_closing = true; });
    m_player.reset();
    m_queue.reset();
}

void LiveAudioPlaybackSink::setEventHandler(EventHandler handler)
{
    m_queue->sync([&] { m_eventHandler = std::move(handler); });
}

void LiveAudioPlaybackSink::sync(const std::function<void()>& work)
{
    m_queue->sync(work);
}

std::expected<void, OrlentisError> LiveAudioPlaybackSink::configure(const LiveAudioFormat& format)
{
    return m_queue->syncResult([&]() -> std::expected<void, OrlentisError> {
        if (m_currentFormat == format)
            return {};
        if (auto configured = m_decoder.configure(format); !configured)
            return configured;
        const auto output = m_decoder.outputFormat();
        if (!output)
            return std::unexpected(OrlentisError::streamingDecodeFailed(
                QStringLiteral("Audio decoder did not provide an output format")));
        if (auto configured = m_player->configure(*output); !configured)
            return configured;
        m_currentFormat = format;
        m_workBudget.activate();
        m_decodeFailed = false;
        m_jitterBuffer.reset();
        m_lastJitterTargetChangeAt.reset();
        resetDiagnosticWindow();
        m_logger.info(QStringLiteral("Audio playback sink configured codec=%1 sampleRate=%2 channels=%3 "
                                     "outputSampleRate=%4 outputChannels=%5")
                          .arg(format.codec.description()).arg(format.sampleRate).arg(format.channels)
                          .arg(QString::number(output->sampleRate, 'f', 1)).arg(output->channelsPerFrame));
        return {};
    });
}

void LiveAudioPlaybackSink::enqueue(const LiveAudioFrame& frame)
{
    const Clock::TimePoint now = m_clock->now();
    if (now - frame.receivedAt >= kMaximumFrameAge)
        return;
    std::int64_t bytes = 0;
    for (const QByteArray& packet : frame.samples)
        bytes += packet.size();
    const auto reservation = m_workBudget.reserve(bytes, now);
    if (!reservation)
        return;
    m_queue->async([this, frame, reservation = *reservation] {
        if (m_workBudget.accepts(reservation, m_clock->now()) && frame.format == m_currentFormat)
            process(frame);
        m_workBudget.release(reservation);
    });
}

void LiveAudioPlaybackSink::process(const LiveAudioFrame& frame)
{
    ++m_receivedFrames;
    relaxJitterTargetIfSettled(m_clock->now());
    for (const LiveAudioFrame& ready : m_jitterBuffer.insert(frame)) {
        auto decoded = m_decoder.decode(ready);
        if (!decoded) {
            const OrlentisError& error = decoded.error();
            m_decodeFailed = true;
            ++m_failedFrames;
            const QString message = QStringLiteral("Audio playback decode failed: ") + error.errorDescription();
            m_lastFailure = message;
            m_hasReportedRecovery = false;
            m_logger.error(message + QStringLiteral(" detail=") + error.errorInfo().safeLogDescription());
            send(LiveAudioPlaybackSinkEvent::Kind::failed, message);
            maybeLogDiagnostics(QStringLiteral("audio decode failure"), true);
            return;
        }
        for (const LiveDecodedAudioFrame& pcm : *decoded) {
            ++m_decodedFrames;
            m_decodedBytes += pcm.data.size();
            m_player->enqueue(pcm);
        }
    }
    maybeLogDiagnostics(QStringLiteral("audio enqueue"), false);
}

void LiveAudioPlaybackSink::relaxJitterTargetIfSettled(Clock::TimePoint now)
{
    if (m_jitterBuffer.targetSeconds() <= 0)
        return;
    if (!m_lastJitterTargetChangeAt || now - *m_lastJitterTargetChangeAt < kRelaxAfter)
        return;
    if (m_jitterBuffer.relaxTarget(frameDuration())) {
        m_lastJitterTargetChangeAt = now;
        m_logger.info(QStringLiteral("Audio jitter target relaxed after quiet playback ")
                      + m_jitterBuffer.diagnostics().description());
    }
}

void LiveAudioPlaybackSink::handlePlayerEvent(const LiveAudioQueuePlayerEvent& event)
{
    if (m_closing)
        return;
    if (std::holds_alternative<LiveAudioQueuePlayerEvent::Started>(event.payload)) {
        if (!m_hasReportedRecovery) {
            m_hasReportedRecovery = true;
            send(LiveAudioPlaybackSinkEvent::Kind::recovered, QStringLiteral("Audio playback recovered."));
        }
        m_lastFailure.reset();
    } else if (const auto* underrun = std::get_if<LiveAudioQueuePlayerEvent::Underrun>(&event.payload)) {
        m_jitterBuffer.requestRebuffer(QStringLiteral("audio output underrun"), frameDuration());
        m_lastJitterTargetChangeAt = m_clock->now();
        const QString message = QStringLiteral("Audio playback underrun activeBuffers=%1 pendingFrames=%2")
                                    .arg(underrun->activeBuffers).arg(underrun->pendingFrames);
        m_lastFailure = message;
        m_hasReportedRecovery = false;
        m_logger.warning(message + u' ' + m_jitterBuffer.diagnostics().description());
        send(LiveAudioPlaybackSinkEvent::Kind::underrun, message);
        maybeLogDiagnostics(QStringLiteral("audio underrun"), true);
    } else if (const auto* failed = std::get_if<LiveAudioQueuePlayerEvent::Failed>(&event.payload)) {
        m_lastFailure = failed->message;
        m_hasReportedRecovery = false;
        m_logger.error(QStringLiteral("Audio output failed: ") + failed->message);
        send(LiveAudioPlaybackSinkEvent::Kind::failed, failed->message);
    }
}

void LiveAudioPlaybackSink::maybeLogDiagnostics(const QString& reason, bool force)
{
    const Clock::TimePoint now = m_clock->now();
    if (!force && now - m_lastDiagnosticTime < kDiagnosticsInterval)
        return;
    m_lastDiagnosticTime = now;
    m_logger.info(QStringLiteral("Audio playback diagnostics reason=%1 %2").arg(reason, diagnosticsText()));
    resetDiagnosticWindow();
}

void LiveAudioPlaybackSink::resetDiagnosticWindow()
{
    m_receivedFrames = 0;
    m_decodedFrames = 0;
    m_decodedBytes = 0;
    m_failedFrames = 0;
    m_lastDiagnosticTime = m_clock->now();
}

QString LiveAudioPlaybackSink::diagnosticsText()
{
    const QString format = m_currentFormat ? QStringLiteral("%1 %2Hz channels=%3")
                                                 .arg(m_currentFormat->codec.description())
                                                 .arg(m_currentFormat->sampleRate)
                                                 .arg(m_currentFormat->channels)
                                           : QStringLiteral("none");
    return QStringLiteral("format=%1 receivedFrames=%2 decodedFrames=%3 decodedBytes=%4 failedFrames=%5 jitter={%6} player={%7}")
        .arg(format).arg(m_receivedFrames).arg(m_decodedFrames).arg(m_decodedBytes).arg(m_failedFrames)
        .arg(m_jitterBuffer.diagnostics().description(), m_player->diagnostics());
}

std::optional<MediaTime> LiveAudioPlaybackSink::frameDuration() const
{
    if (!m_currentFormat)
        return std::nullopt;
    const std::int64_t rate = m_currentFormat->sampleRate;
    return MediaTime{nominalFramesPerPacket(*m_currentFormat), rate >= 2 ? static_cast<std::int32_t>(rate) : 1};
}

void LiveAudioPlaybackSink::send(LiveAudioPlaybackSinkEvent::Kind kind, const QString& message)
{
    if (m_eventHandler)
        m_eventHandler({kind, message});
}

void LiveAudioPlaybackSink::setVolume(float volume)
{
    m_player->setVolume(volume);
}

void LiveAudioPlaybackSink::stop(const QString& reason)
{
    m_workBudget.deactivate();
    m_queue->sync([&] {
        m_logger.info(QStringLiteral("Audio playback sink stop reason=%1 %2").arg(reason, diagnosticsText()));
        m_player->stop(reason);
        m_decoder.stop();
        m_currentFormat.reset();
        m_jitterBuffer.reset();
        m_lastJitterTargetChangeAt.reset();
        resetDiagnosticWindow();
        m_lastFailure.reset();
        m_hasReportedRecovery = false;
        m_decodeFailed = false;
    });
}

QString LiveAudioPlaybackSink::diagnostics()
{
    return m_queue->syncResult([this] { return diagnosticsText(); });
}

bool LiveAudioPlaybackSink::needsRecovery()
{
    return m_queue->syncResult([this] { return m_decodeFailed || m_player->needsRecovery(); });
}

LiveAudioJitterBufferDiagnostics LiveAudioPlaybackSink::jitterDiagnostics()
{
    return m_queue->syncResult([this] { return m_jitterBuffer.diagnostics(); });
}

} // namespace orlentis
