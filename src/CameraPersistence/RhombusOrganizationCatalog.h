#pragma once

#include "CameraPersistence/CatalogGenerations.h"
#include "CameraPersistence/SpaceStore.h"
#include "CameraPersistence/StoreError.h"
#include "Models/RhombusOrganizationRecord.h"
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

// The Rhombus organizations (an API key for one region each) of the bound Space, shared tier,
// oldest first after every read. Main thread only. Changes are published at once and written
// whole, in call order, on the catalog's own queue; a write's outcome is returned to the caller
// and published as `lastError`. Results of loads and writes that finish after a rebind to
// another Space are dropped.
class RhombusOrganizationCatalog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<orlentis::RhombusOrganizationRecord> organizations READ organizations NOTIFY organizationsChanged)
    Q_PROPERTY(std::optional<orlentis::StoreError> lastError READ lastError NOTIFY lastErrorChanged)

public:
    using WriteResult = std::expected<void, StoreError>;
    // The organization as stored after the refresh; none when none has the identifier.
    using RefreshResult = std::expected<std::optional<RhombusOrganizationRecord>, StoreError>;

    // Reads the Space's organizations before returning.
    explicit RhombusOrganizationCatalog(SpaceStore store,
                                        std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system(),
                                        QObject* parent = nullptr);
    ~RhombusOrganizationCatalog() override;

    const QList<RhombusOrganizationRecord>& organizations() const { return m_organizations; }
    const std::optional<StoreError>& lastError() const { return m_generations.lastError(); }
    const SpaceID& spaceID() const { return m_store.spaceID; }

    // Binds to another Space and rereads it at once; the same Space changes nothing.
    void rebind(const SpaceStore& store);
    // Rereads the bound Space off the main thread; finishes once the result is published.
    QFuture<void> load();

    // Replaces the stored organization the record matches (same entry, same service organization
    // in the region, or the same API key in the region), keeping its identifier and creation
    // date, or appends the record. Nothing is written when the replacement changes nothing.
    QFuture<WriteResult> upsert(const RhombusOrganizationRecord& record);
    // Removes the organizations with the record's identifier; written even when none was stored.
    QFuture<WriteResult> remove(const RhombusOrganizationRecord& record);
    // Takes over the organization UUID the service reported, and its name in place of the
    // placeholder "Rhombus".
    QFuture<RefreshResult> refreshIdentity(const QUuid& id, const std::optional<QString>& name,
                                           const std::optional<QString>& orgUUID);

Q_SIGNALS:
    void organizationsChanged();
    void lastErrorChanged();

private:
    void reloadFromStore();
    void publishOrganizations(QList<RhombusOrganizationRecord> organizations);
    // Writes the list; a Space the managed deployment holds rereads the stored list and fails
    // with ManagedSpaceReadOnly.
    QFuture<WriteResult> persist();

    SpaceStore m_store;
    std::shared_ptr<nimbra::WallClock> m_clock;
    nimbra::NimbraLogger m_logger{QStringLiteral("RhombusOrganizations")};
    QList<RhombusOrganizationRecord> m_organizations;
    CatalogGenerations m_generations{[this] { Q_EMIT lastErrorChanged(); }};
    // Last, so it is destroyed first: queued writes still complete with the members alive.
    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.RhombusOrganizationCatalog")};
};

} // namespace orlentis
