#include "CameraPlayback/LivePictureInPictureWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace orlentis {

namespace {

// A round dark button with a white cross, readable over any picture.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Close Picture in Picture"));
        setToolTip(QStringLiteral("Close Picture in Picture"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, isDown() ? 200 : 165));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = QRectF(rect()).adjusted(9.5, 9.5, -9.5, -9.5);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

} // namespace

LivePictureInPictureWindow::LivePictureInPictureWindow(LivePlaybackViewModel& viewModel,
                                                       const CameraOrientation& orientation,
                                                       LiveVideoSurface* returnSurface)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_surface(new LiveVideoSurface(viewModel, orientation, true, this))
    , m_closeButton(new CloseButton(this))
    , m_returnSurface(returnSurface)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("pictureInPicture"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface);
    // Presses reach the window, which moves it.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_closeButton->hide();
    connect(m_closeButton, &QAbstractButton::clicked, this, &QWidget::close);
    setFocusPolicy(Qt::StrongFocus);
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
    m_pressPosition = event->globalPosition().toPoint();
    m_dragOffset = m_pressPosition - frameGeometry().topLeft();
    m_drag = Drag::none;
    event->accept();
}

void LivePictureInPictureWindow::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint position = event->globalPosition().toPoint();
    if (m_drag == Drag::none) {
        if ((position - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        // A Wayland window cannot place itself: the compositor moves it. Elsewhere it follows the
        // pointer, as every X11 window manager honours.
        const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        m_drag = wayland && windowHandle() && windowHandle()->startSystemMove() ? Drag::bySystem : Drag::byHand;
    }
    if (m_drag == Drag::byHand)
        move(position - m_dragOffset);
}

void LivePictureInPictureWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void LivePictureInPictureWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LivePictureInPictureWindow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_closeButton->show();
    m_closeButton->raise();
}

void LivePictureInPictureWindow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_closeButton->hide();
}

void LivePictureInPictureWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_closeButton->move(width() - m_closeButton->width() - 8, 8);
}

} // namespace orlentis
