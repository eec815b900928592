#include "CameraPlayback/LivePlaybackAudioOutput.h"

namespace orlentis {

namespace {

class ApplicationPlaybackLease final : public PlaybackAudioLease {
public:
    explicit ApplicationPlaybackLease(std::unique_ptr<LiveApplicationAudioSession::PlaybackLease> lease)
        : m_lease(std::move(lease))
    {
    }
    bool allowsPlayback() const override { return m_lease->allowsPlayback(); }
    void release() override { m_lease->release(); }

private:
    std::unique_ptr<LiveApplicationAudioSession::PlaybackLease> m_lease;
};

OrlentisError unplayable(const LiveAudioFormat& format)
{
    return OrlentisError::streamingUnsupportedCodec(QStringLiteral("Audio codec ") + format.codec.description()
                                                    + QStringLiteral(" is not playable"));
}

} // namespace

std::shared_ptr<LivePlaybackAudioOutput> LivePlaybackAudioOutput::make(MakeSink makeSink, AcquireSession acquireSession,
                                                                       std::shared_ptr<nimbra::MonotonicClock> clock)
{
    return std::shared_ptr<LivePlaybackAudioOutput>(
        new LivePlaybackAudioOutput(std::move(makeSink), std::move(acquireSession), std::move(clock)));
}

std::shared_ptr<LivePlaybackAudioOutput> LivePlaybackAudioOutput::makeStandard()
{
    return make(&PlaybackAudioSink::makeDefault,
                [](LiveApplicationAudioSession::EventHandler handler)
                    -> std::expected<std::unique_ptr<PlaybackAudioLease>, OrlentisError> {
                    auto lease = LiveApplicationAudioSession::acquirePlayback(std::move(handler));
                    if (!lease)
                        return std::unexpected(lease.error());
                    return std::make_unique<ApplicationPlaybackLease>(std::move(*lease));
                });
}

LivePlaybackAudioOutput::LivePlaybackAudioOutput(MakeSink makeSink, AcquireSession acquireSession,
                                                 std::shared_ptr<nimbra::MonotonicClock> clock)
    : m_makeSink(std::move(makeSink))
    , m_acquireSession(std::move(acquireSession))
    , m_clock(std::move(clock))
{
}

LivePlaybackAudioOutput::~LivePlaybackAudioOutput()
{
    // Work already running on the queue finishes before endSession runs there; later work sees
    // the flag. The sink's and the lease's handlers are removed by endSession.
    m_alive->store(false);
    endSession(QStringLiteral("audio output deinit"));
}

void LivePlaybackAudioOutput::setEventHandler(EventHandler handler)
{
    onQueue([&] { m_eventHandler = std::move(handler); });
}

void LivePlaybackAudioOutput::beginSession(std::int64_t sessionID)
{
    onQueue([&] {
        releasePlayback(QStringLiteral("new audio stream"));
        m_sessionID = sessionID;
        m_audioFormat.reset();
    });
}

void LivePlaybackAudioOutput::endSession(const QString& reason)
{
    onQueue([&] {
        m_sessionID.reset();
        m_audioFormat.reset();
        releasePlayback(reason);
    });
}

std::expected<void, OrlentisError> LivePlaybackAudioOutput::update(const LiveAudioFormat& format, std::int64_t sessionID)
{
    return onQueue([&]() -> std::expected<void, OrlentisError> {
        if (m_sessionID != sessionID)
            return {};
        if (m_audioFormat != format)
            stopSink(QStringLiteral("audio format changed"));
        m_audioFormat = format;
        return configureIfNeeded();
    });
}

void LivePlaybackAudioOutput::enqueue(const LiveAudioFrame& frame, std::int64_t sessionID)
{
    onQueue([&] {
        if (m_sessionID != sessionID || !m_audioPlaybackEnabled || !m_presentationActive || !m_lease
            || !m_lease->allowsPlayback() || !m_sink) {
            return;
        }
        m_sink->enqueue(frame);
    });
}

std::expected<void, OrlentisError> LivePlaybackAudioOutput::setAudioPlaybackEnabled(bool enabled)
{
    return onQueue([&]() -> std::expected<void, OrlentisError> {
        m_audioPlaybackEnabled = enabled;
        if (!enabled) {
            releasePlayback(QStringLiteral("audio disabled"));
            return {};
        }
        return configureIfNeeded();
    });
}

std::expected<void, OrlentisError> LivePlaybackAudioOutput::setPresentationActive(bool active, const QString& reason)
{
    return onQueue([&]() -> std::expected<void, OrlentisError> {
        if (m_presentationActive == active)
            return {};
        m_presentationActive = active;
        if (!active) {
            releasePlayback(reason);
            return {};
        }
        return configureIfNeeded();
    });
}

void LivePlaybackAudioOutput::setVolume(float volume)
{
    onQueue([&] {
        m_volume = volume;
        if (m_sink)
            m_sink->setVolume(volume);
    });
}

void LivePlaybackAudioOutput::recoverIfNeeded(nimbra::MonotonicClock::TimePoint now)
{
    onQueue([&] {
        if (!m_audioPlaybackEnabled || !m_presentationActive || !m_sessionID || !m_audioFormat
            || !isPlayable(*m_audioFormat)) {
            return;
        }
        if (m_lease && !m_lease->allowsPlayback())
            return;
        if (m_sink && !m_sink->needsRecovery())
            return;
        if (m_lastConfigureAttempt && now - *m_lastConfigureAttempt < kRecoveryInterval)
            return;
        stopSink(QStringLiteral("audio output recovery"));
        if (auto configured = configureIfNeeded(); !configured)
            report(configured.error().errorDescription());
    });
}

void LivePlaybackAudioOutput::rebuild(const QString& reason)
{
    onQueue([&] {
        stopSink(reason);
        if (auto configured = configureIfNeeded(); !configured)
            report(configured.error().errorDescription());
    });
}

bool LivePlaybackAudioOutput::allowsPlayback()
{
    return onQueue([&] { return !m_lease || m_lease->allowsPlayback(); });
}

void LivePlaybackAudioOutput::stopSink(const QString& reason)
{
    ++m_sinkGeneration;
    auto sink = std::move(m_sink);
    m_sink.reset();
    if (sink) {
        sink->setEventHandler({});
        sink->stop(reason);
    }
}

void LivePlaybackAudioOutput::releasePlayback(const QString& reason)
{
    stopSink(reason);
    ++m_leaseGeneration;
    if (m_lease)
        m_lease->release();
    m_lease.reset();
    m_lastConfigureAttempt.reset();
}

std::expected<void, OrlentisError> LivePlaybackAudioOutput::configureIfNeeded()
{
    if (!m_sessionID || !m_audioPlaybackEnabled || !m_presentationActive || !m_audioFormat)
        return {};
    if (!isPlayable(*m_audioFormat))
        return std::unexpected(unplayable(*m_audioFormat));
    if (m_sink)
        return {};
    m_lastConfigureAttempt = m_clock->now();

    if (!m_lease) {
        const std::uint64_t generation = ++m_leaseGeneration;
        auto lease = m_acquireSession([this, alive = m_alive, generation](const LiveAudioSessionEvent& event) {
            if (!alive->load())
                return;
            m_queue.async([this, alive, generation, event] {
                if (alive->load() && m_leaseGeneration == generation && m_lease)
                    handleSessionEvent(event);
            });
        });
        if (!lease)
            return std::unexpected(lease.error());
        m_lease = std::move(*lease);
    }

    if (!m_lease->allowsPlayback()) {
        report(kPausedMessage);
        return {};
    }

    auto sink = m_makeSink();
    const std::uint64_t generation = ++m_sinkGeneration;
    sink->setEventHandler([this, alive = m_alive, generation](const LiveAudioPlaybackSinkEvent& event) {
        if (!alive->load())
            return;
        m_queue.async([this, alive, generation, event] {
            if (alive->load())
                handleSinkEvent(event, generation);
        });
    });
    if (auto configured = sink->configure(*m_audioFormat); !configured) {
        sink->setEventHandler({});
        sink->stop(QStringLiteral("audio setup failed"));
        return std::unexpected(configured.error());
    }
    sink->setVolume(m_volume);
    m_sink = std::move(sink);
    return {};
}

void LivePlaybackAudioOutput::report(const QString& message)
{
    if (m_sessionID && m_eventHandler)
        m_eventHandler(LiveAudioPlaybackSinkEvent{LiveAudioPlaybackSinkEvent::Kind::failed, message}, *m_sessionID);
}

void LivePlaybackAudioOutput::handleSessionEvent(const LiveAudioSessionEvent& event)
{
    if (event.kind == LiveAudioSessionEvent::Kind::suspended) {
        stopSink(event.message);
        report(event.message);
        return;
    }
    stopSink(QStringLiteral("audio session changed"));
    if (auto configured = configureIfNeeded(); !configured)
        report(configured.error().errorDescription());
}

void LivePlaybackAudioOutput::handleSinkEvent(const LiveAudioPlaybackSinkEvent& event, std::uint64_t generation)
{
    if (generation != m_sinkGeneration || !m_sink || !m_sessionID || !m_eventHandler)
        return;
    m_eventHandler(event, *m_sessionID);
}

} // namespace orlentis
