#include "CameraVideo/LatestFrameSlot.h"

#include <QPainter>
#include <QRegion>

#include <cmath>

namespace orlentis {

void LatestFrameSlot::publish(QImage image)
{
    FrameReady frameReady;
    {
        std::lock_guard lock(m_lock);
        m_newest = image;
        m_waiting.push_back(std::move(image));
        if (m_waiting.size() > kMaximumWaiting) {
            m_waiting.pop_front();
            ++m_dropped;
        }
        ++m_sequence;
        frameReady = m_frameReady;
    }
    if (frameReady)
        frameReady();
}

void LatestFrameSlot::noteSkipped()
{
    std::lock_guard lock(m_lock);
    ++m_dropped;
    ++m_skipped;
}

void LatestFrameSlot::clear()
{
    {
        std::lock_guard lock(m_lock);
        m_waiting.clear();
        m_current = {};
        m_newest = {};
        ++m_sequence;
    }
    m_roomMade.notify_all();
}

bool LatestFrameSlot::waitForRoom(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    const auto deadline = Clock::now() + timeout;
    while (m_waiting.size() >= kMaximumWaiting) {
        if (!m_lastTaken || Clock::now() - *m_lastTaken > kPainterActive)
            return false;
        if (m_roomMade.wait_until(lock, deadline) == std::cv_status::timeout)
            return m_waiting.size() < kMaximumWaiting;
    }
    return true;
}

QImage LatestFrameSlot::image() const
{
    std::lock_guard lock(m_lock);
    return m_newest;
}

bool LatestFrameSlot::isBeingPainted() const
{
    std::lock_guard lock(m_lock);
    return m_lastTaken && Clock::now() - *m_lastTaken <= kPainterActive;
}

std::uint64_t LatestFrameSlot::sequence() const
{
    std::lock_guard lock(m_lock);
    return m_sequence;
}

bool LatestFrameSlot::hasWaitingPictures() const
{
    std::lock_guard lock(m_lock);
    return !m_waiting.empty();
}

std::size_t LatestFrameSlot::waitingCount() const
{
    std::lock_guard lock(m_lock);
    return m_waiting.size();
}

std::uint64_t LatestFrameSlot::paintedCount() const
{
    std::lock_guard lock(m_lock);
    return m_painted;
}

std::uint64_t LatestFrameSlot::droppedCount() const
{
    std::lock_guard lock(m_lock);
    return m_dropped;
}

std::uint64_t LatestFrameSlot::skippedCount() const
{
    std::lock_guard lock(m_lock);
    return m_skipped;
}

void LatestFrameSlot::setFrameReady(FrameReady frameReady)
{
    std::lock_guard lock(m_lock);
    m_frameReady = std::move(frameReady);
}

void LatestFrameSlot::noteFrameReceived(bool isKeyFrame)
{
    std::lock_guard lock(m_lock);
    if (m_firstFrameTimes.received && (!isKeyFrame || m_firstFrameTimes.keyFrameReceived))
        return;
    const auto now = Clock::now();
    if (!m_firstFrameTimes.received)
        m_firstFrameTimes.received = now;
    if (isKeyFrame && !m_firstFrameTimes.keyFrameReceived)
        m_firstFrameTimes.keyFrameReceived = now;
}

void LatestFrameSlot::noteFrameDecoded()
{
    std::lock_guard lock(m_lock);
    if (!m_firstFrameTimes.decoded)
        m_firstFrameTimes.decoded = Clock::now();
}

LatestFrameSlot::FirstFrameTimes LatestFrameSlot::firstFrameTimes() const
{
    std::lock_guard lock(m_lock);
    return m_firstFrameTimes;
}

void LatestFrameSlot::setFirstPainted(std::function<void()> firstPainted)
{
    std::lock_guard lock(m_lock);
    m_firstPainted = std::move(firstPainted);
}

QSize LatestFrameSlot::nextPictureSize() const
{
    std::lock_guard lock(m_lock);
    return m_waiting.empty() ? m_current.size() : m_waiting.front().size();
}

QRectF LatestFrameSlot::placement(QSize picture, const QRectF& bounds, qreal ratio)
{
    if (picture.isEmpty() || bounds.isEmpty())
        return {};
    QSizeF fitted = QSizeF(picture).scaled(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(bounds.center());
    // A picture converted at the size it is shown (its pixels rounded from a fractional size) is
    // copied 1:1 rather than stretched by a fraction of a pixel, which would take the scaling path.
    const qreal pixel = 1.0 / (ratio > 0 ? ratio : 1.0);
    const QSizeF natural = QSizeF(picture) * pixel;
    if (std::abs(natural.width() - target.width()) <= pixel && std::abs(natural.height() - target.height()) <= pixel) {
        target.setSize(natural);
        target.moveCenter(bounds.center());
    }
    return target;
}

namespace {

// Black on the bounds' pixels a picture at `target` does not wholly cover, and nowhere under it:
// a fill under the picture would be a whole extra pass per frame, and a bar thinner than a pixel
// (a picture a fraction of a pixel short) would otherwise keep what was painted there before.
void fillOutside(QPainter& painter, const QRectF& bounds, const QRectF& target)
{
    const QTransform world = painter.worldTransform();
    const QRect inner = LatestFrameSlot::coveredPixels(world.mapRect(target));
    painter.save();
    painter.resetTransform();
    for (const QRect& bar : QRegion(world.mapRect(bounds).toAlignedRect()) - inner)
        painter.fillRect(bar, Qt::black);
    painter.restore();
}

} // namespace

QRect LatestFrameSlot::coveredPixels(const QRectF& area)
{
    const int left = int(std::ceil(area.left()));
    const int top = int(std::ceil(area.top()));
    const int right = int(std::floor(area.right()));
    const int bottom = int(std::floor(area.bottom()));
    return right > left && bottom > top ? QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) : QRect();
}

QRectF LatestFrameSlot::paint(QPainter& painter, const QRectF& bounds, Margins margins)
{
    QImage picture;
    {
        std::lock_guard lock(m_lock);
        if (!m_waiting.empty()) {
            m_current = std::move(m_waiting.front());
            m_waiting.pop_front();
            ++m_painted;
            m_lastTaken = Clock::now();
            m_roomMade.notify_all();
        }
        picture = m_current;
    }
    if (picture.isNull() || bounds.isEmpty()) {
        painter.fillRect(bounds, Qt::black);
        return {};
    }
    const qreal ratio = painter.device() && painter.device()->devicePixelRatioF() > 0 ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF target = placement(picture.size(), bounds, ratio);
    if (margins == Margins::fill && !target.contains(bounds))
        fillOutside(painter, bounds, target);
    painter.drawImage(target, picture);

    std::function<void()> firstPainted;
    {
        std::lock_guard lock(m_lock);
        if (m_firstFrameTimes.painted)
            return target;
        m_firstFrameTimes.painted = Clock::now();
        firstPainted = std::exchange(m_firstPainted, {});
    }
    if (firstPainted)
        firstPainted();
    return target;
}

} // namespace orlentis
