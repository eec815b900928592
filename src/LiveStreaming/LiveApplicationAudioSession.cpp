#include "LiveStreaming/LiveApplicationAudioSession.h"

#include "NimbraCore/ProcessWide.h"

#include <vector>

namespace orlentis {

using Coordinator = LiveApplicationAudioSession::Coordinator;
using PlaybackLease = LiveApplicationAudioSession::PlaybackLease;

std::shared_ptr<Coordinator> Coordinator::make(ConfigureAction configure, DeactivateAction deactivate)
{
    return std::shared_ptr<Coordinator>(new Coordinator(std::move(configure), std::move(deactivate)));
}

Coordinator::Coordinator(ConfigureAction configure, DeactivateAction deactivate)
    : m_configure(std::move(configure)), m_deactivate(std::move(deactivate))
{
}

bool Coordinator::permitted() const
{
    return !m_interrupted && !m_requiresUserResume && m_mediaAvailable;
}

bool Coordinator::needsConfiguration(bool want) const
{
    return !m_active || !m_configuredCapture || *m_configuredCapture != want;
}

std::expected<void, OrlentisError> Coordinator::configureFor(bool want)
{
    if (!needsConfiguration(want))
        return {};
    if (auto configured = m_configure(want); !configured)
        return configured;
    m_active = true;
    m_configuredCapture = want;
    return {};
}

void Coordinator::deactivateIfUnused()
{
    if (!m_owners.empty() || m_captureCount != 0)
        return;
    (void)m_deactivate(); // nothing to do about a failure: the session is given up either way
    m_active = false;
}

// Handlers run on a copy: one that releases its own lease (or takes another) must not disturb the
// iteration. A lease released by an earlier handler of the same event is not called any more: its
// holder may already be gone.
void Coordinator::send(const LiveAudioSessionEvent& event)
{
    std::vector<std::pair<QUuid, EventHandler>> handlers(m_owners.begin(), m_owners.end());
    for (const auto& [id, handler] : handlers)
        if (m_owners.contains(id))
            handler(event);
}

std::expected<std::unique_ptr<PlaybackLease>, OrlentisError> Coordinator::acquirePlayback(EventHandler handler)
{
    return m_queue.syncResult([&]() -> std::expected<std::unique_ptr<PlaybackLease>, OrlentisError> {
        if (permitted()) {
            if (auto configured = configureFor(m_captureCount > 0); !configured)
                return std::unexpected(configured.error());
        }
        const QUuid id = QUuid::createUuid();
        m_owners.emplace(id, std::move(handler));
        return std::make_unique<PlaybackLease>(shared_from_this(), id);
    });
}

void Coordinator::removeOwner(const QUuid& id)
{
    m_queue.sync([&] {
        m_owners.erase(id);
        deactivateIfUnused();
    });
}

void Coordinator::resumePlaybackByUser()
{
    m_queue.sync([&] {
        if (!m_mediaAvailable || (!m_interrupted && !m_requiresUserResume))
            return;
        m_interrupted = false;
        m_requiresUserResume = false;
        if (m_owners.empty())
            return;
        const bool want = m_captureCount > 0;
        if (needsConfiguration(want)) {
            if (auto configured = m_configure(want); !configured) {
                m_active = false;
                m_requiresUserResume = true;
                send(LiveAudioSessionEvent::suspended(QStringLiteral("Audio could not resume: ")
                                                      + configured.error().errorDescription()));
                return;
            }
            m_active = true;
            m_configuredCapture = want;
        }
        send(LiveAudioSessionEvent::resume());
    });
}

std::expected<void, OrlentisError> Coordinator::beginCapture()
{
    return m_queue.syncResult([&]() -> std::expected<void, OrlentisError> {
        if (auto configured = m_configure(true); !configured)
            return configured;
        m_active = true;
        m_configuredCapture = true;
        ++m_captureCount;
        return {};
    });
}

void Coordinator::endCapture()
{
    m_queue.sync([&] {
        if (m_captureCount > 0)
            --m_captureCount;
        if (!m_owners.empty() && permitted())
            (void)configureFor(m_captureCount > 0); // playback goes on in the previous mode
        deactivateIfUnused();
    });
}

void Coordinator::setInterrupted(bool interrupted)
{
    m_queue.sync([&] { m_interrupted = interrupted; });
}

void Coordinator::setMediaAvailable(bool available)
{
    m_queue.sync([&] { m_mediaAvailable = available; });
}

void Coordinator::sendRebuild()
{
    m_queue.sync([&] { send(LiveAudioSessionEvent::rebuild()); });
}

bool Coordinator::allowsPlayback()
{
    return m_queue.syncResult([&] { return permitted(); });
}

bool Coordinator::isActive()
{
    return m_queue.syncResult([&] { return m_active; });
}

std::optional<bool> Coordinator::configuredCapture()
{
    return m_queue.syncResult([&] { return m_configuredCapture; });
}

std::int64_t Coordinator::captureCount()
{
    return m_queue.syncResult([&] { return m_captureCount; });
}

std::size_t Coordinator::ownerCount()
{
    return m_queue.syncResult([&] { return m_owners.size(); });
}

PlaybackLease::PlaybackLease(std::shared_ptr<Coordinator> coordinator, QUuid id)
    : m_coordinator(std::move(coordinator)), m_id(id)
{
}

PlaybackLease::~PlaybackLease()
{
    release();
}

bool PlaybackLease::allowsPlayback() const
{
    return m_coordinator->allowsPlayback();
}

void PlaybackLease::release()
{
    std::optional<QUuid> id;
    {
        std::lock_guard lock(m_mutex);
        id.swap(m_id);
    }
    if (id)
        m_coordinator->removeOwner(*id);
}

std::shared_ptr<Coordinator> LiveApplicationAudioSession::shared()
{
    // Leaked on purpose: the coordinator and its queue live until the process ends.
    static auto* coordinator = new nimbra::ProcessWide<Coordinator>([] {
        return Coordinator::make([](bool) -> std::expected<void, OrlentisError> { return {}; },
                                 []() -> std::expected<void, OrlentisError> { return {}; });
    });
    return coordinator->get();
}

std::expected<std::unique_ptr<PlaybackLease>, OrlentisError> LiveApplicationAudioSession::acquirePlayback(
    EventHandler handler)
{
    return shared()->acquirePlayback(std::move(handler));
}

void LiveApplicationAudioSession::resumePlaybackByUser()
{
    shared()->resumePlaybackByUser();
}

std::expected<void, OrlentisError> LiveApplicationAudioSession::beginCapture()
{
    return shared()->beginCapture();
}

void LiveApplicationAudioSession::endCapture()
{
    shared()->endCapture();
}

} // namespace orlentis
