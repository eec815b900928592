#include "CameraProtect/UniFiProtectSessionRegistry.h"

#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraSupport/PeerText.h"
#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/UuidText.h"

#include <utility>

namespace orlentis {

UniFiProtectSessionRegistry::UniFiProtectSessionRegistry(UniFiProtectClient::Options options)
    : m_options(std::move(options))
{
}

UniFiProtectSessionRegistry::~UniFiProtectSessionRegistry()
{
    reset();
}

void UniFiProtectSessionRegistry::reset()
{
    const auto clients = std::exchange(m_clients, {});
    m_records.clear();
    m_sharedRetries.clear();
    qDeleteAll(clients);
}

UniFiProtectSessionRegistry& UniFiProtectSessionRegistry::shared()
{
    static nimbra::ProcessWide<UniFiProtectSessionRegistry> registry([] {
        return std::make_shared<UniFiProtectSessionRegistry>(UniFiProtectClient::Options{
            .cache = UniFiProtectCameraCache::shared(), .pins = UniFiProtectCertificatePins::shared()});
    });
    return *registry;
}

UniFiProtectClient* UniFiProtectSessionRegistry::client(const UniFiProtectSystemRecord& system)
{
    if (auto* existing = m_clients.value(system.id)) {
        if (m_records.value(system.id) != system) {
            existing->update(system);
            m_records.insert(system.id, system);
        }
        return existing;
    }
    auto* made = new UniFiProtectClient(system, m_options);
    QObject::connect(made, &UniFiProtectClient::camerasListed, m_listedCameras.get(),
                     [listed = m_listedCameras.get(), id = system.id](const QStringList& cameraIDs) {
                         Q_EMIT listed->listed(id, cameraIDs);
                     });
    m_clients.insert(system.id, made);
    m_records.insert(system.id, system);
    return made;
}

void UniFiProtectSessionRegistry::prewarm(const QList<UniFiProtectSystemRecord>& systems)
{
    QSet<QUuid> ids;
    for (const auto& system : systems)
        ids.insert(system.id);
    prune(ids);
    if (systems.isEmpty())
        return;
    m_logger.info(QStringLiteral("Prewarming UniFi Protect systems count=") + QString::number(systems.size()));
    for (const auto& system : systems)
        client(system)->refreshIfNeeded(false);
}

void UniFiProtectSessionRegistry::invalidate(const QUuid& systemID)
{
    if (auto* existing = m_clients.take(systemID))
        existing->deleteLater();
    m_records.remove(systemID);
}

void UniFiProtectSessionRegistry::prune(const QSet<QUuid>& keeping)
{
    const auto ids = m_clients.keys();
    for (const auto& id : ids) {
        if (keeping.contains(id))
            continue;
        m_logger.info(QStringLiteral("Pruning stale UniFi Protect client system=") + nimbra::uuidText(id));
        invalidate(id);
    }
}

std::optional<UniFiProtectSystemRecord> UniFiProtectSessionRegistry::system(const CameraRecord& camera,
                                                                           const QList<UniFiProtectSystemRecord>& systems)
{
    if (!camera.uniFiProtect)
        return std::nullopt;
    const auto& reference = *camera.uniFiProtect;
    for (const auto& system : systems) {
        if (system.id == reference.systemID || (system.identity && system.identity->matches(reference.systemIdentity)))
            return system;
    }
    return std::nullopt;
}

UniFiProtectSessionRegistry::Result<UniFiProtectSystemRecord> UniFiProtectSessionRegistry::requireSystem(
    const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems) const
{
    if (!camera.uniFiProtect)
        return std::unexpected(OrlentisError::invalidConfiguration(QStringLiteral(
            "This camera is missing its UniFi Protect reference. Edit the camera and select it again from UniFi Protect.")));
    if (const auto found = system(camera, systems))
        return *found;
    return std::unexpected(OrlentisError::invalidConfiguration(
        QStringLiteral("The UniFi Protect system for ") + camera.name
        + QStringLiteral(" is not configured. Add the UniFi Protect system again, then select the camera.")));
}

std::unique_ptr<UniFiProtectCameraListFeed> UniFiProtectSessionRegistry::cameraLists(QList<UniFiProtectSystemRecord> systems,
                                                                                    bool forceRefresh, bool retryAuthentication)
{
    return std::make_unique<UniFiProtectCameraListFeed>(*this, std::move(systems), forceRefresh, retryAuthentication);
}

QCoro::Task<UniFiProtectSessionRegistry::Result<std::optional<UniFiProtectCameraCandidate>>>
UniFiProtectSessionRegistry::cameraCandidate(UniFiProtectCameraReference reference, UniFiProtectSystemRecord system,
                                             UniFiProtectCameraLookupKind lookup)
{
    auto* console = client(system);
    if (lookup == UniFiProtectCameraLookupKind::cached)
        co_return console->cachedCameraCandidate(reference);
    if (lookup == UniFiProtectCameraLookupKind::reload) {
        if (const auto retried = console->retryAuthentication(); !retried)
            co_return std::unexpected(retried.error().asOrlentisError());
    }
    const auto found = co_await console->cameraCandidate(reference, true);
    if (!found)
        co_return std::unexpected(found.error().asOrlentisError());
    co_return *found;
}

void UniFiProtectSessionRegistry::expireStreams(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems)
{
    if (const auto found = system(camera, systems))
        client(*found)->expireStreams(*camera.uniFiProtect);
}

void UniFiProtectSessionRegistry::readAgainNow(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems)
{
    if (const auto found = system(camera, systems))
        client(*found)->readAgainNow(*camera.uniFiProtect);
}

void UniFiProtectSessionRegistry::streamRefused(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems)
{
    if (const auto found = system(camera, systems))
        client(*found)->streamRefused(*camera.uniFiProtect);
}

void UniFiProtectSessionRegistry::streamPlays(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems)
{
    if (const auto found = system(camera, systems))
        client(*found)->streamPlays(*camera.uniFiProtect);
}

int UniFiProtectSessionRegistry::streamReadCount(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems)
{
    const auto found = system(camera, systems);
    return found ? client(*found)->streamReadCount(*camera.uniFiProtect) : 0;
}

std::chrono::nanoseconds UniFiProtectSessionRegistry::sharedRetryDelay(const CameraRecord& camera,
                                                                      const QList<UniFiProtectSystemRecord>& systems,
                                                                      nimbra::MonotonicClock::TimePoint now,
                                                                      std::chrono::nanoseconds interval)
{
    const auto found = system(camera, systems);
    if (!found)
        return interval;
    const auto step = std::chrono::duration_cast<nimbra::MonotonicClock::Duration>(interval);
    const auto set = m_sharedRetries.constFind(found->id);
    if (set != m_sharedRetries.constEnd() && *set > now && *set <= now + step)
        return std::chrono::duration_cast<std::chrono::nanoseconds>(*set - now);
    m_sharedRetries.insert(found->id, now + step);
    return interval;
}

void UniFiProtectSessionRegistry::refreshList(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems)
{
    if (const auto found = system(camera, systems))
        client(*found)->refreshIfNeeded(false);
}

bool UniFiProtectSessionRegistry::isListFailure(const QString& message)
{
    return message.contains(UniFiProtectClient::notAdoptedText()) || message.contains(UniFiProtectClient::noEnabledStreamText());
}

QCoro::Task<UniFiProtectSessionRegistry::Result<UniFiProtectStreamEndpoint>> UniFiProtectSessionRegistry::streamEndpoint(
    CameraRecord camera, QList<UniFiProtectSystemRecord> systems)
{
    const auto found = requireSystem(camera, systems);
    if (!found)
        co_return std::unexpected(found.error());
    const auto endpoint = co_await client(*found)->streamEndpoint(*camera.uniFiProtect, camera.useSRTP);
    if (!endpoint)
        co_return std::unexpected(endpoint.error().asOrlentisError());
    if (endpoint->channel && m_referenceFollower) {
        const auto& reference = *camera.uniFiProtect;
        const auto& channel = *endpoint->channel;
        if (reference.rtspAlias != channel.rtspAlias || reference.streamURL != channel.streamURL) {
            UniFiProtectCameraReference followed = reference;
            followed.channelID = channel.id;
            followed.rtspAlias = channel.rtspAlias;
            followed.streamURL = channel.streamURL;
            m_logger.info(QStringLiteral("Protect camera stream moved camera=") + nimbra::uuidText(camera.id));
            m_referenceFollower(camera.id, followed);
        }
    }
    co_return *endpoint;
}

QCoro::Task<UniFiProtectSessionRegistry::Result<UniFiProtectSessionRegistry::MadeController>>
UniFiProtectSessionRegistry::ptzController(CameraRecord camera, QList<UniFiProtectSystemRecord> systems)
{
    const auto found = requireSystem(camera, systems);
    if (!found)
        co_return std::unexpected(found.error());
    if (found->username.isEmpty() || found->password.isEmpty()) {
        // The console moves cameras only for a local account; a camera it lists as fixed has no PTZ to miss.
        const auto* console = client(*found);
        const auto listed = console->cachedBootstrap() ? UniFiProtectCameraLookup::camera(*camera.uniFiProtect, *console->cachedBootstrap())
                                                       : std::nullopt;
        if (listed && listed->isPTZ() == false)
            co_return MadeController{};
        // The sentence is the camera window's whole PTZ status: no error title before it.
        co_return std::unexpected(OrlentisError::failed(ptzNeedsLocalAccountText(found->name)));
    }
    co_return MadeController{std::make_shared<UniFiProtectPTZController>(client(*found), camera.uniFiProtect->cameraID)};
}

QString UniFiProtectSessionRegistry::ptzNeedsLocalAccountText(const QString& systemName)
{
    const QString name = PeerText::plain(systemName);
    return QStringLiteral("Pan, tilt and zoom need the local account of %1; its API key cannot move cameras. To add it: Add "
                          "Camera in the Cameras library, UniFi, Choose a UniFi camera, then Edit beside %1 and fill in "
                          "Local Account.")
        .arg(name);
}

} // namespace orlentis
