#include "OrlentisPlayback/CameraSnapshotPreview.h"

#include "CameraPersistence/CameraSnapshotStore.h"
#include "NimbraCore/QueuedCall.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace orlentis {

CameraSnapshotPreview::CameraSnapshotPreview(QUuid cameraID, CameraSnapshotStore* store, QWidget* parent)
    : QWidget(parent)
    , m_cameraID(cameraID)
    , m_store(store ? store : &CameraSnapshotStore::shared())
{
    setObjectName(QStringLiteral("cameraSnapshotPreview"));
    connect(m_store, &CameraSnapshotStore::snapshotChanged, this,
            [this](const QUuid& id, const std::optional<CameraSnapshot>& snapshot) {
                if (id != m_cameraID || !isVisible())
                    return;
                adopt(snapshot ? std::optional<QByteArray>(snapshot->jpegData()) : std::nullopt);
            });
}

void CameraSnapshotPreview::setCameraID(QUuid cameraID)
{
    if (cameraID == m_cameraID)
        return;
    m_cameraID = cameraID;
    m_image = QImage();
    update();
    if (isVisible())
        load();
}

int CameraSnapshotPreview::placeholderSymbolSize(int height)
{
    return int(std::min(0.4 * height, 30.0));
}

QImage CameraSnapshotPreview::decode(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAllocationLimit(64);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (std::max(size.width(), size.height()) > kMaximumDecodedSide)
        reader.setScaledSize(size.scaled(kMaximumDecodedSide, kMaximumDecodedSide, Qt::KeepAspectRatio));
    return reader.read();
}

void CameraSnapshotPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void CameraSnapshotPreview::load()
{
    const auto generation = ++m_generation;
    auto* watcher = new QFutureWatcher<std::optional<CameraSnapshot>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const auto snapshot = watcher->result();
        adopt(snapshot ? std::optional<QByteArray>(snapshot->jpegData()) : std::nullopt);
    });
    watcher->setFuture(m_store->snapshotAsync(m_cameraID));
}

void CameraSnapshotPreview::adopt(std::optional<QByteArray> jpeg)
{
    const auto generation = ++m_generation;
    if (!jpeg) {
        m_image = QImage();
        update();
        return;
    }
    QPointer<CameraSnapshotPreview> self(this);
    // JPEG decoding stays off the main thread; only the newest request's result is shown.
    QThreadPool::globalInstance()->start([self, generation, data = *jpeg] {
        QImage image = decode(data);
        nimbra::queueCall(qApp, [self, generation, image = std::move(image)] {
            if (!self || generation != self->m_generation)
                return;
            self->m_image = image;
            self->update();
        });
    });
}

void CameraSnapshotPreview::setTopCornerRadius(qreal radius)
{
    if (radius == m_topCornerRadius)
        return;
    m_topCornerRadius = radius;
    update();
}

void CameraSnapshotPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRect(box);
    if (m_topCornerRadius > 0) {
        // The card's own corners above, square where the card's content goes on below.
        shape = ContinuousShape::roundedRect(box.adjusted(0, 0, 0, m_topCornerRadius), m_topCornerRadius).intersected(shape);
    }
    if (!m_image.isNull()) {
        // Drawn as the fill of the shape, so its rounded edge is antialiased (a clip path is not).
        const QSizeF filled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(filled.width() / 2, filled.height() / 2), filled);
        QBrush picture(m_image);
        QTransform place;
        place.translate(target.left(), target.top());
        place.scale(target.width() / m_image.width(), target.height() / m_image.height());
        picture.setTransform(place);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, picture);
        return;
    }
    QColor from = LibraryPalette::accent();
    QColor to = from;
    from.setAlphaF(0.13);
    to.setAlphaF(0.03);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, gradient);
    QColor symbol = LibraryPalette::accent();
    symbol.setAlphaF(0.5);
    const double side = placeholderSymbolSize(height());
    SymbolIcon::paint(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), QStringLiteral("video"),
                      symbol, QFont::Light);
}

} // namespace orlentis
