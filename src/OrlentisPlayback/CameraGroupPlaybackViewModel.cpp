#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraSupport/TypedName.h"
#include "Models/ManagedFeatureGate.h"
#include "MosaicLayout/CameraMosaicLayoutEngine.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace orlentis {

CameraGroupPlaybackViewModel::Environment
CameraGroupPlaybackViewModel::Environment::standard(CameraCatalog* cameraCatalog, UniFiProtectSystemCatalog* uniFiSystemCatalog)
{
    Environment environment;
    QPointer<CameraCatalog> catalog(cameraCatalog);
    environment.makeSession = [catalog, uniFiSystemCatalog](const QUuid& id, const CameraRecord& camera,
                                                           const CameraOrientation& orientation) {
        return std::make_unique<CameraPlaybackSessionModel>(id, camera, orientation, catalog.data(), uniFiSystemCatalog);
    };
    environment.clock = nimbra::MonotonicClock::system();
    environment.wallClock = nimbra::WallClock::system();
    environment.latestSnapshot = [](CameraPlaybackSessionModel& session) { return session.playback().latestSnapshot(); };
    environment.compose = [](std::vector<GroupSnapshotTile> tiles, QSizeF viewport,
                             nimbra::Date at) -> QCoro::Task<std::optional<CameraSnapshot>> {
        // Named: GCC 12 destroys a capturing lambda inside a co_await expression twice (the
        // captured tiles were freed twice).
        auto composing = QtConcurrent::run([tiles = std::move(tiles), viewport, at] {
            return GroupSnapshotComposer::compose(tiles, viewport, at);
        });
        co_return co_await composing;
    };
    environment.saveSnapshot = [](const CameraSnapshot& snapshot, const QUuid& groupID) {
        CameraSnapshotStore::groups().save(snapshot, groupID);
    };
    return environment;
}

CameraGroupPlaybackViewModel::CameraGroupPlaybackViewModel(CameraGroupRecord group, const QList<CameraRecord>& cameras,
                                                           CameraGroupCatalog* groupCatalog, CameraCatalog* cameraCatalog,
                                                           UniFiProtectSystemCatalog* uniFiSystemCatalog, QObject* parent)
    : CameraGroupPlaybackViewModel(std::move(group), cameras, groupCatalog, cameraCatalog,
                                   Environment::standard(cameraCatalog, uniFiSystemCatalog), parent)
{
}

CameraGroupPlaybackViewModel::CameraGroupPlaybackViewModel(CameraGroupRecord group, const QList<CameraRecord>& cameras,
                                                           CameraGroupCatalog* groupCatalog, CameraCatalog* cameraCatalog,
                                                           Environment environment, QObject* parent)
    : QObject(parent)
    , m_group(std::move(group))
    , m_groupCatalog(groupCatalog)
    , m_cameraCatalog(cameraCatalog)
    , m_environment(std::move(environment))
    , m_lifecycleGroupID(m_group.id)
{
    m_playbackStartedAt = m_environment.clock->now();
    // The first record of an identifier wins, as the catalog never lists one twice.
    QHash<QUuid, CameraRecord> lookup;
    for (const CameraRecord& camera : cameras) {
        if (!lookup.contains(camera.id))
            lookup.insert(camera.id, camera);
    }
    for (const CameraGroupEntry& entry : m_group.entries) {
        const auto found = lookup.constFind(entry.cameraID);
        if (found == lookup.constEnd())
            continue;
        addItem(m_environment.makeSession(entry.id, *found, entry.orientation));
    }
    rebuildItemList();
    if (m_cameraCatalog) {
        connect(m_cameraCatalog, &CameraCatalog::camerasChanged, this, [this] {
            if (m_cameraCatalog)
                camerasChanged(m_cameraCatalog->cameras());
        });
    }
}

std::optional<SpaceID> CameraGroupPlaybackViewModel::spaceID() const
{
    return m_groupCatalog ? std::optional<SpaceID>(m_groupCatalog->spaceID()) : std::nullopt;
}

