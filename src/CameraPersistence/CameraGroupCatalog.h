#pragma once

#include "CameraPersistence/CatalogGenerations.h"
#include "CameraPersistence/SpaceStore.h"
#include "CameraPersistence/StoreError.h"
#include "Models/CameraGroupRecord.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class CameraSnapshotStore;

// The camera groups (mosaics) of the bound Space, shared tier. Main thread only. Changes are
// published at once and written whole, in call order, on the catalog's own queue; a write's
// outcome is returned to the caller and published as `lastError`. Results of loads and writes
// that finish after a rebind to another Space are dropped, and a load overtaken by a change is
// read again. Tiles are stored as the caller built them.
class CameraGroupCatalog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<orlentis::CameraGroupRecord> groups READ groups NOTIFY groupsChanged)
    Q_PROPERTY(std::optional<orlentis::StoreError> lastError READ lastError NOTIFY lastErrorChanged)

public:
    using WriteResult = std::expected<void, StoreError>;

    // Reads the Space's groups before returning.
    CameraGroupCatalog(SpaceStore store, CameraSnapshotStore* snapshotStore,
                       std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system(),
                       QObject* parent = nullptr);
    ~CameraGroupCatalog() override;

    // In library order after every load and write; an added group stands last until its write.
    const QList<CameraGroupRecord>& groups() const { return m_groups; }
    const std::optional<StoreError>& lastError() const { return m_generations.lastError(); }
    const SpaceID& spaceID() const { return m_store.spaceID; }
    std::optional<CameraGroupRecord> group(const QUuid& id) const;

    // Binds to another Space and rereads it at once; the same Space changes nothing.
    void rebind(const SpaceStore& store);
    // Rereads the bound Space off the main thread; finishes once the result is published.
    QFuture<void> load();

    // Adds the group, or replaces the one with its identifier, with `updatedAt` set to now.
    QFuture<WriteResult> upsert(const CameraGroupRecord& record);
    // Removes the group with the record's identifier and its snapshot; written even when absent.
    QFuture<WriteResult> remove(const CameraGroupRecord& record);
    // Changes one stored group in place and stamps it; a missing group is only logged.
    QFuture<WriteResult> update(const QUuid& id, const std::function<void(CameraGroupRecord&)>& mutate);
    // Takes every tile of the camera out of every group; writes only when a group changed.
    QFuture<WriteResult> removeCamera(const QUuid& cameraID);

Q_SIGNALS:
    void groupsChanged();
    void lastErrorChanged();

private:
    void reloadFromStore();
    void publishGroups(QList<CameraGroupRecord> groups);
    // Sorts and writes the list; a Space the managed deployment holds rereads the stored list
    // and fails with ManagedSpaceReadOnly.
    QFuture<WriteResult> persist();

    SpaceStore m_store;
    CameraSnapshotStore* m_snapshotStore;
    std::shared_ptr<nimbra::WallClock> m_clock;
    nimbra::NimbraLogger m_logger{QStringLiteral("CameraGroupCatalog")};
    QList<CameraGroupRecord> m_groups;
    CatalogGenerations m_generations{[this] { Q_EMIT lastErrorChanged(); }};
    // Last, so it is destroyed first: queued writes still complete with the members alive.
    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.CameraGroupCatalog")};
};

} // namespace orlentis
