#pragma once

#include "Models/CameraGroupRecord.h"
#include "OrlentisPlayback/CameraGroupPlaybackView.h"

#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace orlentis {

class CameraCatalog;
class CameraGroupCatalog;
class PlaybackWindowCommands;
class PlaybackWindowContent;
class UniFiProtectSystemCatalog;

// The window of one camera group: resolves its group id in the catalog on every change, titles
// itself after the group and shows the group's mosaic, or the placeholder once the group is gone
// (its playback stops as the view leaves). The view and its model are made once. Deleted when closed.
class CameraGroupPlaybackWindow : public QMainWindow {
    Q_OBJECT

public:
    CameraGroupPlaybackWindow(std::optional<QUuid> groupID, CameraGroupCatalog& groupCatalog, CameraCatalog& cameraCatalog,
                              UniFiProtectSystemCatalog* uniFiSystemCatalog, std::function<bool()> showsManagedViewer = {},
                              QWidget* parent = nullptr);
    ~CameraGroupPlaybackWindow() override;

    const std::optional<QUuid>& groupID() const { return m_groupID; }
    CameraGroupPlaybackView* playbackView() const { return m_view; }
    PlaybackWindowContent& content() const { return *m_content; }
    PlaybackWindowCommands& commands() const { return *m_commands; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void resolve();
    std::optional<CameraGroupRecord> find() const;

    std::optional<QUuid> m_groupID;
    QPointer<CameraGroupCatalog> m_groupCatalog;
    QPointer<CameraCatalog> m_cameraCatalog;
    UniFiProtectSystemCatalog* m_uniFiSystemCatalog;
    PlaybackWindowContent* m_content;
    PlaybackWindowCommands* m_commands;
    QPointer<CameraGroupPlaybackView> m_view;
    bool m_shown = false;
    bool m_found = false; // the item was in the library once since the window opened
};

} // namespace orlentis