CameraGroupPlaybackViewModel::~CameraGroupPlaybackViewModel()
{
    *m_alive = false;
    m_logger.info(QStringLiteral("Group playback view model deinit group=") + nimbra::uuidText(m_lifecycleGroupID));
}

void CameraGroupPlaybackViewModel::addItem(std::unique_ptr<CameraPlaybackSessionModel> item)
{
    auto* session = item.get();
    connect(session, &CameraPlaybackSessionModel::changed, this, &CameraGroupPlaybackViewModel::changed);
    connect(&session->capture(), &CameraCaptureController::changed, this, &CameraGroupPlaybackViewModel::changed);
    // Sizes go to the catalog rounded half away from zero; the session reports only sane ones.
    QPointer<CameraCatalog> catalog(m_cameraCatalog);
    std::weak_ptr<bool> alive = m_alive;
    session->setVideoDimensionsChanged([catalog, alive](QUuid cameraID, QSizeF size) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [catalog, alive, cameraID, size] {
                const auto living = alive.lock();
                if (living && *living && catalog)
                    catalog->updateVideoSizeIfNeeded(cameraID, std::llround(size.width()), std::llround(size.height()));
            },
            Qt::QueuedConnection);
    });
    m_items.push_back(std::move(item));
}

void CameraGroupPlaybackViewModel::rebuildItemList()
{
    m_itemList.clear();
    for (const auto& item : m_items)
        m_itemList.push_back(item.get());
}

QString CameraGroupPlaybackViewModel::layoutWord(CameraGroupLayoutMode mode)
{
    return mode == CameraGroupLayoutMode::custom ? QStringLiteral("custom") : QStringLiteral("automatic");
}

void CameraGroupPlaybackViewModel::start()
{
    if (m_didStart)
        return;
    m_didStart = true;
    m_playbackStartedAt = m_environment.clock->now();
    m_didStop = false;
    m_logger.info(QStringLiteral("Group playback start group=%1 cameras=%2 layout=%3 scale=%4")
                      .arg(nimbra::uuidText(m_group.id))
                      .arg(m_items.size())
                      .arg(layoutWord(m_group.layoutMode))
                      .arg(m_group.groupScale));
    for (const auto& item : m_items) {
        const auto found = entry(item->id());
        item->playback().setAudioPlaybackEnabled(found ? found->audioPlaybackEnabled : false);
        item->start();
        if (item->ptz().isEnabled())
            item->ptz().prepare();
    }
}

void CameraGroupPlaybackViewModel::stop(bool immediate, const QString& reason)
{
    if (m_didStop)
        return;
    m_didStop = true;
    m_logger.info(QStringLiteral("Group playback stop group=%1 immediate=%2 reason=%3")
                      .arg(nimbra::uuidText(m_group.id), immediate ? QStringLiteral("true") : QStringLiteral("false"), reason));
    for (const auto& item : m_items)
        item->stop(immediate, reason);
}

CameraMosaicLayoutResult CameraGroupPlaybackViewModel::layout(QSizeF viewport, double displayScale) const
{
    QList<CameraMosaicLayoutItem> layoutItems;
    layoutItems.reserve(qsizetype(m_items.size()));
    for (const auto& item : m_items) {
        const auto found = entry(item->id());
        layoutItems.append({item->id(), item->displayAspectRatio(), found ? found->tileScale : 1});
    }
    CameraMosaicLayoutResult result =
        CameraMosaicLayoutEngine::layout(layoutItems, viewport, m_group.layoutMode, m_group.groupScale, displayScale);
    // Tiles that leave the window's height partly empty sit in its middle, not at its top above a
    // black band; the shift stays on the device pixel grid, so shared edges still meet.
    const double scale = std::isfinite(displayScale) && displayScale > 0 ? displayScale : 1.0;
    const double spare = viewport.height() - result.contentSize.height();
    if (!result.frames.isEmpty() && spare > 0) {
        const double shift = std::floor(spare / 2 * scale) / scale;
        for (CameraMosaicTileFrame& frame : result.frames)
            frame.frame.translate(0, shift);
    }
    return result;
}

