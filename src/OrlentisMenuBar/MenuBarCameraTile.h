#pragma once

#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class QToolButton;

namespace orlentis {

class CameraImageZoomModifier;
class CameraPlaybackSessionModel;
class DesignLabel;
class LiveVideoSurface;
class WorkspaceButton;

// One camera of the tray panel: its live picture (magnify and pan inside the tile), a spinner
// until the first picture, the error with Retry, the issue badge, and a bar with the name, the
// audio switch and "Open in Window" that shows on hover or while the audio plays. A double click
// opens the camera's window. The tile belongs to one session: a new session gets a new tile.
class MenuBarCameraTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCornerRadius = 6;

    MenuBarCameraTile(CameraPlaybackSessionModel& session, int width, std::function<void()> onOpen,
                      QWidget* parent = nullptr);
    ~MenuBarCameraTile() override;

    CameraPlaybackSessionModel* session() const { return m_session; }
    bool isHovering() const { return m_hovering; }
    // What the overlays show now (tests and the gallery read them).
    bool showsSpinner() const;
    bool showsError() const;
    bool showsIssueBadge() const;
    double barOpacity() const;

    // Width over the larger of the ratio and 1, rounded half away from zero: a portrait picture
    // gets a square tile.
    static int heightFor(int width, double aspectRatio);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Spinner;
    class Badge;
    class Bar;
    class Corners;

    void refresh();
    void placeVideo();
    void setHovering(bool hovering);

    QPointer<CameraPlaybackSessionModel> m_session;
    int m_width;
    std::function<void()> m_onOpen;
    QWidget* m_videoArea;
    LiveVideoSurface* m_surface;
    CameraImageZoomModifier* m_zoom;
    Spinner* m_spinner;
    QWidget* m_error;
    DesignLabel* m_errorText;
    Badge* m_badge;
    Bar* m_bar;
    QVariantAnimation* m_barAnimation;
    Corners* m_corners;
    bool m_hovering = false;
};

} // namespace orlentis
