#pragma once

#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "OrlentisDesign/SpringAnimation.h"
#include "OrlentisPlayback/CameraImageTransform.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;

class QPushButton;

namespace orlentis {

class CameraCatalog;
class CameraGroupCatalog;
class CameraGroupPlaybackViewModel;
class CameraMosaicSurface;
class CameraPlaybackSessionModel;
class PlaybackChromeInteraction;
class PlaybackTopControlOverlay;
class PTZKeyboardCapture;
class UniFiProtectSystemCatalog;

// Plays a camera group as a mosaic: owns the group's view model and the mosaic's interaction
// state (selected, full-screen and zoomed tiles, the tile whose problem is shown), with the
// auto-hiding top bar ("Return to Group", "Group Options"), the selected tile's control panel, the
// red "Stop All Recordings" button and the last capture result. Plays from its first appearance
// until it disappears; closes when managed deployment stops playback. Main thread only.
class CameraGroupPlaybackView : public QWidget {
    Q_OBJECT

public:
    CameraGroupPlaybackView(const CameraGroupRecord& group, const QList<CameraRecord>& cameras,
                            CameraGroupCatalog* groupCatalog, CameraCatalog* cameraCatalog,
                            UniFiProtectSystemCatalog* uniFiSystemCatalog, std::function<void()> dismiss = {},
                            QWidget* parent = nullptr);
    // For tests: a view model built by the caller.
    CameraGroupPlaybackView(std::unique_ptr<CameraGroupPlaybackViewModel> viewModel, std::function<void()> dismiss = {},
                            QWidget* parent = nullptr);
    ~CameraGroupPlaybackView() override;

    CameraGroupPlaybackViewModel& viewModel() const { return *m_viewModel; }
    CameraMosaicSurface& surface() const { return *m_surface; }

    void appear();
    void disappear();
    // Enters or leaves one tile's full-tile view; a view that stays in its group never enters it.
    void toggleFullScreen(const QUuid& id);
    bool staysInGroup() const { return m_staysInGroup; }
    void setStaysInGroup(bool stays) { m_staysInGroup = stays; }
    void close(const QString& reason, bool immediate);

    const std::optional<QUuid>& selectedEntryID() const { return m_selectedEntryID; }
    void setSelectedEntryID(const std::optional<QUuid>& id);
    const std::optional<QUuid>& fullScreenEntryID() const { return m_fullScreenEntryID; }
    const std::optional<QUuid>& errorEntryID() const { return m_errorEntryID; }
    void setErrorEntryID(const std::optional<QUuid>& id);
    bool showingPlaybackChrome() const;
    bool allowsCapture() const { return m_allowsCapture; }

    QMenu* groupOptionsMenu() const { return m_menu; }
    QAbstractButton* groupOptionsButton() const { return m_optionsButton; }
    QAbstractButton* returnToGroupButton() const { return m_returnButton; }
    QPushButton* stopAllRecordingsButton() const { return m_stopAllButton; }
    QLabel* captureMessageLabel() const { return m_captureMessage; }
    QPushButton* showCapturesButton() const { return m_showCaptures; }
    CameraPlaybackControlPanel* controlPanel() const { return m_panel; }
    // The panel of the tile that was deselected, sliding out; gone once it has.
    CameraPlaybackControlPanel* leavingControlPanel() const;
    // The bottom panel's slide: 1 in place, 0 below the bottom edge. Exposed for tests to drive.
    double panelPresence() const { return m_panelPresence; }
    SpringAnimation& panelAnimation() { return m_panelAnimation; }
    QMessageBox* issueAlert() const { return m_alert; }

    // The alert's title and message for a tile.
    QString issueAlertTitle(const QUuid& id) const;
    QString issueAlertMessage(const QUuid& id) const;
    // The panel's scale binding: written values round half away from zero.
    static int roundedScale(double value);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Its host may only show it: the first showing is the first appearance.
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void rebuildMenu();
    void rebuildPanel();
    std::optional<CameraPlaybackControlPanel::Fields> panelFields(const QUuid& entryID);
    void refresh();
    void layoutOverlays();
    void updateChromeReserve();
    void updatePanelReserve();
    void showAlert();
    void updateAlert();
    bool problemEnded(const QUuid& id) const;
    void placePanel(QWidget* panel);

    std::unique_ptr<CameraGroupPlaybackViewModel> m_viewModel;
    std::function<void()> m_dismiss;
    std::optional<QUuid> m_selectedEntryID;
    std::optional<QUuid> m_fullScreenEntryID;
    QHash<QUuid, CameraImageTransform> m_imageTransforms;
    std::optional<QUuid> m_errorEntryID;
    bool m_isClosing = false;
    bool m_staysInGroup = false;
    bool m_allowsCapture = true;
    bool m_appeared = false;
    bool m_disappeared = false;
    std::optional<QUuid> m_panelEntryID;
    QPointer<CameraPlaybackSessionModel> m_panelSession;

    CameraMosaicSurface* m_surface = nullptr;
    CameraPlaybackControlPanel* m_panel = nullptr;
    QPointer<CameraPlaybackControlPanel> m_leavingPanel;
    double m_panelPresence = 0;
    SpringAnimation m_panelAnimation{0.22, 0.85};
    QPushButton* m_stopAllButton = nullptr;
    QLabel* m_captureMessage = nullptr;
    QPushButton* m_showCaptures = nullptr;
    PlaybackTopControlOverlay* m_topOverlay = nullptr;
    QWidget* m_topControls = nullptr;
    QAbstractButton* m_returnButton = nullptr;
    QAbstractButton* m_optionsButton = nullptr;
    QMenu* m_menu = nullptr;
    PlaybackChromeInteraction* m_chrome = nullptr;
    PTZKeyboardCapture* m_keys = nullptr;
    QPointer<QMessageBox> m_alert;
    // The open alert has shown the tile's issue or error: when both end, it says the problem ended.
    bool m_alertShowedProblem = false;
};

} // namespace orlentis
