#pragma once

#include "CameraPlayback/LiveVideoSurface.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace orlentis {

class LivePlaybackViewModel;

// Picture in picture: a frameless window above all others that shows the same playback. It
// takes the playback's picture while open and gives it back to the surface it came from when
// it closes. Dragging it anywhere moves it; its close button (shown while the pointer is over
// it), a double click or Escape close it. On Wayland the drag is the compositor's move, the only
// one there; elsewhere the window follows the pointer.
class LivePictureInPictureWindow : public QWidget {
    Q_OBJECT

public:
    LivePictureInPictureWindow(LivePlaybackViewModel& viewModel, const CameraOrientation& orientation,
                               LiveVideoSurface* returnSurface = nullptr);
    ~LivePictureInPictureWindow() override;

    LiveVideoSurface& surface() { return *m_surface; }
    QAbstractButton* closeButton() const { return m_closeButton; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LiveVideoSurface* m_surface;
    QAbstractButton* m_closeButton;
    QPointer<LiveVideoSurface> m_returnSurface;
    enum class Drag { none, bySystem, byHand };
    QPoint m_pressPosition;
    QPoint m_dragOffset;
    Drag m_drag = Drag::none;
};

} // namespace orlentis
