#pragma once

#include "Models/CameraRecord.h"
#include "OrlentisPlayback/CameraPlaybackView.h"

#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class QAction;

namespace orlentis {

class CameraCatalog;

class PlaybackWindowCommands;
class PlaybackWindowContent;
class UniFiProtectSystemCatalog;

// The window of one camera: resolves its camera id in the catalog on every change and shows the
// camera's playback view, or the placeholder once the camera is gone (its playback stops as the
// view leaves). The Window menu gets "Picture in Picture" beside the window commands. Deleted when closed.
class CameraPlaybackWindow : public QMainWindow {
    Q_OBJECT

public:
    CameraPlaybackWindow(std::optional<QUuid> cameraID, CameraCatalog& catalog, UniFiProtectSystemCatalog* uniFiSystemCatalog,
                         std::function<bool()> showsManagedViewer = {}, QWidget* parent = nullptr);
    ~CameraPlaybackWindow() override;

    const std::optional<QUuid>& cameraID() const { return m_cameraID; }
    CameraPlaybackView* playbackView() const { return m_view; }
    PlaybackWindowContent& content() const { return *m_content; }
    PlaybackWindowCommands& commands() const { return *m_commands; }
    QAction* pictureInPictureAction() const { return m_pictureInPicture; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void resolve();
    std::optional<CameraRecord> find() const;

    std::optional<QUuid> m_cameraID;
    QPointer<CameraCatalog> m_catalog;
    UniFiProtectSystemCatalog* m_uniFiSystemCatalog;
    PlaybackWindowContent* m_content;
    PlaybackWindowCommands* m_commands;
    QPointer<CameraPlaybackView> m_view;
    QAction* m_pictureInPicture;
    bool m_shown = false;
    bool m_found = false; // the item was in the library once since the window opened
};

} // namespace orlentis
