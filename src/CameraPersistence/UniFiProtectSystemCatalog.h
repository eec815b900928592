#pragma once

#include "CameraPersistence/CatalogGenerations.h"
#include "CameraPersistence/SpaceStore.h"
#include "CameraPersistence/StoreError.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

namespace orlentis {

// The UniFi Protect consoles of the bound Space, shared tier, oldest first after every read.
// Main thread only. Changes are published at once and written whole, in call order, on the
// catalog's own queue; a write's outcome is returned to the caller and published as `lastError`.
// Results of loads and writes that finish after a rebind to another Space are dropped.
class UniFiProtectSystemCatalog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<orlentis::UniFiProtectSystemRecord> systems READ systems NOTIFY systemsChanged)
    Q_PROPERTY(std::optional<orlentis::StoreError> lastError READ lastError NOTIFY lastErrorChanged)

public:
    using WriteResult = std::expected<void, StoreError>;
    // The system as stored after the refresh; none when no stored system matched.
    using RefreshResult = std::expected<std::optional<UniFiProtectSystemRecord>, StoreError>;

    // Reads the Space's systems before returning.
    explicit UniFiProtectSystemCatalog(SpaceStore store,
                                       std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system(),
                                       QObject* parent = nullptr);
    ~UniFiProtectSystemCatalog() override;

    const QList<UniFiProtectSystemRecord>& systems() const { return m_systems; }
    const std::optional<StoreError>& lastError() const { return m_generations.lastError(); }
    const SpaceID& spaceID() const { return m_store.spaceID; }

    // Binds to another Space and rereads it at once; the same Space changes nothing.
    void rebind(const SpaceStore& store);
    // Rereads the bound Space off the main thread; finishes once the result is published.
    QFuture<void> load();

    // Replaces the stored system the record matches (same entry, console identity, or host and
    // port), keeping its identifier and creation date, or appends the record. Nothing is written
    // when the replacement changes nothing.
    QFuture<WriteResult> upsert(const UniFiProtectSystemRecord& record);
    // Removes the systems with the record's identifier; written even when none was stored.
    QFuture<WriteResult> remove(const UniFiProtectSystemRecord& record);
    // Takes over what discovery learnt about a stored console: its host (only a private,
    // link-local or ".local" one, since anyone can answer discovery), a name in place of the
    // placeholder, and the identity merged in.
    QFuture<RefreshResult> refreshSystemAddress(const QUuid& id, const QString& host,
                                                const std::optional<UniFiProtectSystemIdentity>& identity,
                                                const std::optional<QString>& name);

Q_SIGNALS:
    void systemsChanged();
    void lastErrorChanged();

private:
    void reloadFromStore();
    void publishSystems(QList<UniFiProtectSystemRecord> systems);
    // Writes the list; a Space the managed deployment holds rereads the stored list and fails
    // with ManagedSpaceReadOnly.
    QFuture<WriteResult> persist();

    SpaceStore m_store;
    std::shared_ptr<nimbra::WallClock> m_clock;
    nimbra::NimbraLogger m_logger{QStringLiteral("UniFiProtectSystems")};
    QList<UniFiProtectSystemRecord> m_systems;
    CatalogGenerations m_generations{[this] { Q_EMIT lastErrorChanged(); }};
    // Last, so it is destroyed first: queued writes still complete with the members alive.
    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.UniFiProtectSystemCatalog")};
};

} // namespace orlentis