QCoro::Task<> CameraGroupPlaybackViewModel::refreshGroupSnapshot(QSizeF viewportSize, double displayScale)
{
    // Gaps are measured on the monotonic clock: a wall-clock step must not hold the image back.
    const auto now = m_environment.clock->now();
    const nimbra::Date date = m_environment.wallClock->now();
    if (!m_didStart || m_didStop || m_snapshotInFlight)
        co_return;
    if (now - m_playbackStartedAt < kFirstSnapshotDelay)
        co_return;
    if (m_lastSnapshotAt && now - *m_lastSnapshotAt < kSnapshotInterval)
        co_return;

    const auto result = layout(viewportSize, displayScale);
    const QRectF viewport(QPointF(0, 0), viewportSize);
    std::vector<GroupSnapshotTile> tiles;
    bool missing = false;
    for (const auto& frame : result.frames) {
        auto* item = session(frame.id);
        GroupSnapshotTile tile;
        tile.frame = frame.frame;
        if (item && item->playback().status().kind == LiveStreamStatus::Kind::streaming)
            tile.snapshot = m_environment.latestSnapshot(*item);
        tile.orientation = item ? item->orientation() : CameraOrientation();
        if (!mosaic_geometry::intersects(tile.frame, viewport))
            continue;
        missing = missing || !tile.snapshot;
        tiles.push_back(std::move(tile));
    }
    if (missing && now - m_playbackStartedAt < kCompleteSnapshotWait)
        co_return;

    // One composition at a time: a live resize would otherwise queue images that are thrown away.
    m_snapshotInFlight = true;
    const auto alive = m_alive;
    const QUuid groupID = m_group.id;
    auto saveSnapshot = m_environment.saveSnapshot;
    const auto image = co_await m_environment.compose(std::move(tiles), viewportSize, date);
    if (!*alive)
        co_return;
    m_snapshotInFlight = false;
    if (m_didStop || !image)
        co_return;
    m_lastSnapshotAt = now;
    saveSnapshot(*image, groupID);
}

void CameraGroupPlaybackViewModel::applyVisibility(const QSet<QUuid>& visible, bool force)
{
    for (const auto& item : m_items) {
        const bool isVisible = visible.contains(item->id());
        if (force || isVisible != item->isVisible()) {
            item->setVisible(isVisible);
            item->playback().setPresentationActive(isVisible);
        }
    }
}

std::optional<CameraGroupEntry> CameraGroupPlaybackViewModel::entry(const QUuid& entryID) const
{
    for (const CameraGroupEntry& candidate : m_group.entries) {
        if (candidate.id == entryID)
            return candidate;
    }
    return std::nullopt;
}

CameraPlaybackSessionModel* CameraGroupPlaybackViewModel::session(const QUuid& entryID) const
{
    for (const auto& item : m_items) {
        if (item->id() == entryID)
            return item.get();
    }
    return nullptr;
}

QFuture<CameraGroupCatalog::WriteResult>
CameraGroupPlaybackViewModel::updateGroup(const std::function<void(CameraGroupRecord&)>& mutation)
{
    const bool stored = m_groupCatalog && m_groupCatalog->group(m_group.id).has_value();
    auto saved = QtFuture::makeReadyFuture(CameraGroupCatalog::WriteResult());
    if (stored) {
        // The catalog applies the edit to its current record and writes it: edits made elsewhere
        // while this window is open survive, and the window shows the merged record.
        saved = m_groupCatalog->update(m_group.id, mutation);
        if (const auto current = m_groupCatalog->group(m_group.id))
            m_group = *current;
    } else {
        // Deleted elsewhere: the window shows the edit until it closes, but nothing re-creates the group.
        mutation(m_group);
        m_group.updatedAt = m_environment.wallClock->now();
    }
    m_logger.info(QStringLiteral("Persisting group playback change group=%1 layout=%2 scale=%3%4")
                      .arg(nimbra::uuidText(m_group.id), layoutWord(m_group.layoutMode))
                      .arg(m_group.groupScale)
                      .arg(stored ? QString() : QStringLiteral(" skipped=group removed")));
    Q_EMIT groupChanged();
    Q_EMIT changed();
    return saved;
}

