#include "CameraPersistence/UniFiProtectSystemCatalog.h"

#include "CameraPersistence/CatalogRecords.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/LocalNetworkAddress.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UuidText.h"

#include <algorithm>

namespace orlentis {

namespace {

const QString kPlaceholderName = QStringLiteral("UniFi Protect");

QString describeSystem(const UniFiProtectSystemRecord& system)
{
    return QStringLiteral("id=") + nimbra::uuidText(system.id) + QStringLiteral(" host=") + system.displayEndpoint();
}

} // namespace

UniFiProtectSystemCatalog::UniFiProtectSystemCatalog(SpaceStore store, std::shared_ptr<nimbra::WallClock> clock,
                                                     QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_clock(std::move(clock))
{
    reloadFromStore();
    m_logger.info(QStringLiteral("Initialized with %1 cached UniFi Protect system record(s) space=%2")
                      .arg(m_systems.size())
                      .arg(m_store.spaceID.rawValue));
}

UniFiProtectSystemCatalog::~UniFiProtectSystemCatalog() = default;

void UniFiProtectSystemCatalog::rebind(const SpaceStore& store)
{
    if (!m_generations.rebind(m_store, store))
        return;
    reloadFromStore();
    m_logger.info(QStringLiteral("Rebound to space=%1 with %2 UniFi Protect system record(s)")
                      .arg(m_store.spaceID.rawValue)
                      .arg(m_systems.size()));
}

void UniFiProtectSystemCatalog::reloadFromStore()
{
    publishSystems(m_store.arrayValueSynchronously(LibraryKeys::uniFiProtectSystems(), SpaceTier::shared));
}

QFuture<void> UniFiProtectSystemCatalog::load()
{
    return m_generations.load(
        this, m_queue,
        [store = m_store] {
            return store.arrayValueSynchronously(LibraryKeys::uniFiProtectSystems(), SpaceTier::shared);
        },
        [this](auto systems) {
            publishSystems(std::move(systems));
            m_logger.info(QStringLiteral("Loaded %1 UniFi Protect system record(s)").arg(m_systems.size()));
        });
}

void UniFiProtectSystemCatalog::publishSystems(QList<UniFiProtectSystemRecord> systems)
{
    catalogRecords::sortByCreation(systems);
    if (systems == m_systems)
        return;
    m_systems = std::move(systems);
    Q_EMIT systemsChanged();
}

QFuture<UniFiProtectSystemCatalog::WriteResult> UniFiProtectSystemCatalog::upsert(const UniFiProtectSystemRecord& record)
{
    const auto [merge, merged] = catalogRecords::mergeMatching(m_systems, record, m_clock->now());
    if (merge == catalogRecords::Merge::unchanged)
        return QtFuture::makeReadyFuture(WriteResult());
    m_logger.info((merge == catalogRecords::Merge::added ? QStringLiteral("Added UniFi Protect system ")
                                                         : QStringLiteral("Updated UniFi Protect system "))
                  + describeSystem(merged));
    m_generations.edited();
    Q_EMIT systemsChanged();
    return persist();
}

QFuture<UniFiProtectSystemCatalog::WriteResult> UniFiProtectSystemCatalog::remove(const UniFiProtectSystemRecord& record)
{
    const qsizetype removed =
        m_systems.removeIf([&](const UniFiProtectSystemRecord& system) { return system.id == record.id; });
    m_logger.info(QStringLiteral("Deleted UniFi Protect system ") + describeSystem(record));
    m_generations.edited();
    if (removed > 0)
        Q_EMIT systemsChanged();
    return persist();
}

QFuture<UniFiProtectSystemCatalog::RefreshResult> UniFiProtectSystemCatalog::refreshSystemAddress(
    const QUuid& id, const QString& host, const std::optional<UniFiProtectSystemIdentity>& identity,
    const std::optional<QString>& name)
{
    const auto stored = std::find_if(m_systems.begin(), m_systems.end(), [&](const UniFiProtectSystemRecord& system) {
        return system.id == id || (system.identity && system.identity->matches(identity));
    });
    if (stored == m_systems.end())
        return QtFuture::makeReadyFuture(RefreshResult(std::nullopt));

    UniFiProtectSystemRecord updated = *stored;
    const QString newHost = nimbra::trimmedText(host);
    if (!newHost.isEmpty() && newHost != updated.host) {
        if (LocalNetworkAddress::isLocalNetworkHost(newHost)) {
            m_logger.info(QStringLiteral("Updated UniFi Protect system host id=%1 old=%2 new=%3")
                              .arg(nimbra::uuidText(updated.id), updated.host, newHost));
            updated.host = newHost;
        } else {
            m_logger.warning(QStringLiteral("Ignoring UniFi Protect system host outside the local network id=%1 host=%2")
                                 .arg(nimbra::uuidText(updated.id), newHost));
        }
    }
    if (name && updated.name == kPlaceholderName && *name != kPlaceholderName) {
        if (const QString trimmed = nimbra::trimmedText(*name); !trimmed.isEmpty())
            updated.name = trimmed;
    }
    const UniFiProtectSystemIdentity merged = updated.identity.value_or(UniFiProtectSystemIdentity()).merged(identity);
    updated.identity = merged.isEmpty() ? std::nullopt : std::optional(merged);

    if (updated == *stored)
        return QtFuture::makeReadyFuture(RefreshResult(updated));
    updated.updatedAt = m_clock->now();
    *stored = updated;
    m_generations.edited();
    Q_EMIT systemsChanged();
    return persist().then(this, [updated](const WriteResult& written) -> RefreshResult {
        if (!written)
            return std::unexpected(written.error());
        return updated;
    });
}

QFuture<UniFiProtectSystemCatalog::WriteResult> UniFiProtectSystemCatalog::persist()
{
    std::optional<QList<UniFiProtectSystemRecord>> write;
    if (!ManagedSpaceWriteLock::allowsSharedWrite(m_store.spaceID)) {
        // The managed deployment owns this Space: the stored list stands, and the caller learns
        // that the change was not kept.
        reloadFromStore();
    } else {
        write = m_systems;
    }

    return m_generations.writeList(this, m_queue, m_logger, m_store, LibraryKeys::uniFiProtectSystems(),
                                   std::move(write),
                                   QStringLiteral("Persisted %1 UniFi Protect system record(s)"),
                                   QStringLiteral("Failed to persist UniFi Protect systems: "),
                                   [this] { reloadFromStore(); });
}

} // namespace orlentis
