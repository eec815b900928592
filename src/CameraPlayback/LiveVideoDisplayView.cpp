#include "CameraPlayback/LiveVideoDisplayView.h"

#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QUuid>


namespace orlentis {

LiveVideoDisplayView::LiveVideoDisplayView(QWidget* parent)
    : QWidget(parent)
    , m_mediaRenderer(LiveMediaRenderPipeline::make(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPointer<LiveVideoDisplayView> self(this);
    // Both arrive on media queues: only a queued call may touch the widget.
    m_mediaRenderer->setEventHandler([self](const LiveVideoDisplayEvent& event) {
        nimbra::queueCall(QCoreApplication::instance(), [self, event] {
            if (self && self->m_displayEventHandler)
                self->m_displayEventHandler(event);
        });
    });
    m_mediaRenderer->videoSink().latestFrame()->setFrameReady([self] {
        nimbra::queueCall(QCoreApplication::instance(), [self] {
            if (self)
                self->updatePicture();
        });
    });
    m_healthTimer.setTimerType(Qt::PreciseTimer);
    m_healthTimer.setInterval(kHealthInterval);
    connect(&m_healthTimer, &QTimer::timeout, this, [this] { m_mediaRenderer->checkDisplayHealth(); });
    m_healthTimer.start();
}

LiveVideoDisplayView::~LiveVideoDisplayView()
{
    nimbra::NimbraLogger(QStringLiteral("VideoDisplay")).info(QStringLiteral("Live video display view deinit"));
    m_healthTimer.stop();
    m_mediaRenderer->videoSink().latestFrame()->setFrameReady({});
    m_mediaRenderer->setEventHandler({});
}

void LiveVideoDisplayView::setOrientation(const CameraOrientation& orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    updateDisplaySize();
    update();
}

QString LiveVideoDisplayView::diagnostics()
{
    return m_mediaRenderer->diagnostics(window() && window()->isVisible(), QRectF(rect()));
}

LiveVideoDisplayView::Geometry LiveVideoDisplayView::geometry(const QRectF& viewBounds, const CameraOrientation& orientation)
{
    QSizeF size = viewBounds.size();
    if (orientation.swapsDimensions())
        size.transpose();
    const auto affine = orientation.affineTransform(true);
    QTransform transform(affine.a, affine.b, affine.c, affine.d, 0, 0);
    transform *= QTransform::fromTranslate(viewBounds.center().x(), viewBounds.center().y());
    return {QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), transform};
}

QRectF LiveVideoDisplayView::pictureArea(QSize picture) const
{
    const auto placement = geometry(QRectF(rect()), m_orientation);
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const QRectF target = LatestFrameSlot::placement(picture, placement.pictureBounds, ratio);
    return target.isEmpty() ? QRectF() : placement.transform.mapRect(target);
}

void LiveVideoDisplayView::updatePicture()
{
    // The window's backing store keeps what was painted, and the X server is sent only what a
    // paint touched: a picture is one copy of its own pixels, not of the whole view.
    const QRect area = pictureArea(m_mediaRenderer->videoSink().latestFrame()->nextPictureSize()).toAlignedRect() & rect();
    if (area.isEmpty() || area != m_pictureArea)
        update();
    else
        update(area);
}

void LiveVideoDisplayView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    auto& sink = m_mediaRenderer->videoSink();
    // Black wherever this paint reaches outside the pixels the picture covers wholly, and nowhere
    // under it: a picture that falls a fraction of a pixel short of the view leaves a row or a
    // column it does not paint, which would show whatever the backing store held there.
    for (const QRect& margin : event->region() - LatestFrameSlot::coveredPixels(pictureArea(sink.latestFrame()->nextPictureSize())))
        painter.fillRect(margin, Qt::black);
    const auto placement = geometry(QRectF(rect()), m_orientation);
    painter.setTransform(placement.transform);
    const QRectF drawn = sink.paint(painter, placement.pictureBounds, LatestFrameSlot::Margins::leave);
    const QRect area = drawn.isEmpty() ? QRect() : placement.transform.mapRect(drawn).toAlignedRect() & rect();
    if (area != m_pictureArea) {
        // Margins are known black only after a paint of the whole view.
        if ((QRegion(rect()) - event->region()).isEmpty()) {
            m_pictureArea = area;
        } else {
            m_pictureArea = QRect();
            update();
        }
    }
    if (!m_firstPictureLogged)
        logFirstPicture();
    // A burst of frames is shown one per paint rather than only its last one.
    if (sink.latestFrame()->hasWaitingPictures())
        QMetaObject::invokeMethod(this, [this] { updatePicture(); }, Qt::QueuedConnection);
}

void LiveVideoDisplayView::logFirstPicture()
{
    // The moment a viewer first sees the camera, and how long its first frame took to get there.
    const auto times = m_mediaRenderer->videoSink().latestFrame()->firstFrameTimes();
    if (!times.painted)
        return;
    m_firstPictureLogged = true;
    QString message = QStringLiteral("Video display first picture painted");
    const auto milliseconds = [](auto from, auto to) {
        return QString::number(double(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count()) / 1000.0, 'f', 1);
    };
    if (times.received)
        message += QStringLiteral(" receivedToPaintedMs=") + milliseconds(*times.received, *times.painted);
    // Where that time went: waiting for a key frame and decoding it, then converting and painting.
    if (times.received && times.decoded)
        message += QStringLiteral(" receivedToDecodedMs=") + milliseconds(*times.received, *times.decoded);
    if (times.decoded)
        message += QStringLiteral(" decodedToPaintedMs=") + milliseconds(*times.decoded, *times.painted);
    nimbra::NimbraLogger(QStringLiteral("VideoDisplay")).info(message);
    Q_EMIT firstPictureNotifier().firstPicturePainted();
}

FirstPictureNotifier& LiveVideoDisplayView::firstPictureNotifier()
{
    static nimbra::ProcessWide<FirstPictureNotifier> notifier;
    return *notifier;
}

void LiveVideoDisplayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateDisplaySize();
}

bool LiveVideoDisplayView::event(QEvent* event)
{
    // Another screen may have another pixel ratio: pictures are sized again for it.
    if (event->type() == QEvent::ScreenChangeInternal) {
        updateDisplaySize();
        update();
    }
    return QWidget::event(event);
}

void LiveVideoDisplayView::updateDisplaySize()
{
    // Pictures are converted to device pixels, so they paint 1:1 on high-density screens.
    const QSizeF logical = geometry(QRectF(rect()), m_orientation).pictureBounds.size();
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    m_mediaRenderer->videoSink().setDisplaySize((logical * ratio).toSize());
}

} // namespace orlentis