void CameraGroupPlaybackViewModel::updateLayout(const std::function<void(CameraGroupRecord&)>& mutation)
{
    updateGroup(mutation).then(this, [this](const CameraGroupCatalog::WriteResult& result) {
        if (result) {
            if (m_messageIsLayoutError) {
                m_messageIsLayoutError = false;
                m_captureMessage.reset();
                Q_EMIT changed();
            }
            return;
        }
        // The catalog went back to what is stored: so do the window and its tiles' order.
        if (const auto current = m_groupCatalog ? m_groupCatalog->group(m_group.id) : std::nullopt)
            m_group = *current;
        m_captureFolder.reset();
        m_captureMessage = result.error().sentence(QStringLiteral("The layout"));
        m_messageIsLayoutError = true;
        Q_EMIT groupChanged();
        reorderItems();
    });
}

void CameraGroupPlaybackViewModel::updateOrientation(const CameraOrientation& orientation, const QUuid& entryID)
{
    auto* item = session(entryID);
    if (!item)
        return;
    item->setOrientation(orientation);
    updateGroup([orientation, entryID](CameraGroupRecord& record) { record.setOrientation(orientation, entryID); })
        .then(this, [this, entryID](const CameraGroupCatalog::WriteResult& result) {
            auto* tile = session(entryID);
            if (!tile)
                return;
            // The catalog went back to what is stored: so does the window.
            if (const auto current = !result && m_groupCatalog ? m_groupCatalog->group(m_group.id) : std::nullopt)
                m_group = *current;
            const auto stored = entry(entryID);
            tile->orientationSaved(result, stored ? stored->orientation : tile->orientation());
            if (!result) {
                Q_EMIT groupChanged();
                Q_EMIT changed();
            }
        });
}

void CameraGroupPlaybackViewModel::updateTileScale(int scale, const QUuid& entryID)
{
    updateGroup([scale, entryID](CameraGroupRecord& group) {
        if (group.layoutMode == CameraGroupLayoutMode::automatic)
            group.layoutMode = CameraGroupLayoutMode::custom;
        group.setTileScale(scale, entryID);
    }).then(this, [this, entryID](const CameraGroupCatalog::WriteResult& result) {
        tileSettingSaved(result, entryID, QStringLiteral("The scale"), QStringLiteral("could not be saved"));
    });
}

void CameraGroupPlaybackViewModel::toggleAudio(const QUuid& entryID)
{
    auto* item = session(entryID);
    if (!item)
        return;
    const auto found = entry(entryID);
    const bool enabled = found ? !found->audioPlaybackEnabled : true;
    item->playback().setAudioPlaybackEnabled(enabled);
    updateGroup([enabled, entryID](CameraGroupRecord& group) { group.setAudioPlaybackEnabled(enabled, entryID); })
        .then(this, [this, entryID, enabled](const CameraGroupCatalog::WriteResult& result) {
            // The sound follows what is stored, as the switch then shows.
            if (auto* tile = tileSettingSaved(result, entryID, QStringLiteral("Sound"),
                                              enabled ? QStringLiteral("could not be turned on")
                                                      : QStringLiteral("could not be turned off"))) {
                const auto stored = entry(entryID);
                tile->playback().setAudioPlaybackEnabled(stored && stored->audioPlaybackEnabled);
                Q_EMIT changed();
            }
        });
}

