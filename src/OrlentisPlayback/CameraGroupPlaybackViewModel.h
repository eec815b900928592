#pragma once

#include "CameraPersistence/CameraGroupCatalog.h"
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Models/CameraSnapshot.h"
#include "Models/PTZSpeeds.h"
#include "Models/SpaceID.h"
#include "MosaicLayout/CameraMosaicLayoutResult.h"
#include "CameraVideo/GroupSnapshotComposer.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

class CameraCatalog;
class CameraPlaybackSessionModel;
class CameraPTZController;
class UniFiProtectSystemCatalog;

// The model behind one group window: a session model per group entry whose camera exists, started
// and stopped together; the group as the window shows it, whose edits go to the group catalog's
// current record; the mosaic layout; the group image for the library card (at most one per 30 s);
// which tiles are visible; and the group-wide capture actions. Main thread only; the image is
// composed on a worker.
class CameraGroupPlaybackViewModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kFirstSnapshotDelay{3};
    static constexpr std::chrono::seconds kCompleteSnapshotWait{10};
    static constexpr std::chrono::seconds kSnapshotInterval{30};

    struct Environment {
        std::function<std::unique_ptr<CameraPlaybackSessionModel>(const QUuid& id, const CameraRecord& camera,
                                                                  const CameraOrientation& orientation)>
            makeSession;
        std::shared_ptr<nimbra::MonotonicClock> clock;
        std::shared_ptr<nimbra::WallClock> wallClock;
        // The picture a streaming tile offers the group image.
        std::function<std::optional<CameraSnapshot>(CameraPlaybackSessionModel&)> latestSnapshot;
        // Runs off the main thread; resumes on it.
        std::function<QCoro::Task<std::optional<CameraSnapshot>>(std::vector<GroupSnapshotTile>, QSizeF, nimbra::Date)>
            compose;
        std::function<void(const CameraSnapshot&, const QUuid& groupID)> saveSnapshot;

        static Environment standard(CameraCatalog* cameraCatalog, UniFiProtectSystemCatalog* uniFiSystemCatalog);
    };

    CameraGroupPlaybackViewModel(CameraGroupRecord group, const QList<CameraRecord>& cameras,
                                 CameraGroupCatalog* groupCatalog, CameraCatalog* cameraCatalog,
                                 UniFiProtectSystemCatalog* uniFiSystemCatalog, QObject* parent = nullptr);
    CameraGroupPlaybackViewModel(CameraGroupRecord group, const QList<CameraRecord>& cameras,
                                 CameraGroupCatalog* groupCatalog, CameraCatalog* cameraCatalog, Environment environment,
                                 QObject* parent = nullptr);
    ~CameraGroupPlaybackViewModel() override;

    const CameraGroupRecord& group() const { return m_group; }
    // The playing tiles in entry order; each one's id is its entry's id.
    const std::vector<CameraPlaybackSessionModel*>& items() const { return m_itemList; }
    bool capturingSnapshots() const { return m_capturingSnapshots; }
    const std::optional<QString>& captureMessage() const { return m_captureMessage; }
    // The folder the message's snapshots went to, which the window offers to open.
    const std::optional<QString>& captureFolder() const { return m_captureFolder; }
    bool didStart() const { return m_didStart; }
    bool didStop() const { return m_didStop; }

    void start();
    void stop(bool immediate, const QString& reason);

    CameraMosaicLayoutResult layout(QSizeF viewport, double displayScale) const;
    QCoro::Task<> refreshGroupSnapshot(QSizeF viewportSize, double displayScale);
    void applyVisibility(const QSet<QUuid>& visible, bool force);

    std::optional<CameraGroupEntry> entry(const QUuid& entryID) const;
    CameraPlaybackSessionModel* session(const QUuid& entryID) const;

    // Applies the edit to the catalog's current record of the group (an edit made elsewhere meanwhile
    // is kept) and shows the result; a group that is no longer in the catalog is not written again.
    QFuture<CameraGroupCatalog::WriteResult> updateGroup(const std::function<void(CameraGroupRecord&)>& mutation);
    // A change of the group's layout from its window (its scale, a reset, a tile moved): one that
    // could not be saved goes back to what is stored, and the window's message says why.
    void updateLayout(const std::function<void(CameraGroupRecord&)>& mutation);
    // Turns or flips the tile at once and stores it; a change that could not be saved goes back to
    // the stored orientation, and the tile's panel says why.
    void updateOrientation(const CameraOrientation& orientation, const QUuid& entryID);
    void updateTileScale(int scale, const QUuid& entryID);
    void toggleAudio(const QUuid& entryID);
    void reorderItems();
    void updatePTZSpeeds(const PTZSpeeds& speeds, const QUuid& entryID);
    void applyManagedPolicy();

    CameraPTZController* activePTZController() const;
    bool canStopRecordings() const;
    bool hasCapturableCamera() const;
    QCoro::Task<> saveAllSnapshots();
    void recordAllCameras();
    void stopAllRecordings();

    // The camera catalog's new list: connection edits restart the cameras' tiles; a deleted
    // camera's tiles stop and leave, taking its record (and credentials) with them.
    void camerasChanged(const QList<CameraRecord>& cameras);

    // The Space the group is stored in, when the model stores its edits.
    std::optional<SpaceID> spaceID() const;

Q_SIGNALS:
    // Any published value, a tile or a tile's capture state changed.
    void changed();
    void itemsChanged();
    void groupChanged();

private:
    // After a tile's setting was written: a failure shows what is stored and says why on the tile
    // (the tile, for the caller to follow the stored value too); a success clears the reason.
    CameraPlaybackSessionModel* tileSettingSaved(const CameraGroupCatalog::WriteResult& result, const QUuid& entryID,
                                                 const QString& subject, const QString& failed);
    std::vector<CameraPlaybackSessionModel*> distinctCameraItems() const;
    void rebuildItemList();
    void addItem(std::unique_ptr<CameraPlaybackSessionModel> item);
    static QString layoutWord(CameraGroupLayoutMode mode);

    CameraGroupRecord m_group;
    std::vector<std::unique_ptr<CameraPlaybackSessionModel>> m_items;
    std::vector<CameraPlaybackSessionModel*> m_itemList;
    bool m_capturingSnapshots = false;
    std::optional<QString> m_captureMessage;
    bool m_messageIsLayoutError = false; // the message says why a layout change was not saved
    std::optional<QString> m_captureFolder;
    QPointer<CameraGroupCatalog> m_groupCatalog;
    QPointer<CameraCatalog> m_cameraCatalog;
    Environment m_environment;
    QUuid m_lifecycleGroupID;
    nimbra::NimbraLogger m_logger{QStringLiteral("GroupPlayback")};
    std::optional<nimbra::MonotonicClock::TimePoint> m_lastSnapshotAt;
    nimbra::MonotonicClock::TimePoint m_playbackStartedAt;
    bool m_snapshotInFlight = false;
    bool m_didStart = false;
    bool m_didStop = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
