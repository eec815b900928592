#include "CameraVideo/LatestFrameSlot.h"

#include <QPainter>

namespace orlentis {

void LatestFrameSlot::publish(QImage image)
{
    FrameReady frameReady;
    {
        std::lock_guard lock(m_lock);
        m_image = std::move(image);
        ++m_sequence;
        frameReady = m_frameReady;
    }
    if (frameReady)
        frameReady();
}

void LatestFrameSlot::clear()
{
    std::lock_guard lock(m_lock);
    m_image = {};
    ++m_sequence;
}

QImage LatestFrameSlot::image() const
{
    std::lock_guard lock(m_lock);
    return m_image;
}

std::uint64_t LatestFrameSlot::sequence() const
{
    std::lock_guard lock(m_lock);
    return m_sequence;
}

void LatestFrameSlot::setFrameReady(FrameReady frameReady)
{
    std::lock_guard lock(m_lock);
    m_frameReady = std::move(frameReady);
}

void LatestFrameSlot::paint(QPainter& painter, const QRectF& bounds) const
{
    painter.fillRect(bounds, Qt::black);
    const QImage picture = image();
    if (picture.isNull() || bounds.isEmpty())
        return;
    QSizeF fitted = QSizeF(picture.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(bounds.center());
    painter.drawImage(target, picture);
}

} // namespace orlentis
