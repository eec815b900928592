#include "CameraPlayback/LivePictureInPictureWindow.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace orlentis {

LivePictureInPictureWindow::LivePictureInPictureWindow(LivePlaybackViewModel& viewModel,
                                                       const CameraOrientation& orientation,
                                                       LiveVideoSurface* returnSurface)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_surface(new LiveVideoSurface(viewModel, orientation, true, this))
    , m_returnSurface(returnSurface)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface);
    resize(400, 225);
}

LivePictureInPictureWindow::~LivePictureInPictureWindow()
{
    // The surface detaches itself first; then the picture goes back where it came from.
    delete m_surface;
    if (m_returnSurface)
        m_returnSurface->reattach();
}

void LivePictureInPictureWindow::mousePressEvent(QMouseEvent* event)
{
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void LivePictureInPictureWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

} // namespace orlentis
