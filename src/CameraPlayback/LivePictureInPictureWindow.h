#pragma once

#include "CameraPlayback/LiveVideoSurface.h"

#include <QPointer>
#include <QWidget>

namespace orlentis {

class LivePlaybackViewModel;

// Picture in picture: a frameless window above all others that shows the same playback. It
// takes the playback's picture while open and gives it back to the surface it came from when
// it closes. Dragging it anywhere moves it.
class LivePictureInPictureWindow : public QWidget {
    Q_OBJECT

public:
    LivePictureInPictureWindow(LivePlaybackViewModel& viewModel, const CameraOrientation& orientation,
                               LiveVideoSurface* returnSurface = nullptr);
    ~LivePictureInPictureWindow() override;

    LiveVideoSurface& surface() { return *m_surface; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    LiveVideoSurface* m_surface;
    QPointer<LiveVideoSurface> m_returnSurface;
    QPoint m_dragOffset;
};

} // namespace orlentis
