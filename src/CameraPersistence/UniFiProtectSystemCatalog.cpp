#include "CameraPersistence/UniFiProtectSystemCatalog.h"

#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/LocalNetworkAddress.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraSupport/AppLog.h"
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
    if (store.spaceID == m_store.spaceID)
        return;
    m_store = store;
    ++m_bindGeneration;
    ++m_editGeneration;
    setLastError(std::nullopt);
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
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    loadInto(promise);
    return promise->future();
}

void UniFiProtectSystemCatalog::loadInto(std::shared_ptr<QPromise<void>> promise)
{
    const std::uint64_t bind = m_bindGeneration;
    const std::uint64_t edit = m_editGeneration;
    m_queue.async([this, promise, bind, edit, store = m_store] {
        auto systems = store.arrayValueSynchronously(LibraryKeys::uniFiProtectSystems(), SpaceTier::shared);
        QMetaObject::invokeMethod(
            this,
            [this, promise, bind, edit, systems = std::move(systems)]() mutable {
                if (bind != m_bindGeneration) {
                    promise->finish(); // another Space is bound: this result is stale
                } else if (edit != m_editGeneration) {
                    loadInto(promise); // read again after the change's write
                } else {
                    publishSystems(std::move(systems));
                    m_logger.info(QStringLiteral("Loaded %1 UniFi Protect system record(s)").arg(m_systems.size()));
                    promise->finish();
                }
            },
            Qt::QueuedConnection);
    });
}

void UniFiProtectSystemCatalog::publishSystems(QList<UniFiProtectSystemRecord> systems)
{
    std::stable_sort(systems.begin(), systems.end(),
                     [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
    if (systems == m_systems)
        return;
    m_systems = std::move(systems);
    Q_EMIT systemsChanged();
}

void UniFiProtectSystemCatalog::setLastError(std::optional<StoreError> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

QFuture<UniFiProtectSystemCatalog::WriteResult> UniFiProtectSystemCatalog::upsert(const UniFiProtectSystemRecord& record)
{
    const auto stored = std::find_if(m_systems.begin(), m_systems.end(),
                                     [&](const UniFiProtectSystemRecord& system) { return system.matches(record); });
    UniFiProtectSystemRecord updated = record;
    if (stored != m_systems.end()) {
        updated.id = stored->id;
        updated.createdAt = stored->createdAt;
        updated.updatedAt = stored->updatedAt;
        if (updated == *stored)
            return QtFuture::makeReadyFuture(WriteResult());
        updated.updatedAt = m_clock->now();
        *stored = updated;
        m_logger.info(QStringLiteral("Updated UniFi Protect system ") + describeSystem(updated));
    } else {
        updated.updatedAt = m_clock->now();
        m_systems.append(updated);
        m_logger.info(QStringLiteral("Added UniFi Protect system ") + describeSystem(updated));
    }
    ++m_editGeneration;
    Q_EMIT systemsChanged();
    return persist();
}

QFuture<UniFiProtectSystemCatalog::WriteResult> UniFiProtectSystemCatalog::remove(const UniFiProtectSystemRecord& record)
{
    const qsizetype removed =
        m_systems.removeIf([&](const UniFiProtectSystemRecord& system) { return system.id == record.id; });
    m_logger.info(QStringLiteral("Deleted UniFi Protect system ") + describeSystem(record));
    ++m_editGeneration;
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
    ++m_editGeneration;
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
    std::optional<StoreError> refused;
    if (!ManagedSpaceWriteLock::allowsSharedWrite(m_store.spaceID)) {
        // The managed deployment owns this Space: the stored list stands, and the caller learns
        // that the change was not kept.
        reloadFromStore();
        refused = StoreError::managedSpaceReadOnly();
    } else {
        write = m_systems;
    }

    auto promise = std::make_shared<QPromise<WriteResult>>();
    promise->start();
    const std::uint64_t bind = m_bindGeneration;
    m_queue.async([this, promise, bind, refused, write = std::move(write), store = m_store] {
        const WriteResult result =
            refused ? WriteResult(std::unexpected(*refused))
                    : store.setSynchronously(*write, LibraryKeys::uniFiProtectSystems(), SpaceTier::shared);
        QMetaObject::invokeMethod(
            this,
            [this, promise, bind, result, count = write ? write->size() : 0] {
                // An outcome for a Space no longer bound is logged but not published.
                if (result) {
                    m_logger.debug(QStringLiteral("Persisted %1 UniFi Protect system record(s)").arg(count));
                } else {
                    m_logger.error(QStringLiteral("Failed to persist UniFi Protect systems: ")
                                       + AppLog::describe(result.error()),
                                   result.error().errorInfo());
                }
                if (bind == m_bindGeneration)
                    setLastError(result ? std::nullopt : std::optional(result.error()));
                promise->addResult(result);
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return promise->future();
}

} // namespace orlentis