CameraPlaybackSessionModel* CameraGroupPlaybackViewModel::tileSettingSaved(const CameraGroupCatalog::WriteResult& result, const QUuid& entryID,
                                                    const QString& subject, const QString& failed)
{
    auto* tile = session(entryID);
    if (!tile)
        return nullptr;
    if (result) {
        tile->playback().setSettingError(std::nullopt);
        return nullptr;
    }
    // The catalog went back to what is stored: so does the window.
    if (const auto current = m_groupCatalog ? m_groupCatalog->group(m_group.id) : std::nullopt)
        m_group = *current;
    tile->playback().setSettingError(result.error().sentence(subject, failed));
    Q_EMIT groupChanged();
    Q_EMIT changed();
    return tile;
}

void CameraGroupPlaybackViewModel::reorderItems()
{
    QHash<QUuid, qsizetype> position;
    for (qsizetype index = 0; index < m_group.entries.size(); ++index)
        position.insert(m_group.entries[index].id, index);
    const auto rank = [&](const std::unique_ptr<CameraPlaybackSessionModel>& item) {
        return position.value(item->id(), std::numeric_limits<qsizetype>::max());
    };
    std::ranges::stable_sort(m_items, [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    rebuildItemList();
    Q_EMIT itemsChanged();
    Q_EMIT changed();
}

void CameraGroupPlaybackViewModel::updatePTZSpeeds(const PTZSpeeds& speeds, const QUuid& entryID)
{
    auto* item = session(entryID);
    if (!item)
        return;
    const QUuid cameraID = item->camera().id;
    for (const auto& other : m_items) {
        if (other->camera().id == cameraID)
            other->ptz().setSpeeds(speeds);
    }
    QPointer<CameraCatalog> catalog(m_cameraCatalog);
    QPointer<CameraGroupPlaybackViewModel> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [catalog, self, speeds, cameraID] {
            if (!catalog)
                return;
            auto saved = catalog->updatePTZSpeeds(speeds, cameraID);
            if (!self)
                return;
            // Speeds that could not be saved go back to the stored ones on every tile of the camera.
            saved.then(self.data(), [catalog, self, cameraID](const CameraCatalog::WriteResult& result) {
                if (!self || !catalog)
                    return;
                const auto& cameras = catalog->cameras();
                const auto stored = std::ranges::find_if(
                    cameras, [&](const CameraRecord& record) { return record.id == cameraID; });
                if (stored == cameras.end())
                    return;
                for (const auto& item : self->m_items) {
                    if (item->camera().id == cameraID)
                        item->ptzSpeedsSaved(result, stored->ptzSpeeds);
                }
            });
        },
        Qt::QueuedConnection);
}

void CameraGroupPlaybackViewModel::applyManagedPolicy()
{
    for (const auto& item : m_items)
        item->applyManagedPolicy();
}

CameraPTZController* CameraGroupPlaybackViewModel::activePTZController() const
{
    CameraPTZController* best = nullptr;
    std::optional<QDateTime> bestAt;
    for (const auto& item : m_items) {
        auto& ptz = item->ptz();
        if (!ptz.isEnabled())
            continue;
        const auto& at = ptz.enabledAt();
        // An absent time is the most distant past; of equal times the earlier item wins.
        if (!best || (at && (!bestAt || *at > *bestAt))) {
            best = &ptz;
            bestAt = at;
        }
    }
    return best;
}

std::vector<CameraPlaybackSessionModel*> CameraGroupPlaybackViewModel::distinctCameraItems() const
{
    std::vector<CameraPlaybackSessionModel*> result;
    QSet<QUuid> seen;
    for (const auto& item : m_items) {
        if (seen.contains(item->camera().id))
            continue;
        seen.insert(item->camera().id);
        result.push_back(item.get());
    }
    return result;
}

bool CameraGroupPlaybackViewModel::canStopRecordings() const
{
    return std::ranges::any_of(m_items, [](const auto& item) { return item->capture().canStop(); });
}

bool CameraGroupPlaybackViewModel::hasCapturableCamera() const
{
    return std::ranges::any_of(distinctCameraItems(), [](CameraPlaybackSessionModel* item) {
        return item->status().kind == LiveStreamStatus::Kind::streaming && !item->capture().isBusy();
    });
}

QCoro::Task<> CameraGroupPlaybackViewModel::saveAllSnapshots()
{
    if (m_capturingSnapshots)
        co_return;
    m_capturingSnapshots = true;
    Q_EMIT changed();
    const auto alive = m_alive;
    QList<QPointer<CameraPlaybackSessionModel>> targets;
    QStringList names;
    for (auto* item : distinctCameraItems()) {
        targets.append(item);
        names.append(TypedName::display(item->camera().name));
    }
    int saved = 0;
    QStringList failed;
    for (qsizetype index = 0; index < targets.size(); ++index) {
        auto item = targets[index];
        if (!*alive)
            co_return;
        if (!item || m_didStop || item->status().kind != LiveStreamStatus::Kind::streaming) {
            failed.append(names[index]);
            continue;
        }
        const bool ok = co_await item->capture().takeSnapshot();
        if (!*alive)
            co_return;
        if (ok)
            ++saved;
        else
            failed.append(names[index]);
    }
    QString message = saved == 0 ? QStringLiteral("No snapshots were saved.")
                      : saved == 1
                          ? QStringLiteral("Saved 1 snapshot to %1.").arg(PhotoCaptureLibrary::picturesFolderName())
                          : QStringLiteral("Saved %1 snapshots to %2.").arg(saved).arg(PhotoCaptureLibrary::picturesFolderName());
    if (!failed.isEmpty())
        message += QStringLiteral(" Could not save: ") + failed.join(QStringLiteral(", "))
                 + QStringLiteral(". Open each camera's controls for details.");
    m_captureMessage = message;
    m_messageIsLayoutError = false;
    m_captureFolder = saved > 0 ? std::optional(PhotoCaptureLibrary::picturesFolder()) : std::nullopt;
    m_capturingSnapshots = false;
    Q_EMIT changed();
}

void CameraGroupPlaybackViewModel::recordAllCameras()
{
    QStringList notStreaming;
    for (auto* item : distinctCameraItems()) {
        if (item->status().kind == LiveStreamStatus::Kind::streaming)
            item->capture().startRecording();
        else
            notStreaming.append(TypedName::display(item->camera().name));
    }
    m_captureFolder.reset();
    m_messageIsLayoutError = false;
    m_captureMessage = notStreaming.isEmpty()
                           ? std::nullopt
                           : std::optional<QString>(QStringLiteral("Not streaming: ") + notStreaming.join(QStringLiteral(", "))
                                                    + QStringLiteral("."));
    Q_EMIT changed();
}

void CameraGroupPlaybackViewModel::stopAllRecordings()
{
    for (const auto& item : m_items)
        item->capture().stopRecording(std::nullopt);
}

void CameraGroupPlaybackViewModel::camerasChanged(const QList<CameraRecord>& cameras)
{
    QHash<QUuid, CameraRecord> lookup;
    for (const CameraRecord& camera : cameras) {
        if (!lookup.contains(camera.id))
            lookup.insert(camera.id, camera);
    }
    bool removed = false;
    for (auto it = m_items.begin(); it != m_items.end();) {
        auto& item = *it;
        const auto found = lookup.constFind(item->camera().id);
        if (found != lookup.constEnd()) {
            item->update(*found);
            ++it;
            continue;
        }
        // The camera left the library: its tile stops now, and the session model, which holds
        // the camera's address and credentials, goes once the stop has been handed on.
        m_logger.info(QStringLiteral("Group playback camera removed group=%1 entry=%2")
                          .arg(nimbra::uuidText(m_group.id), nimbra::uuidText(item->id())));
        item->stop(false, QStringLiteral("camera deleted"));
        item->disconnect(this);
        QPointer<CameraPlaybackSessionModel> leaving(item.release());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [leaving] { delete leaving.data(); }, Qt::QueuedConnection);
        it = m_items.erase(it);
        removed = true;
    }
    if (!removed)
        return;
    rebuildItemList();
    Q_EMIT itemsChanged();
    Q_EMIT changed();
}

} // namespace orlentis
