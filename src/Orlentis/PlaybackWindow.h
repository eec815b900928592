#pragma once

#include <QMainWindow>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace orlentis {

class CameraCatalog;
class CameraGroupCatalog;
class LivePlaybackViewModel;
class LiveVideoSurface;

// A playback window: one camera, or a group's cameras in a plain grid. It stands in for the
// playback views until they exist; it plays through the application's playback path all the same.
class PlaybackWindow : public QMainWindow {
    Q_OBJECT

public:
    static PlaybackWindow* camera(const QUuid& cameraID, CameraCatalog& catalog);
    static PlaybackWindow* group(const QUuid& groupID, CameraGroupCatalog& groups, CameraCatalog& cameras);
    ~PlaybackWindow() override;

    // Stops every playback of the window; finishes once all have stopped.
    QCoro::Task<void> stopPlayback(QString reason);
    int playbackCount() const { return int(m_tiles.size()); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Tile;
    PlaybackWindow(const QString& title, const QList<QUuid>& cameraIDs, CameraCatalog& catalog, const QString& missingText);

    std::vector<std::unique_ptr<Tile>> m_tiles;
    bool m_onScreen = false;
    bool m_closing = false;
};

} // namespace orlentis
