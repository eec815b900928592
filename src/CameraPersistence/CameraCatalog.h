#pragma once

#include "CameraPersistence/CatalogGenerations.h"
#include "CameraPersistence/SpaceStore.h"
#include "CameraPersistence/StoreError.h"
#include "Models/CameraDeviceIdentity.h"
#include "Models/CameraOrientation.h"
#include "Models/CameraRecord.h"
#include "Models/CameraVideoSize.h"
#include "Models/PTZSpeeds.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

namespace orlentis {

class CameraSnapshotStore;

// The cameras of the bound Space (shared tier) with the video sizes playback observed for them
// (local tier, this device only). Main thread only. Changes are published at once and written
// whole, in call order, on the catalog's own queue; a write's outcome is returned to the caller
// and published as `lastError`. Results of loads and writes that finish after a rebind to
// another Space are dropped, and a load overtaken by a change is read again.
class CameraCatalog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<orlentis::CameraRecord> cameras READ cameras NOTIFY camerasChanged)
    Q_PROPERTY(VideoSizes videoSizes READ videoSizes NOTIFY videoSizesChanged)
    Q_PROPERTY(std::optional<orlentis::StoreError> lastError READ lastError NOTIFY lastErrorChanged)

public:
    using VideoSizes = QMap<QUuid, CameraVideoSize>;
    using WriteResult = std::expected<void, StoreError>;

    // Reads the Space's cameras and sizes before returning.
    CameraCatalog(SpaceStore store, CameraSnapshotStore* snapshotStore,
                  std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system(), QObject* parent = nullptr);
    ~CameraCatalog() override;

    // In library order: by name, then identifier.
    const QList<CameraRecord>& cameras() const { return m_cameras; }
    const VideoSizes& videoSizes() const { return m_videoSizes; }
    const std::optional<StoreError>& lastError() const { return m_generations.lastError(); }
    const SpaceID& spaceID() const { return m_store.spaceID; }
    // Whether the last read of the stored list lost something (an unreadable database, document or
    // element): the list shown is then not the Space's whole library, and nothing may be dropped
    // from other settings because a camera seems missing. Set before `camerasChanged`.
    bool loadFailed() const { return m_loadFailed; }

    // Binds to another Space and rereads it at once; the same Space changes nothing.
    void rebind(const SpaceStore& store);
    // Rereads the bound Space off the main thread; finishes once the result is published.
    QFuture<void> load();

    // Adds the record, or replaces the one with its identifier, with `updatedAt` set to now.
    QFuture<WriteResult> upsert(const CameraRecord& record);
    // Removes the camera with the record's identifier, its snapshot and its video size.
    QFuture<WriteResult> remove(const CameraRecord& record);
    QFuture<WriteResult> updateOrientation(const CameraOrientation& orientation, const QUuid& cameraID);
    QFuture<WriteResult> updatePTZSpeeds(const PTZSpeeds& speeds, const QUuid& cameraID);

    std::optional<CameraVideoSize> videoSize(const QUuid& cameraID) const;
    // Width over height; 16/9 without a usable size.
    double videoAspectRatio(const QUuid& cameraID) const;
    // Records a size playback observed for a camera of the list; nothing changes for sizes of
    // zero or less, unknown cameras, or the size already stored.
    QFuture<WriteResult> updateVideoSizeIfNeeded(const QUuid& cameraID, std::int64_t width, std::int64_t height);
    QFuture<WriteResult> removeVideoSize(const QUuid& cameraID);

    // The ONVIF cameras of the device at `endpoint` (same match key) or with a matching identity,
    // in library order.
    QList<CameraRecord> onvifCameras(const QString& endpoint, const std::optional<CameraDeviceIdentity>& identity) const;
    // Lets stored ONVIF cameras follow their devices to the addresses and identities discovery
    // observed, and writes the list when anything changed. Discovery is unauthenticated, so a
    // camera moves only to a private, link-local or ".local" host. Gives the changed records as
    // stored, once the write has finished (successfully or not: its outcome is `lastError`).
    QFuture<QList<CameraRecord>> refreshOnvifCameras(const QList<CameraDeviceObservation>& observations);
    // The address to store for a camera at `current` whose device discovery saw at `discovered`:
    // a camera set up over HTTPS keeps its scheme, port, path and user when discovery reports
    // plain HTTP, and takes only the host; otherwise the discovered address.
    static QString mergedOnvifEndpoint(const QString& discovered, const QString& current);

Q_SIGNALS:
    void camerasChanged();
    void videoSizesChanged();
    void lastErrorChanged();

private:
    struct Write {
        std::optional<QList<CameraRecord>> records;
        std::optional<VideoSizes> sizes;
    };

    void reloadFromStore();
    void publishCameras(OfflineDefaultsStore::ArrayRead<CameraRecord> read);
    void publishCameras(QList<CameraRecord> cameras);
    void publishVideoSizes(VideoSizes sizes);
    // Sorts the list and writes what is given; a records write of a Space that the managed
    // deployment holds rereads the stored list and fails with ManagedSpaceReadOnly.
    QFuture<WriteResult> persist(bool records, bool sizes);
    void touched() { m_generations.edited(); }

    SpaceStore m_store;
    CameraSnapshotStore* m_snapshotStore;
    std::shared_ptr<nimbra::WallClock> m_clock;
    nimbra::NimbraLogger m_logger{QStringLiteral("CameraCatalog")};
    QList<CameraRecord> m_cameras;
    bool m_loadFailed = false;
    VideoSizes m_videoSizes;
    // What the store holds, as last read or written: the state a failed write returns to.
    QList<CameraRecord> m_storedCameras;
    VideoSizes m_storedSizes;
    // Writes are numbered in call order. A failed write puts the catalog back to what is stored;
    // writes called before that happened carry its change too, so they fail with it instead of
    // saving it later (`m_revertedThrough` on the main thread, the last failure on the queue).
    std::uint64_t m_writeSequence = 0;
    std::uint64_t m_revertedThrough = 0;
    std::uint64_t m_lastFailedWrite = 0;
    std::optional<StoreError> m_lastFailure;
    CatalogGenerations m_generations{[this] { Q_EMIT lastErrorChanged(); }};
    // Last, so it is destroyed first: queued writes still complete with the members alive.
    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.CameraCatalog")};
};

} // namespace orlentis
