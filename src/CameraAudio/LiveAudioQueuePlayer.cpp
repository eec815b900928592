#include "CameraAudio/LiveAudioQueuePlayer.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

constexpr int kBaseActiveBuffers = 8;
constexpr int kMostActiveBuffers = 14;
constexpr int kBasePendingFrames = 4;
constexpr int kMostPendingFrames = 6;
constexpr auto kSettledAfter = std::chrono::seconds(30);

double secondsOf(const MediaTime& time)
{
    return time.isValid() ? static_cast<double>(time.value) / time.timescale : 0.0;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Doubles and floats as their shortest decimal text with at least one fractional digit ("1.0").
QString decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

LiveAudioQueuePlayer::LiveAudioQueuePlayer(const QString& labelSuffix, std::shared_ptr<AudioOutputBackend> backend,
                                           std::shared_ptr<nimbra::MonotonicClock> clock)
    : m_backend(std::move(backend))
    , m_clock(std::move(clock))
    , m_queue(std::make_unique<nimbra::SerialQueue>(QStringLiteral("Orlentis.LiveAudioQueuePlayer.") + labelSuffix))
{
}

LiveAudioQueuePlayer::~LiveAudioQueuePlayer()
{
    stop(QStringLiteral("audio output deinit"));
    m_queue.reset();
}

void LiveAudioQueuePlayer::setEventHandler(EventHandler handler)
{
    m_queue->sync([&] { m_eventHandler = std::move(handler); });
}

void LiveAudioQueuePlayer::sync(const std::function<void()>& work)
{
    m_queue->sync(work);
}

std::expected<void, OrlentisError> LiveAudioQueuePlayer::configure(const AudioStreamDescription& format)
{
    return m_queue->syncResult([&] { return configureOnQueue(format); });
}

std::expected<void, OrlentisError> LiveAudioQueuePlayer::configureOnQueue(const AudioStreamDescription& format)
{
    stopOnQueue(QStringLiteral("audio output reconfigure"));
    m_outputFormat = format;
    m_bufferByteSize = format.bytesPerFrame < 16 ? 65536 : static_cast<qsizetype>(format.bytesPerFrame) * 4096;
    m_minimumBuffersForStart = 2;
    m_maximumActiveBuffers = kBaseActiveBuffers;
    m_maximumPendingFrames = kBasePendingFrames;

    const std::int64_t generation = m_queueGeneration;
    auto output = m_backend->makeOutput(format, [this, generation](AudioOutputStream::BufferID buffer) {
        // The output's own thread: hand the buffer over and do nothing else here.
        m_queue->async([this, buffer, generation] { handleOutputBuffer(buffer, generation); });
    });
    if (!output)
        return std::unexpected(OrlentisError::streamingDecodeFailed(
            QStringLiteral("Audio output device could not be opened: %1").arg(output.error())));
    m_output = std::move(*output);

    for (int index = 0; index < kBufferCount; ++index) {
        auto buffer = m_output->allocateBuffer(m_bufferByteSize);
        if (!buffer) {
            const OrlentisError error = OrlentisError::streamingDecodeFailed(
                QStringLiteral("Audio output buffer allocation failed: %1").arg(buffer.error()));
            stopOnQueue(QStringLiteral("audio output configure failed"));
            return std::unexpected(error);
        }
        m_availableBuffers.push_back(*buffer);
    }
    m_output->setVolume(m_volume);
    m_isBuffering = true;
    m_isStarted = false;
    m_workBudget.activate();
    m_logger.info(QStringLiteral("Audio output configured sampleRate=%1 channels=%2 bufferBytes=%3 bufferCount=%4 "
                                 "minStartBuffers=%5 maxActiveBuffers=%6 maxPendingFrames=%7 volume=%8")
                      .arg(decimalText(format.sampleRate)).arg(format.channelsPerFrame).arg(m_bufferByteSize)
                      .arg(m_availableBuffers.size()).arg(m_minimumBuffersForStart).arg(m_maximumActiveBuffers)
                      .arg(m_maximumPendingFrames).arg(decimalText(m_volume)));
    return {};
}

void LiveAudioQueuePlayer::enqueue(const LiveDecodedAudioFrame& frame)
{
    const auto reservation = m_workBudget.reserve(frame.data.size(), m_clock->now());
    if (!reservation)
        return;
    m_queue->async([this, frame, reservation = *reservation] {
        if (m_workBudget.accepts(reservation, m_clock->now()) && m_output) {
            m_lastFrameDurationSeconds = std::max(m_lastFrameDurationSeconds, secondsOf(frame.duration));
            m_pendingFrames.push_back(frame);
            drainPendingFrames();
        }
        m_workBudget.release(reservation);
    });
}

void LiveAudioQueuePlayer::drainPendingFrames()
{
    if (!m_output)
        return;
    trimPendingFramesIfNeeded();
    while (!m_pendingFrames.empty() && !m_availableBuffers.empty() && m_activeBufferCount < m_maximumActiveBuffers) {
        LiveDecodedAudioFrame frame = std::move(m_pendingFrames.front());
        m_pendingFrames.pop_front();
        if (frame.data.size() > m_bufferByteSize) {
            m_logger.warning(QStringLiteral("Dropping decoded audio frame that exceeds the audio output buffer "
                                            "frameBytes=%1 bufferBytes=%2 frameCount=%3")
                                 .arg(frame.data.size()).arg(m_bufferByteSize).arg(frame.frameCount));
            continue;
        }
        const AudioOutputStream::BufferID buffer = m_availableBuffers.front();
        m_availableBuffers.pop_front();
        if (const int status = m_output->enqueue(buffer, frame.data); status != 0) {
            m_lastFailure = QStringLiteral("Audio output enqueue failed: %1").arg(status);
            m_logger.error(*m_lastFailure);
            m_availableBuffers.push_back(buffer);
            send({LiveAudioQueuePlayerEvent::Failed{*m_lastFailure}});
            continue;
        }
        ++m_activeBufferCount;
        if (!m_firstEnqueuedAt)
            m_firstEnqueuedAt = m_clock->now();
        ++m_totalEnqueuedFrames;
    }
    if (m_isBuffering && m_activeBufferCount >= m_minimumBuffersForStart)
        startIfNeeded();
}

void LiveAudioQueuePlayer::trimPendingFramesIfNeeded()
{
    const auto excess = static_cast<qsizetype>(m_pendingFrames.size()) - m_maximumPendingFrames;
    if (excess <= 0)
        return;
    m_pendingFrames.erase(m_pendingFrames.begin(), m_pendingFrames.begin() + excess);
    const bool firstDrop = m_droppedPendingFrames == 0;
    m_droppedPendingFrames += excess;
    if (firstDrop || m_droppedPendingFrames % 30 == 0)
        m_logger.warning(QStringLiteral("Dropping stale decoded audio frames dropCount=%1 pendingFrames=%2 "
                                        "activeBuffers=%3 queuedMs=%4 droppedPendingFrames=%5")
                             .arg(excess).arg(m_pendingFrames.size()).arg(m_activeBufferCount)
                             .arg(queuedMilliseconds()).arg(m_droppedPendingFrames));
}

void LiveAudioQueuePlayer::startIfNeeded()
{
    if (m_isStarted)
        return;
    if (const int status = m_output->start(); status != 0) {
        m_lastFailure = QStringLiteral("Audio output start failed: %1").arg(status);
        m_logger.error(*m_lastFailure);
        send({LiveAudioQueuePlayerEvent::Failed{*m_lastFailure}});
        return;
    }
    m_lastFailure.reset();
    m_isStarted = true;
    m_isBuffering = false;
    m_logger.info(QStringLiteral("Audio output started activeBuffers=%1 pendingFrames=%2")
                      .arg(m_activeBufferCount).arg(m_pendingFrames.size()));
    send({LiveAudioQueuePlayerEvent::Started{m_activeBufferCount}});
}

void LiveAudioQueuePlayer::handleOutputBuffer(AudioOutputStream::BufferID buffer, std::int64_t generation)
{
    // Buffers of an output that has been stopped belong to nobody any more.
    if (generation != m_queueGeneration || !m_output)
        return;
    const Clock::TimePoint now = m_clock->now();
    m_lastOutputAt = now;
    m_availableBuffers.push_back(buffer);
    m_activeBufferCount = std::max(m_activeBufferCount - 1, 0);

    if (m_activeBufferCount > 0 || !m_isStarted || m_isBuffering) {
        decreaseBufferDepthIfSettled(now);
    } else {
        ++m_underrunCount;
        const int previousActive = m_maximumActiveBuffers;
        const int previousPending = m_maximumPendingFrames;
        m_maximumActiveBuffers = std::min(m_maximumActiveBuffers + 2, kMostActiveBuffers);
        m_maximumPendingFrames = std::min(m_maximumPendingFrames + 1, kMostPendingFrames);
        m_lastDepthChangeAt = now;
        m_isStarted = false;
        m_isBuffering = true;
        m_output->pause();
        m_logger.warning(QStringLiteral("Audio output underrun activeBuffers=%1 pendingFrames=%2 queuedMs=%3 underruns=%4 "
                                        "maxActiveBuffers=%5 previousMaxActiveBuffers=%6 maxPendingFrames=%7 "
                                        "previousMaxPendingFrames=%8")
                             .arg(m_activeBufferCount).arg(m_pendingFrames.size()).arg(queuedMilliseconds())
                             .arg(m_underrunCount).arg(m_maximumActiveBuffers).arg(previousActive)
                             .arg(m_maximumPendingFrames).arg(previousPending));
        send({LiveAudioQueuePlayerEvent::Underrun{m_activeBufferCount, static_cast<int>(m_pendingFrames.size())}});
    }
    drainPendingFrames();
}

void LiveAudioQueuePlayer::decreaseBufferDepthIfSettled(Clock::TimePoint now)
{
    if (m_maximumActiveBuffers <= kBaseActiveBuffers && m_maximumPendingFrames < 5)
        return;
    if (!m_lastDepthChangeAt || now - *m_lastDepthChangeAt < kSettledAfter)
        return;
    m_maximumActiveBuffers = std::max(m_maximumActiveBuffers - 1, kBaseActiveBuffers);
    m_maximumPendingFrames = std::max(m_maximumPendingFrames - 1, kBasePendingFrames);
    m_lastDepthChangeAt = now;
    m_logger.info(QStringLiteral("Audio output depth relaxed after quiet playback maxActiveBuffers=%1 maxPendingFrames=%2")
                      .arg(m_maximumActiveBuffers).arg(m_maximumPendingFrames));
}

bool LiveAudioQueuePlayer::needsRecovery()
{
    return m_queue->syncResult([this] {
        if (m_lastFailure)
            return true;
        if (m_activeBufferCount < 1)
            return false;
        const std::optional<Clock::TimePoint> reference = m_lastOutputAt ? m_lastOutputAt : m_firstEnqueuedAt;
        if (!reference)
            return false;
        const double elapsed = std::chrono::duration<double>(m_clock->now() - *reference).count();
        return elapsed > std::max(queuedSeconds() + 1.0, 3.0);
    });
}

void LiveAudioQueuePlayer::setVolume(float volume)
{
    const float clamped = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    m_queue->async([this, clamped] {
        m_volume = clamped;
        if (!m_output)
            return;
        if (const int status = m_output->setVolume(clamped); status != 0)
            m_logger.warning(QStringLiteral("Audio output volume failed status=%1 volume=%2").arg(status).arg(decimalText(clamped)));
    });
}

void LiveAudioQueuePlayer::stop(const QString& reason)
{
    m_workBudget.deactivate();
    m_queue->sync([&] { stopOnQueue(reason); });
}

void LiveAudioQueuePlayer::stopOnQueue(const QString& reason)
{
    m_workBudget.deactivate();
    ++m_queueGeneration;
    const bool hadOutput = m_output != nullptr;
    if (m_output) {
        m_output->stop();
        m_output.reset();
    }
    if (hadOutput || m_activeBufferCount > 0 || !m_pendingFrames.empty())
        m_logger.info(QStringLiteral("Audio output stopped reason=%1 activeBuffers=%2 availableBuffers=%3 pendingFrames=%4 "
                                     "queuedMs=%5 totalEnqueuedFrames=%6 underruns=%7 droppedPendingFrames=%8")
                          .arg(reason).arg(m_activeBufferCount).arg(m_availableBuffers.size()).arg(m_pendingFrames.size())
                          .arg(queuedMilliseconds()).arg(m_totalEnqueuedFrames).arg(m_underrunCount)
                          .arg(m_droppedPendingFrames));
    m_firstEnqueuedAt.reset();
    m_lastOutputAt.reset();
    m_lastDepthChangeAt.reset();
    m_availableBuffers.clear();
    m_pendingFrames.clear();
    m_activeBufferCount = 0;
    m_isStarted = false;
    m_isBuffering = true;
    m_totalEnqueuedFrames = 0;
    m_underrunCount = 0;
    m_droppedPendingFrames = 0;
    m_lastFrameDurationSeconds = 0;
    m_lastFailure.reset();
    m_outputFormat = {};
}

QString LiveAudioQueuePlayer::diagnostics()
{
    return m_queue->syncResult([this] {
        return QStringLiteral("activeBuffers=%1 availableBuffers=%2 pendingFrames=%3 queuedMs=%4 maxActiveBuffers=%5 "
                              "maxPendingFrames=%6 droppedPendingFrames=%7 started=%8 buffering=%9 volume=%10 "
                              "totalEnqueuedFrames=%11 underruns=%12 lastFailure=%13")
            .arg(m_activeBufferCount).arg(m_availableBuffers.size()).arg(m_pendingFrames.size()).arg(queuedMilliseconds())
            .arg(m_maximumActiveBuffers).arg(m_maximumPendingFrames).arg(m_droppedPendingFrames)
            .arg(boolText(m_isStarted), boolText(m_isBuffering), decimalText(m_volume))
            .arg(m_totalEnqueuedFrames).arg(m_underrunCount).arg(m_lastFailure.value_or(QStringLiteral("none")));
    });
}

LiveAudioQueuePlayer::Depth LiveAudioQueuePlayer::depth()
{
    return m_queue->syncResult([this] {
        return Depth{m_maximumActiveBuffers, m_maximumPendingFrames, m_activeBufferCount,
                     static_cast<int>(m_pendingFrames.size()), static_cast<int>(m_availableBuffers.size()),
                     m_bufferByteSize, m_volume, m_isStarted, static_cast<int>(m_droppedPendingFrames)};
    });
}

void LiveAudioQueuePlayer::send(const LiveAudioQueuePlayerEvent& event)
{
    if (m_eventHandler)
        m_eventHandler(event);
}

double LiveAudioQueuePlayer::queuedSeconds() const
{
    double seconds = m_activeBufferCount * m_lastFrameDurationSeconds;
    for (const LiveDecodedAudioFrame& frame : m_pendingFrames) {
        const double duration = secondsOf(frame.duration);
        if (std::isfinite(duration))
            seconds += duration;
    }
    return seconds;
}

QString LiveAudioQueuePlayer::queuedMilliseconds() const
{
    return QString::number(queuedSeconds() * 1000.0, 'f', 1);
}

} // namespace orlentis
