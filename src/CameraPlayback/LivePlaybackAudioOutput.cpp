#include "CameraPlayback/LivePlaybackAudioOutput.h"

#include "MultimediaModule/MultimediaModule.h"
#include "NimbraCore/ProcessWide.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <vector>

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

// The system's audio output devices, watched on the main thread: outputs read whether there is
// one from any thread and hear of every change of the list.
class SystemAudioOutputs : public QObject {
public:
    static SystemAudioOutputs& shared()
    {
        static auto* outputs = new nimbra::ProcessWide<SystemAudioOutputs>([] {
            auto* created = new SystemAudioOutputs;
            if (auto* application = QCoreApplication::instance(); application && created->thread() != application->thread())
                created->moveToThread(application->thread());
            return nimbra::neverDeleted(created);
        });
        return **outputs;
    }

    bool available() const { return m_available.load(); }

    void watch(const std::shared_ptr<LivePlaybackAudioOutput>& output)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_outputs, [](const auto& weak) { return weak.expired(); });
        if (std::ranges::none_of(m_outputs, [&](const auto& weak) { return weak.lock() == output; }))
            m_outputs.push_back(output);
    }

private:
    SystemAudioOutputs()
        : m_module(MultimediaModule::shared())
    {
        if (!m_module) {
            m_available = false;
            return;
        }
        m_available = m_module->hasAudioOutput();
        m_module->watchAudioOutputs(this, [this] {
            m_available = m_module->hasAudioOutput();
            std::vector<std::weak_ptr<LivePlaybackAudioOutput>> outputs;
            {
                std::lock_guard lock(m_mutex);
                outputs = m_outputs;
            }
            for (const auto& weak : outputs) {
                if (auto output = weak.lock())
                    output->outputDevicesChanged();
            }
        });
    }

    const MultimediaModule* m_module;
    std::atomic<bool> m_available{true};
    std::mutex m_mutex;
    std::vector<std::weak_ptr<LivePlaybackAudioOutput>> m_outputs;
};

} // namespace

std::shared_ptr<LivePlaybackAudioOutput> LivePlaybackAudioOutput::make(MakeSink makeSink, AcquireSession acquireSession,
                                                                       std::shared_ptr<nimbra::MonotonicClock> clock,
                                                                       HasOutputDevice hasOutputDevice)
{
    return std::shared_ptr<LivePlaybackAudioOutput>(new LivePlaybackAudioOutput(
        std::move(makeSink), std::move(acquireSession), std::move(clock), std::move(hasOutputDevice)));
}

std::shared_ptr<LivePlaybackAudioOutput> LivePlaybackAudioOutput::makeStandard()
{
    // The device list opens (a connection to the sound server) when an output first asks for it,
    // not as each playback is built on the way to its window.
    auto watched = std::make_shared<std::weak_ptr<LivePlaybackAudioOutput>>();
    auto output = make(
        &PlaybackAudioSink::makeDefault,
        [](LiveApplicationAudioSession::EventHandler handler)
            -> std::expected<std::unique_ptr<PlaybackAudioLease>, OrlentisError> {
            auto lease = LiveApplicationAudioSession::acquirePlayback(std::move(handler));
            if (!lease)
                return std::unexpected(lease.error());
            return std::make_unique<ApplicationPlaybackLease>(std::move(*lease));
        },
        nimbra::MonotonicClock::system(), [watched] {
            auto& devices = SystemAudioOutputs::shared();
            if (auto asking = watched->lock())
                devices.watch(asking);
            return devices.available();
        });
    *watched = output;
    return output;
}

LivePlaybackAudioOutput::LivePlaybackAudioOutput(MakeSink makeSink, AcquireSession acquireSession,
                                                 std::shared_ptr<nimbra::MonotonicClock> clock,
                                                 HasOutputDevice hasOutputDevice)
    : m_makeSink(std::move(makeSink))
    , m_acquireSession(std::move(acquireSession))
    , m_clock(std::move(clock))
    , m_hasOutputDevice(std::move(hasOutputDevice))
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
        // Switching audio on is a new try, even without a device.
        m_attemptsWithoutDevice = 0;
        m_gaveUpWithoutDevice = false;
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
        if (m_gaveUpWithoutDevice)
            return;
        if (m_lastConfigureAttempt && now - *m_lastConfigureAttempt < kRecoveryInterval)
            return;
        if (m_hasOutputDevice && !m_hasOutputDevice()) {
            // Rebuilding cannot help without a device: after a few tries, one clear message.
            if (m_attemptsWithoutDevice >= kMaximumAttemptsWithoutDevice) {
                m_gaveUpWithoutDevice = true;
                stopSink(QStringLiteral("no audio output device"));
                report(kNoOutputDeviceMessage);
                return;
            }
            ++m_attemptsWithoutDevice;
        }
        stopSink(QStringLiteral("audio output recovery"));
        if (auto configured = configureIfNeeded(); !configured)
            report(configured.error().errorDescription());
    });
}

void LivePlaybackAudioOutput::outputDevicesChanged()
{
    onQueue([&] {
        m_attemptsWithoutDevice = 0;
        if (!m_gaveUpWithoutDevice)
            return;
        m_gaveUpWithoutDevice = false;
        m_lastConfigureAttempt.reset();
        stopSink(QStringLiteral("audio output devices changed"));
        if (auto configured = configureIfNeeded(); !configured)
            report(configured.error().errorDescription());
    });
}

void LivePlaybackAudioOutput::rebuild(const QString& reason)
{
    onQueue([&] {
        if (m_gaveUpWithoutDevice)
            return;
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
    if (event.kind == LiveAudioPlaybackSinkEvent::Kind::recovered)
        m_attemptsWithoutDevice = 0;
    m_eventHandler(event, *m_sessionID);
}

} // namespace orlentis
