#pragma once

#include "LiveStreaming/LivePlaybackIssue.h"
#include "LiveStreaming/LiveStreamStatus.h"
#include "Models/CameraRecord.h"
#include "OrlentisPlayback/CameraImageTransform.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"

#include <QMessageBox>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;


namespace orlentis {

class CameraAudioHistogramOverlay;
class CameraCatalog;
class CameraImageZoomModifier;
class CameraPictureInPictureCoordinator;
class CameraPlaybackSessionModel;
class CameraPTZOverlay;
class CameraRecordingBadge;
class LiveVideoSurface;
class PlaybackChromeInteraction;
class PlaybackIssueButton;
class PlaybackTopControlOverlay;
class PTZKeyboardCapture;
class UniFiProtectSystemCatalog;

// One camera playing in a view of its own: the picture fitted and zoomable, a spinner while it
// connects, the issue button and its alert, the error card, the recording badge, the level
// histogram, the PTZ pad and keys, and the control panel after a click on the picture. A double
// click switches the view's full-screen mode (chrome and panel out of the way). It plays from its
// first appearance until it disappears, stores the orientation, PTZ speeds and video sizes in the
// camera catalog, follows edits of the camera and closes when managed deployment stops playback.
// Main thread only.
class CameraPlaybackView : public QWidget {
    Q_OBJECT

public:
    CameraPlaybackView(const CameraRecord& camera, CameraCatalog* cameraCatalog,
                       UniFiProtectSystemCatalog* uniFiSystemCatalog, std::function<void()> onClose = {},
                       QWidget* parent = nullptr);
    // For tests: a session model built by the caller.
    CameraPlaybackView(std::unique_ptr<CameraPlaybackSessionModel> session, CameraCatalog* cameraCatalog,
                       std::function<void()> onClose = {}, QWidget* parent = nullptr);
    ~CameraPlaybackView() override;

    CameraPlaybackSessionModel& session() { return *m_session; }
    CameraPictureInPictureCoordinator& pictureInPicture() { return *m_pictureInPicture; }

    // The view enters and leaves its window: playback starts on the first appearance and stops
    // on disappearance. Showing and hiding the window (minimizing) are neither.
    void appear();
    void disappear();

    // The catalog's list after a change: an edit of this camera reaches the session model.
    void camerasChanged(const QList<CameraRecord>& cameras);

    void close();
    void toggleCameraControls();
    void toggleFullScreen();
    void togglePictureInPicture();
    void updatePictureInPictureAutomaticStart();

    bool showingPlaybackChrome() const;
    bool showingCameraControls() const { return m_showingCameraControls; }
    bool showingIssueDetails() const { return m_showingIssueDetails; }
    bool isFullScreen() const { return m_isFullScreen; }
    const CameraImageTransform& imageTransform() const;

    // The part of a W × H view the fitted picture covers; the whole view when W, H or the
    // aspect ratio is not positive.
    static QRectF videoRect(QSizeF size, double aspectRatio);
    // Where the issue button's centre goes over a video rectangle.
    static QPointF issueButtonCentre(const QRectF& videoRect);
    static QString issueAlertTitle(const std::optional<LivePlaybackIssue>& issue);
    static QString issueAlertMessage(const std::optional<LivePlaybackIssue>& issue);

    LiveVideoSurface& surface() { return *m_surface; }
    QWidget* videoArea() const;
    CameraPlaybackControlPanel* controlPanel() const { return m_panel; }
    QWidget* errorCard() const { return m_errorCard; }
    PlaybackIssueButton* issueButton() const { return m_issueButton; }
    QWidget* connectingIndicator() const;
    QMessageBox* issueAlert() const { return m_issueAlert; }
    QAbstractButton* pictureInPictureButton() const { return m_pipButton; }

Q_SIGNALS:
    // The view's own state changed (chrome, panel, full screen, picture in picture).
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class VideoArea;
    class ConnectingIndicator;

    void build();
    void refresh();
    void layoutOverlays();
    void layoutVideo();
    QRect panelGeometry() const;
    int messageTop(int areaTop, int areaHeight, int height) const;
    void showIssueDetails();
    void refreshIssueAlert();
    // `handBack`: the reason the picture takes the focus back with when the panel held it.
    void setShowingCameraControls(bool showing, Qt::FocusReason handBack = Qt::OtherFocusReason);
    void setOrientation(const CameraOrientation& orientation);
    void panelFieldsChanged();
    CameraPlaybackControlPanel::Fields panelFields();

    std::unique_ptr<CameraPlaybackSessionModel> m_session;
    QPointer<CameraCatalog> m_cameraCatalog;
    std::function<void()> m_onClose;
    CameraPictureInPictureCoordinator* m_pictureInPicture = nullptr;
    std::optional<QList<CameraRecord>> m_lastCameras;
    QString m_cameraName;
    bool m_panelAudio = false;
    CameraOrientation m_panelOrientation;

    bool m_showingCameraControls = false;
    bool m_showingIssueDetails = false;
    bool m_isFullScreen = false;
    bool m_appeared = false;
    bool m_disappeared = false;
    bool m_closing = false;
    LiveStreamStatus m_lastStatus;
    bool m_lastHasFrame = false;
    bool m_lastAudio = false;

    VideoArea* m_videoArea = nullptr;
    LiveVideoSurface* m_surface = nullptr;
    CameraImageZoomModifier* m_zoom = nullptr;
    ConnectingIndicator* m_connecting = nullptr;
    QWidget* m_pipNotice = nullptr;
    PlaybackIssueButton* m_issueButton = nullptr;
    QWidget* m_errorCard = nullptr;
    QPushButton* m_trustCertificate = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_errorDetail = nullptr;
    CameraAudioHistogramOverlay* m_histogram = nullptr;
    CameraRecordingBadge* m_badge = nullptr;
    CameraPlaybackControlPanel* m_panel = nullptr;
    CameraPTZOverlay* m_ptzOverlay = nullptr;
    PlaybackTopControlOverlay* m_topOverlay = nullptr;
    QAbstractButton* m_pipButton = nullptr;
    PlaybackChromeInteraction* m_chrome = nullptr;
    PTZKeyboardCapture* m_keys = nullptr;
    QPointer<QMessageBox> m_issueAlert;
    QTimer m_singleTap;
    bool m_suppressRelease = false;
};

} // namespace orlentis
