#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <mutex>

class QPainter;

namespace orlentis {

// The newest converted picture of one stream. The decode thread publishes; the GUI thread only
// paints what is there, so painting never waits for decoding.
class LatestFrameSlot {
public:
    using FrameReady = std::function<void()>;

    void publish(QImage image);
    void clear();

    QImage image() const;
    // Raised with every publish and clear; a painter can skip repaints that would show nothing new.
    std::uint64_t sequence() const;

    // Called on the decode thread after each publish; the owner posts a repaint to its thread.
    void setFrameReady(FrameReady frameReady);

    // Black bounds with the picture fitted inside, centred, keeping its aspect ratio.
    void paint(QPainter& painter, const QRectF& bounds) const;

private:
    mutable std::mutex m_lock;
    QImage m_image;
    std::uint64_t m_sequence = 0;
    FrameReady m_frameReady;
};

} // namespace orlentis
